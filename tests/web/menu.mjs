// lab6's menu bar as the canvas shows it: which of its labels is in yellow,
// read from the pixels (pixels.mjs), the others in white.
import assert from "node:assert/strict";
import { canvasColours } from "./pixels.mjs";

// The labels' first columns (from 0) on the bar, row 24.
export const labels = [
  { text: "ФУНКЦИЯ", x: 26 },
  { text: "ПРОЦЕДУРА", x: 36 },
  { text: "ВЫХОД", x: 48 },
];
const yellow = 14;
const white = 15;

// The label the bar highlights (1 to 3), from the canvas: the one in yellow.
export async function highlighted(page) {
  const image = await canvasColours(page);
  const colourOf = (label) => {
    const counts = new Map();
    for (let x = label.x * 9; x < (label.x + label.text.length) * 9; ++x) {
      for (let y = 23 * 16; y < 23 * 16 + 13; ++y) {
        const c = image.pixels[y * image.width + x];
        if (c !== 0) counts.set(c, (counts.get(c) ?? 0) + 1);
      }
    }
    return [...counts.keys()];
  };
  const colours = labels.map(colourOf);
  for (const c of colours) assert.equal(c.length, 1, `each label is in one colour: ${JSON.stringify(colours)}`);
  const lit = colours.flatMap((c, i) => (c[0] === yellow ? [i + 1] : []));
  assert.ok(
    colours.every((c) => c[0] === yellow || c[0] === white),
    `labels are yellow or white: ${JSON.stringify(colours)}`,
  );
  assert.equal(lit.length, 1, `one label is yellow: ${JSON.stringify(colours)}`);
  return lit[0];
}

// Waits until the bar highlights `item`; the item it highlights at the end.
export async function waitForHighlight(page, item, timeout = 2000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    let lit = null;
    try {
      lit = await highlighted(page);
    } catch {
      // Between the two labels' frames: look again.
    }
    if (lit === item || Date.now() > deadline) return lit;
    await new Promise((done) => setTimeout(done, 10));
  }
}
