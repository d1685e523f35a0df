// The checker of the project's JavaScript: the web page's modules and its
// font converter, the static server (scripts/serve.mjs), the web tests, the
// page's screenshot and the documents' checker. Run from the repository's top
// (see the "lint" script in package.json).
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["console/web/**/*.js", "tests/web/blink.js"],
    languageOptions: { sourceType: "module", globals: globals.browser },
  },
  {
    files: ["console/web/library.js", "console/web/notice.js"],
    languageOptions: { sourceType: "script" },
  },
  {
    files: ["**/*.mjs"],
    languageOptions: { sourceType: "module", globals: globals.node },
  },
  {
    // The tests hand functions to the page, which run there.
    files: ["tests/web/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    rules: {
      "no-unused-vars": ["error", { args: "after-used", argsIgnorePattern: "^_" }],
      eqeqeq: "error",
      "prefer-const": "error",
      "no-var": "error",
    },
  },
];
