// Where lab6 cannot start, the page says so in words, and why, and what to
// do, in place of a black screen with a button that does nothing: opened
// from the disk, a module or a file of the program that does not load, no
// JavaScript at all.
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { shown, site, start } from "./browser.mjs";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

// What the page shows: its visible text, line by line, and whether any
// button or the screen is there to be seen.
const seen = (page) =>
  page.evaluate(() => ({
    text: document.body.innerText.trim(),
    buttons: [...document.querySelectorAll("button")].filter((button) =>
      button.checkVisibility({ visibilityProperty: true }),
    ).length,
    screen: document.getElementById("screen").checkVisibility(),
  }));

async function expectSaid(page, words) {
  await page.waitForFunction(() => document.getElementById("status").textContent !== "", { timeout: 5000 });
  const { text, buttons, screen } = await seen(page);
  for (const word of words) assert.ok(text.includes(word), `«${word}» in what the page says:\n${text}`);
  assert.equal(buttons, 0, "no button is offered");
  assert.equal(screen, false, "no black screen is shown");
  assert.equal(await shown(page, "#status"), true);
}

test("opened from the disk, the page says why it cannot run there and how to serve it", async () => {
  const page = await session.browser.newPage();
  await page.goto(pathToFileURL(join(site, "index.html")).href);
  await expectSaid(page, ["file://", "python3 -m http.server", "http://localhost:8000/", "модули", "modules"]);
  const languages = await page.$$eval("#status [lang]", (lines) => lines.map((line) => line.lang));
  assert.deepEqual(languages, ["ru", "en"]);
  await page.close();
});

// The requests of a page with `name` answered 404, as a server without that
// file answers.
async function withoutFile(name) {
  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  page.on("request", (request) =>
    new URL(request.url()).pathname === `/${name}`
      ? request.respond({ status: 404, contentType: "text/plain", body: "" })
      : request.continue(),
  );
  await page.goto(`${session.origin}/`);
  return page;
}

for (const [name, words] of [
  ["page.js", ["Программа не загрузилась", "page.js", "The program did not load"]],
  ["lab6.js", ["Программа не загрузилась", "lab6.js"]],
  ["lab6.wasm", ["Программа не загрузилась", "lab6.wasm", "404"]],
  ["font.bin", ["Программа не загрузилась", "font.bin", "404"]],
]) {
  test(`a server without ${name}: the page says the program did not load`, async () => {
    const page = await withoutFile(name);
    await expectSaid(page, words);
    await page.close();
  });
}

test("a browser without JavaScript is told that the program needs it", async () => {
  const page = await session.browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(`${session.origin}/`);
  const { text, buttons, screen } = await seen(page);
  assert.match(text, /нужен JavaScript/);
  assert.deepEqual({ buttons, screen }, { buttons: 0, screen: false });
  await page.close();
});
