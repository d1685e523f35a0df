// What a person sees: the canvas read back into characters and colours with
// the font itself, compared with lab6's screen as the program draws it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openLab6, screenRows, start, waitForRow } from "./browser.mjs";
import { blankScreen, canvasColours, compareScreen, place } from "./pixels.mjs";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

const title = "Лабораторная работа - 6, вариант - 13.";
const grey = 7;
const white = 15;
const yellow = 14;

// lab6's screen with the bar's item `lit` highlighted: the title in the
// colours found at start, the labels in white and the lit one in yellow.
function lab6Screen(lit, results = []) {
  const screen = blankScreen();
  place(screen, 0, 0, title, grey);
  results.forEach((line, i) => place(screen, 0, 4 + i, line, white));
  [
    ["ФУНКЦИЯ", 26],
    ["ПРОЦЕДУРА", 36],
    ["ВЫХОД", 48],
  ].forEach(([label, x], i) => place(screen, x, 23, label, i + 1 === lit ? yellow : white));
  return screen;
}

// The canvas until it shows `expected`, the cursor on its cell in both
// phases: the differences of the last look, none when it did.
async function expectScreen(page, expected, cursor) {
  const phases = new Set();
  let differences = [];
  for (let look = 0; look < 40 && phases.size < 2; ++look) {
    const image = await canvasColours(page);
    for (const cursorShown of [true, false]) {
      const found = compareScreen(image, expected, cursor, { cursorShown, blinkShown: true });
      if (found.length === 0) phases.add(cursorShown);
      else differences = found;
    }
    await new Promise((done) => setTimeout(done, 25));
  }
  assert.equal(
    phases.size,
    2,
    `the canvas is not lab6's screen in both cursor phases:\n${differences.slice(0, 12).join("\n")}`,
  );
}

test("the canvas shows the title, the bar with its highlight and the cursor after the last label drawn", async () => {
  const page = await openLab6(session);
  await expectScreen(page, lab6Screen(1), { x: 33, y: 23 });
  await page.keyboard.press("ArrowRight");
  await expectScreen(page, lab6Screen(2), { x: 45, y: 23 });
  await page.close();
});

test("the canvas shows ПРОЦЕДУРА's counts in white", async () => {
  const page = await openLab6(session);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  await waitForRow(page, 4, (row) => row.includes("А:  20"));
  const results = ["Количество нулей в матрице А:  20", "Количество нулей в матрице Б:   4"];
  await expectScreen(page, lab6Screen(1, results), { x: 33, y: 23 });
  await page.close();
});

test("the canvas is a whole number of screen pixels to each pixel on the page, centred", async () => {
  const page = await openLab6(session, { viewport: { width: 1600, height: 1000 } });
  const box = await page.$eval("#screen", (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.x, width: r.width, height: r.height, page: innerWidth };
  });
  assert.equal(box.width, 720 * 2);
  assert.equal(box.height, 400 * 2);
  assert.equal(box.x, (box.page - box.width) / 2);
  await page.close();
});

test("before the program starts, the display is a PC switched to colour text: blanks in light grey, the cursor top left", async () => {
  // The module is held back until the test lets it start.
  const page = await session.browser.newPage();
  await page.setViewport({ width: 800, height: 520 });
  await page.evaluateOnNewDocument(() => {
    const instantiate = WebAssembly.instantiate;
    const held = new Promise((release) => (window.startLab6 = release));
    WebAssembly.instantiate = async function (...args) {
      window.lab6Held = true;
      await held;
      return instantiate.apply(this, args);
    };
  });
  await page.goto(`${session.origin}/`);
  await page.waitForFunction(() => window.lab6Held === true);
  await expectScreen(page, blankScreen(), { x: 0, y: 0 });
  assert.deepEqual(await screenRows(page), Array(25).fill(" ".repeat(80)));
  await page.evaluate(() => window.startLab6());
  await waitForRow(page, 0, (row) => row.startsWith(title));
  await expectScreen(page, lab6Screen(1), { x: 33, y: 23 });
  await page.close();
});

test("a hidden page stops blinking; shown again, the cursor shows at once and blinks on", async () => {
  const page = await openLab6(session);
  // The cursor is in the colour of its cell, a blank in light grey.
  const cursor = { x: 33, y: 23 };
  const setHidden = (hidden) =>
    page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  // The cursor's two rows, read alone: quicker than the whole canvas.
  const cursorShown = () =>
    page.$eval(
      "#screen",
      (canvas, x, y) =>
        canvas
          .getContext("2d")
          .getImageData(x * 9, y * 16 + 13, 9, 2)
          .data.every((value, i) => i % 4 === 3 || value === 0xaa),
      cursor.x,
      cursor.y,
    );
  // Hidden while the cursor is in its dark phase (should the phase turn
  // meanwhile, again).
  let hidden = null;
  for (let attempt = 0; attempt < 10 && !hidden; ++attempt) {
    for (let look = 0; look < 40 && (await cursorShown()); ++look) {
      await new Promise((done) => setTimeout(done, 5));
    }
    await setHidden(true);
    if (await cursorShown()) await setHidden(false);
    else hidden = await canvasColours(page);
  }
  assert.ok(hidden, "the page hidden with the cursor dark");
  // Over more than two of the cursor's periods, it stays dark.
  for (const until = Date.now() + 600; Date.now() < until;) {
    assert.equal(await cursorShown(), false, "the cursor blinks while the page is hidden");
    await new Promise((done) => setTimeout(done, 5));
  }
  const later = await canvasColours(page);
  assert.ok(
    later.pixels.every((pixel, i) => pixel === hidden.pixels[i]),
    "nothing is drawn while the page is hidden",
  );
  await setHidden(false);
  assert.ok(await cursorShown(), "the cursor shows when the page does");
  await expectScreen(page, lab6Screen(1), cursor);
  await page.close();
});
