// The documents' checker on small pages of its own: what it must refuse, and
// that the blocks it runs run as a reader's shell would run them.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { anchors_of, check_repo, commands_of, read_page, run_pages } from "./commands.mjs";

const fence = "```";

// The folders the tests make, removed once all have run.
const made = [];
after(() => {
  for (const folder of made) fs.rmSync(folder, { recursive: true, force: true });
});
function scratch_folder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), name));
  made.push(folder);
  return folder;
}

// A repository of the given files, under git, in a folder of its own.
function fixture(files) {
  const folder = scratch_folder("lab6-docs-");
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
  assert.equal(spawnSync("git", ["init", "-q", folder]).status, 0);
  return folder;
}

// Whether the process ends (or is left to be reaped) within five seconds.
async function ended(pid) {
  for (let tries = 0; tries < 50; tries += 1) {
    let state;
    try {
      state = fs.readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "")[0];
    } catch {
      return true;
    }
    if (state === "Z") return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

function page_of(...blocks) {
  return `# A page\n\n${blocks.join("\n\n")}\n`;
}

function block(lines, marker) {
  return `${marker ? `<!-- commands: ${marker} -->\n` : ""}${fence}sh\n${lines.join("\n")}\n${fence}`;
}

test("headings give the anchors the pages link to", () => {
  const cases = [
    ["The run-time error report", "the-run-time-error-report"],
    ["In a terminal, under wine", "in-a-terminal-under-wine"],
    ["`lab6.exe` and its zips", "lab6exe-and-its-zips"],
    ["Keys, signals and the ways out", "keys-signals-and-the-ways-out"],
    ["Клавиши и выход", "клавиши-и-выход"],
    ["Ctrl-Break", "ctrl-break"],
    ["What [the page](web.md) says", "what-the-page-says"],
  ];
  for (const [heading, anchor] of cases) {
    assert.deepEqual([...anchors_of([heading])], [anchor], heading);
  }
  assert.deepEqual([...anchors_of(["Keys", "Keys", "Keys"])], ["keys", "keys-1", "keys-2"]);
});

test("markers that the checker does not know, or that stand apart from a shell block, are errors", () => {
  const cases = [
    [page_of(block(["true"], "later")), /unknown marker "later"/],
    [page_of(block(["true"], 'until "x" or so')), /unknown marker/],
    [page_of(block(["true"], "skip:")), /unknown marker/],
    [page_of(`<!-- commands: skip: why -->\n${fence}text\nRuntime error\n${fence}`), /not a shell block/],
    [page_of(`<!-- commands: skip: why -->\n\n${block(["true"])}`), /not followed at once/],
    [page_of(`${fence}sh\ntrue\n`), /never closed/],
  ];
  for (const [text, error] of cases) {
    const { errors } = read_page(text);
    assert.equal(errors.length, 1, text);
    assert.match(errors[0], error);
  }
  const { errors, blocks } = read_page(
    page_of(block(["./dev web"], 'until "serving"'), block(["sudo true"], "skip: installs"), block(["true"])),
  );
  assert.deepEqual(errors, []);
  assert.deepEqual(
    blocks.map((each) => each.marker && { kind: each.marker.kind, text: each.marker.text, reason: each.marker.reason }),
    [
      { kind: "until", text: "serving", reason: undefined },
      { kind: "skip", text: undefined, reason: "installs" },
      null,
    ],
  );
});

test("a page whose link, anchor, path or shell block is broken fails the check, and a sound one passes", () => {
  const sound = {
    "README.md": `# lab6\n\nSee [keys](doc/keys.md#ctrl-break), [here](#lab6) and \`[not a link](nowhere)\`.\n\n${block(["echo 'a", "b'"])}\n`,
    "doc/keys.md":
      "# Keys\n\n## Ctrl-Break\n\nBack to [the front](../README.md), in `console/real.cpp`, `build/preset-web/web/`.\n",
    "console/real.cpp": "",
  };
  assert.equal(check_repo(fixture(sound)), true);
  const broken = [
    { "doc/keys.md": "# Keys\n\n## Break\n" },
    { "doc/keys.md": sound["doc/keys.md"].replace("console/real.cpp", "console/gone.cpp") },
    { "README.md": sound["README.md"].replace("doc/keys.md#", "doc/key.md#") },
    { "README.md": sound["README.md"].replace("(#lab6)", "(#signals)") },
    { "doc/keys.md": sound["doc/keys.md"] + `\n${block(["if true; then"])}\n` },
    { "doc/keys.md": sound["doc/keys.md"] + `\n${block(["true"], "run later")}\n` },
  ];
  for (const change of broken) {
    assert.equal(check_repo(fixture({ ...sound, ...change })), false, JSON.stringify(change));
  }
});

test("a block's lines become whole commands", () => {
  assert.deepEqual(
    commands_of(["cmake -S . \\", "  -B build", "# a comment", "", "echo 'two", "lines'", "true   # and a comment"]),
    ["cmake -S . \\\n  -B build", "echo 'two\nlines'", "true   # and a comment"],
  );
});

// Runs README.md's blocks in a fresh copy of a repository of these files.
async function run_readme(files) {
  const repo = fixture(files);
  const scratch = scratch_folder("lab6-docs-scratch-");
  const ok = await run_pages(repo, scratch, ["README.md"]);
  return { ok, repo, scratch };
}

test("every command of a block must succeed, the first of a && list too", async () => {
  const cases = [
    [["true", "false", "true"], false],
    [["false && true"], false],
    [["true && false"], false],
    [["(cd nowhere && true)"], false],
    [["true", "! false"], true],
  ];
  for (const [lines, ok] of cases) {
    assert.equal((await run_readme({ "README.md": page_of(block(lines)) })).ok, ok, lines.join("; "));
  }
});

test("blocks run in order in one shell: its exported variables and its folder carry over", async () => {
  const readme = page_of(
    block(["export WHERE=inner && mkdir -p made/inner", "cd made/inner"]),
    block(['test "$WHERE" = inner', 'test "$(basename "$PWD")" = inner']),
  );
  assert.equal((await run_readme({ "README.md": readme })).ok, true);
  // And without the first block's folder, the second fails.
  const undone = page_of(block(["export WHERE=inner"]), block(["cd made/inner"]));
  assert.equal((await run_readme({ "README.md": undone })).ok, false);
});

test("the copy is fresh: what git ignores stays behind, what it would track comes", async () => {
  const files = {
    ".gitignore": "/build/\n",
    "build/left-over": "an old build\n",
    dev: "#!/bin/sh\necho dev ran\n",
    "README.md": page_of(block(["test ! -e build", "test -f dev", "sh dev"])),
  };
  const { ok, repo } = await run_readme(files);
  assert.equal(ok, true);
  assert.ok(fs.existsSync(path.join(repo, "build/left-over")), "the repository itself is not touched");
});

test("a block runs with no terminal, nothing on standard input, a home of its own and no variable of the run's", async () => {
  process.env.WINEPREFIX = "/the/test's/own";
  const readme = page_of(
    block([
      "test ! -t 0",
      "! (: </dev/tty) 2>/dev/null",
      `test "$HOME" != ${JSON.stringify(os.homedir())}`,
      "mkdir -p ~/.local && touch ~/.local/installed",
      'test -z "${WINEPREFIX:-}"',
      'test -n "$PATH"',
    ]),
  );
  assert.equal((await run_readme({ "README.md": readme })).ok, true);
  delete process.env.WINEPREFIX;
});

test("an interactive block passes when its text appears, is stopped there, and fails when it ends first", async () => {
  const pid_file = path.join(scratch_folder("lab6-docs-pid-"), "pid");
  const started = Date.now();
  const serving = await run_readme({
    "README.md": page_of(
      block([`sh -c 'echo $$ >${pid_file}; echo serving at 127.0.0.1; exec sleep 60'`], 'until "serving at"'),
    ),
  });
  assert.equal(serving.ok, true);
  assert.ok(Date.now() - started < 30000, "stopped at the text, not at the end");
  const pid = Number(fs.readFileSync(pid_file, "utf8"));
  assert.ok(await ended(pid), "the program it started is gone");

  const cases = [
    [["echo nothing of the kind"], false],
    [["false", "echo serving at 127.0.0.1"], false],
    [["true", "echo serving at 127.0.0.1", "false"], true],
  ];
  for (const [lines, ok] of cases) {
    const readme = page_of(block(lines, 'until "serving at"'));
    assert.equal((await run_readme({ "README.md": readme })).ok, ok, lines.join("; "));
  }
});

test("a skipped block is not run", async () => {
  const readme = page_of(block(["exit 1"], "skip: changes this machine"), block(["true"]));
  assert.equal((await run_readme({ "README.md": readme })).ok, true);
});
