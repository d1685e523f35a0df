// Blinking, which lab6 never asks for: the site's renderer on the tests' own
// page (blink.html), fed a screen with blinking cells. Text blinks at the
// VGA's rate (32 frames of its 70 Hz), the cursor twice as fast; nothing
// else changes between phases.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { start } from "./browser.mjs";
import { compareScreen, columns, palette, rows } from "./pixels.mjs";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

const frame = (900 * 449) / 28.322e6;
const cursorPhase = 8 * frame * 1000;

// The cells of two images that differ.
function differingCells(a, b) {
  const cells = new Set();
  for (let i = 0; i < a.pixels.length; ++i) {
    if (a.pixels[i] === b.pixels[i]) continue;
    const x = Math.floor((i % a.width) / 9);
    const y = Math.floor(Math.floor(i / a.width) / 16);
    cells.add(y * columns + x);
  }
  return cells;
}

test("blinking text and the cursor change phase at the VGA's rates, and only they change", async () => {
  const page = await session.browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${session.origin}/tests/blink.html`);
  await page.waitForFunction(() => window.shown !== undefined);
  const shown = await page.evaluate(() => window.shown);
  const expected = Array.from({ length: columns * rows }, (_, i) => ({
    character: shown.cells[i * 2],
    attribute: shown.cells[i * 2 + 1],
  }));

  // Looks at the canvas every few milliseconds for a little over a second,
  // in the page; each different picture is kept once.
  const watched = await page.evaluate(async (palette) => {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    const number = new Map(palette.map((rgb, i) => [rgb, i]));
    const pictures = new Map();
    const looks = [];
    const end = performance.now() + 1300;
    while (performance.now() < end) {
      const time = performance.now();
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const numbers = new Uint8Array(data.length / 4);
      for (let i = 0; i < numbers.length; ++i) {
        numbers[i] = number.get((data[i * 4] << 16) | (data[i * 4 + 1] << 8) | data[i * 4 + 2]) ?? 255;
      }
      let text = "";
      for (let i = 0; i < numbers.length; i += 0x8000) text += String.fromCharCode(...numbers.subarray(i, i + 0x8000));
      if (!pictures.has(text)) pictures.set(text, pictures.size);
      looks.push({ time, picture: pictures.get(text) });
      await new Promise((done) => setTimeout(done, 4));
    }
    return { looks, pictures: [...pictures.keys()].map((text) => btoa(text)) };
  }, palette);

  // Each picture is exactly one pair of phases of the screen.
  const pictures = watched.pictures.map((encoded) => {
    const image = { width: 720, height: 400, pixels: Buffer.from(encoded, "base64") };
    const matching = [];
    for (const cursorShown of [true, false]) {
      for (const blinkShown of [true, false]) {
        if (compareScreen(image, expected, shown.cursor, { cursorShown, blinkShown }).length === 0) {
          matching.push({ cursorShown, blinkShown });
        }
      }
    }
    assert.equal(matching.length, 1, `a picture is one phase of the screen: ${JSON.stringify(matching)}`);
    return { image, ...matching[0] };
  });
  assert.equal(pictures.length, 4, "the four pairs of phases, and nothing else, were seen");
  assert.ok(watched.looks.length > 40, `${watched.looks.length} looks`);
  const lookTime = 1300 / watched.looks.length;
  const looks = watched.looks.map((look) => ({ time: look.time, ...pictures[look.picture] }));

  // Phase changes: the times between them, over whole phases.
  const changes = (key) => looks.filter((look, i) => i > 0 && look[key] !== looks[i - 1][key]).map((look) => look.time);
  const cursorChanges = changes("cursorShown");
  const blinkChanges = changes("blinkShown");
  assert.ok(cursorChanges.length >= 6, `the cursor changed phase ${cursorChanges.length} times in 1.3 s`);
  assert.ok(blinkChanges.length >= 3, `blinking text changed phase ${blinkChanges.length} times in 1.3 s`);
  const rate = (times) => (times.at(-1) - times[0]) / (times.length - 1);
  // Each change is seen one look late at most, which over several phases
  // is little.
  const close = (times, phase) => Math.abs(rate(times) - phase) <= (2 * lookTime) / (times.length - 1) + 2;
  assert.ok(close(cursorChanges, cursorPhase), `the cursor's phase lasts ${rate(cursorChanges)} ms`);
  assert.ok(close(blinkChanges, 2 * cursorPhase), `the text's phase lasts ${rate(blinkChanges)} ms`);

  // Half a blink period apart (the cursor in the same phase): the images
  // differ in the blinking cells that show a glyph, and nowhere else.
  const on = pictures.find((look) => look.blinkShown && look.cursorShown);
  const off = pictures.find((look) => !look.blinkShown && look.cursorShown);
  const blinking = new Set(
    expected.flatMap((cell, i) => ((cell.attribute & 0x80) !== 0 && cell.character !== 0x20 ? [i] : [])),
  );
  const cursorCell = shown.cursor.y * columns + shown.cursor.x;
  assert.deepEqual([...differingCells(on.image, off.image)].sort(), [...blinking].sort());
  // The cursor in its two phases, blinking text alike: only its cell differs.
  const cursorOff = pictures.find((look) => look.blinkShown && !look.cursorShown);
  assert.deepEqual([...differingCells(on.image, cursorOff.image)], [cursorCell]);
  assert.deepEqual(errors, []);
  await page.close();
});
