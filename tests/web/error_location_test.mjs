// The run-time error report of the page built with debugging information
// (the web-debug preset, LAB6_WEB_SITE): llvm-symbolizer, given lab6.wasm
// and the report's offset, names the output statement that saw the failure,
// the menu's, as doc/keys.md tells.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { failDrawing, failingDraws, openLab6, site, start } from "./browser.mjs";

const symbolizer = process.env.LAB6_SYMBOLIZER ?? "llvm-symbolizer";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

test("llvm-symbolizer names the menu's output statement from the report's offset", async () => {
  const page = await openLab6(session, { before: failingDraws });
  const text = await failDrawing(page);
  const found = text.match(/Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\./);
  assert.ok(found, text);
  const offset = `0x${found[1]}${found[2]}`;
  const named = execFileSync(symbolizer, ["-f", "-C", `--obj=${join(site, "lab6.wasm")}`, offset], {
    encoding: "utf8",
  });
  assert.match(named, /run_menu/, `${offset}: ${named}`);
  assert.match(named, /\/app\/menu\.cpp:[1-9][0-9]*/, `${offset}: ${named}`);
  await page.close();
});
