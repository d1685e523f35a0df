// doc/screen.svg, the README's picture, as a browser shows it. Drawn by
// Chromium as an image, as a README's reader sees it, it must have the
// pixels of the terminal's screen it is a picture of, which this test draws
// itself from the screen's cells alone: one character to a text element and
// nothing else in it, so that no rule of white space can move one. The
// screen comes from a fresh run of lab6 in the terminal emulator, the
// picture's own tool (LAB6_SCREENSHOT: tools/screenshot) telling its cells.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { start } from "./browser.mjs";
import { decodePng } from "./png.mjs";

const picture = fileURLToPath(new URL("../../doc/screen.svg", import.meta.url));
const tool = process.env.LAB6_SCREENSHOT;

// The picture's layout: a margin, then 80 x 25 cells of 10 x 20, the text's
// baseline 15 below a cell's top, in a monospaced font of 16.
const margin = 8;
const cellWidth = 10;
const cellHeight = 20;
const baseline = 15;
const font = "DejaVu Sans Mono, Liberation Mono, Consolas, monospace";
const fontSize = 16;
// The PC's 16 colours in the terminal's palette order (red before blue).
const palette = [
  "#000000",
  "#AA0000",
  "#00AA00",
  "#AA5500",
  "#0000AA",
  "#AA00AA",
  "#00AAAA",
  "#AAAAAA",
  "#555555",
  "#FF5555",
  "#55FF55",
  "#FFFF55",
  "#5555FF",
  "#FF55FF",
  "#55FFFF",
  "#FFFFFF",
];
// An unset colour: light grey on black.
const colourOf = (colour, unset) =>
  colour === null ? palette[unset] : typeof colour === "number" ? palette[colour] : colour;

let session;
let screen;
const scratch = mkdtempSync(join(tmpdir(), "lab6-screen-svg-"));
before(async () => {
  assert.ok(tool, "LAB6_SCREENSHOT names the picture's tool (tools/screenshot in a Linux build)");
  const cells = join(scratch, "cells.json");
  execFileSync(tool, ["--cells", cells, join(scratch, "screen.svg")], { stdio: ["ignore", "inherit", "inherit"] });
  screen = JSON.parse(readFileSync(cells, "utf8"));
  session = await start();
});
after(async () => {
  await session?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// The screen drawn cell by cell: a cell's background where it is not black,
// each character that is not a blank alone in a text element, the cursor
// an underline in its cell's colour.
function drawScreen({ columns, rows, cells, cursor }) {
  const width = 2 * margin + columns * cellWidth;
  const height = 2 * margin + rows * cellHeight;
  const parts = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}"` +
      ` font-family="${font}" font-size="${fontSize}">`,
    `<rect width="100%" height="100%" fill="${palette[0]}"/>`,
  ];
  const paint = (cell) => {
    const foreground = colourOf(cell.foreground, 7);
    const background = colourOf(cell.background, 0);
    return cell.reverse ? { foreground: background, background: foreground } : { foreground, background };
  };
  cells.forEach((row, y) =>
    row.forEach((cell, x) => {
      const left = margin + x * cellWidth;
      const top = margin + y * cellHeight;
      const { foreground, background } = paint(cell);
      if (background !== palette[0]) {
        parts.push(`<rect x="${left}" y="${top}" width="${cellWidth}" height="${cellHeight}" fill="${background}"/>`);
      }
      if (cell.text !== " " && cell.text !== "") {
        parts.push(`<text x="${left}" y="${top + baseline}" fill="${foreground}">${escaped(cell.text)}</text>`);
      }
    }),
  );
  if (cursor.visible) {
    const cell = cells[cursor.row - 1][cursor.column - 1];
    parts.push(
      `<rect x="${margin + (cursor.column - 1) * cellWidth}" y="${margin + cursor.row * cellHeight - 3}"` +
        ` width="${cellWidth}" height="2" fill="${paint(cell).foreground}"/>`,
    );
  }
  parts.push("</svg>");
  return { svg: parts.join("\n"), width, height };
}

// An SVG as Chromium shows it as an image, in device pixels.
async function photograph(svg, width, height, deviceScaleFactor) {
  const page = await session.browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor });
  const source = `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
  await page.setContent(`<body style="margin: 0; background: #000"><img id="picture" src="${source}"></body>`);
  await page.$eval("#picture", (image) => image.decode());
  const shot = decodePng(Buffer.from(await page.screenshot({ type: "png", clip: { x: 0, y: 0, width, height } })));
  await page.close();
  return shot;
}

const pixel = (image, x, y) => {
  const p = (y * image.width + x) * 4;
  return (image.rgba[p] << 16) | (image.rgba[p + 1] << 8) | image.rgba[p + 2];
};

for (const deviceScaleFactor of [1, 2]) {
  test(`doc/screen.svg shows the terminal's screen, cell by cell, at ${deviceScaleFactor} device pixel(s) a pixel`, async () => {
    const drawn = drawScreen(screen);
    const kept = readFileSync(picture, "utf8");
    const want = await photograph(drawn.svg, drawn.width, drawn.height, deviceScaleFactor);
    const seen = await photograph(kept, drawn.width, drawn.height, deviceScaleFactor);
    assert.equal(seen.width, want.width);
    assert.equal(seen.height, want.height);
    // The cells the pictures differ in, with what each should show, and the
    // cells with a character that the drawing here shows nothing of.
    const differing = new Map();
    const inked = new Set();
    for (let y = 0; y < want.height; ++y) {
      for (let x = 0; x < want.width; ++x) {
        const column = Math.floor((x / deviceScaleFactor - margin) / cellWidth);
        const row = Math.floor((y / deviceScaleFactor - margin) / cellHeight);
        const key = `${column + 1},${row + 1}`;
        if (pixel(want, x, y) !== 0) inked.add(key);
        if (pixel(want, x, y) === pixel(seen, x, y)) continue;
        const text = screen.cells[row]?.[column]?.text ?? "the margin";
        differing.set(key, `cell ${key} (${JSON.stringify(text)})`);
      }
    }
    const unseen = screen.cells.flatMap((row, y) =>
      row.flatMap((cell, x) =>
        cell.text.trim() !== "" && !inked.has(`${x + 1},${y + 1}`) ? [`${x + 1},${y + 1}`] : [],
      ),
    );
    assert.deepEqual(unseen, [], "every character drawn here shows");
    const list = [...differing.values()];
    assert.deepEqual(
      list.slice(0, 12),
      [],
      `doc/screen.svg is not what the terminal shows in ${list.length} cells; run scripts/screenshot.sh`,
    );
  });
}
