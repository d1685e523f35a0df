// The page's canvas read back into a PC text screen: each 9 x 16 cell's
// pixels matched against the font's glyphs, in the PC's 16 colours, with the
// ninth column the PC draws, and the underline cursor.
//
// Independent of the page's renderer on purpose: the colours, the cell's
// size, the ninth-column rule and the cursor's rows are written here again,
// from the PC, so that a renderer that gets any of them wrong reads back as
// the wrong screen.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { site } from "./browser.mjs";

export const columns = 80;
export const rows = 25;
const width = 9;
const height = 16;
const cursorRows = [13, 14];

export const palette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55,
  0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

export const font = readFileSync(join(site, "font.bin"));

// A glyph's row as the PC draws it, nine pixels wide: the ninth pixel is
// the eighth again for the line-drawing characters C0 to DF, else blank.
function glyphRow(character, row) {
  const bits = font[character * height + row] << 1;
  return character >= 0xc0 && character <= 0xdf ? bits | ((bits >> 1) & 1) : bits;
}

// The glyphs by their pixels in the rows used: all, or all but the
// cursor's.
function glyphIndex(withoutCursorRows) {
  const used = Array.from({ length: height }, (_, row) => row).filter(
    (row) => !(withoutCursorRows && cursorRows.includes(row)),
  );
  const glyphs = new Map();
  for (let character = 0; character < 256; ++character) {
    const name = used.map((row) => glyphRow(character, row)).join(",");
    if (!glyphs.has(name)) glyphs.set(name, []);
    glyphs.get(name).push(character);
  }
  return { rows: used, glyphs };
}
const allRows = glyphIndex(false);
const rowsAboveCursor = glyphIndex(true);

// The canvas's pixels as colour numbers (255 for a colour the PC lacks).
export async function canvasColours(page, selector = "#screen") {
  const encoded = await page.$eval(
    selector,
    (canvas, colours) => {
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const numbers = new Uint8Array(data.length / 4);
      for (let i = 0; i < numbers.length; ++i) {
        const rgb = (data[i * 4] << 16) | (data[i * 4 + 1] << 8) | data[i * 4 + 2];
        const n = colours.indexOf(rgb);
        numbers[i] = n < 0 ? 255 : n;
      }
      let text = "";
      for (let i = 0; i < numbers.length; i += 0x8000) text += String.fromCharCode(...numbers.subarray(i, i + 0x8000));
      return { width: canvas.width, height: canvas.height, pixels: btoa(text) };
    },
    palette,
  );
  return { width: encoded.width, height: encoded.height, pixels: Buffer.from(encoded.pixels, "base64") };
}

// One cell read back over `used` rows (all, or all but the cursor's): what
// it can be, as {characters, foreground, background}. A colour is null where
// the cell does not show it: a blank shows no foreground, a full block no
// background. Several glyphs can look alike (the blanks).
function readCell(image, x, y, index) {
  const pixel = (column, row) => image.pixels[(y * height + row) * image.width + x * width + column];
  const colours = new Set();
  for (const row of index.rows) for (let column = 0; column < width; ++column) colours.add(pixel(column, row));
  if (colours.has(255) || colours.size > 2) return [];
  const readAs = (foreground) =>
    index.glyphs.get(
      index.rows
        .map((row) => {
          let bits = 0;
          for (let column = 0; column < width; ++column) if (pixel(column, row) === foreground) bits |= 0x100 >> column;
          return bits;
        })
        .join(","),
    ) ?? [];
  const [a, b] = colours;
  if (colours.size === 1) {
    return [
      { characters: readAs(-1), foreground: null, background: a },
      { characters: readAs(a), foreground: a, background: null },
    ];
  }
  return [
    { characters: readAs(a), foreground: a, background: b },
    { characters: readAs(b), foreground: b, background: a },
  ].filter((option) => option.characters.length > 0);
}

// Whether the cursor's rows of cell (x, y) are all in `colour`.
function cursorDrawn(image, x, y, colour) {
  return cursorRows.every((row) => {
    for (let column = 0; column < width; ++column) {
      if (image.pixels[(y * height + row) * image.width + x * width + column] !== colour) return false;
    }
    return true;
  });
}

// Whether cell (x, y) of the image shows `want` ({character, attribute}),
// its blinking text shown or not, the cursor on it or not.
function cellShows(image, x, y, want, { cursor, blinkShown }) {
  const foreground = want.attribute & 15;
  const background = (want.attribute >> 4) & 7;
  // Hidden blinking text shows its background alone.
  const character = (want.attribute & 0x80) !== 0 && !blinkShown ? 0x20 : want.character;
  if (cursor && !cursorDrawn(image, x, y, foreground)) return false;
  const options = readCell(image, x, y, cursor ? rowsAboveCursor : allRows);
  return options.some(
    (option) =>
      option.characters.includes(character) &&
      (option.background === null || option.background === background) &&
      (option.foreground === null || option.foreground === foreground),
  );
}

export function describeCell(image, x, y) {
  const options = readCell(image, x, y, allRows);
  if (options.length === 0) return "no glyph of the font in the PC's colours";
  const colour = (c) => (c === null ? "-" : c.toString());
  return options
    .map(
      (o) =>
        `[${o.characters
          .slice(0, 3)
          .map((c) => c.toString(16))
          .join("|")}] fg ${colour(o.foreground)} bg ${colour(o.background)}`,
    )
    .join(" or ");
}

// The differences between the canvas and the expected screen (`expected`:
// 2000 {character, attribute} row by row, `cursor` {x, y}), as lines; none
// when they agree. The cursor and blinking text may be in either phase
// unless `cursorShown` and `blinkShown` say which.
export function compareScreen(image, expected, cursor, { cursorShown, blinkShown } = {}) {
  if (image.width !== columns * width || image.height !== rows * height) {
    return [`the canvas is ${image.width} x ${image.height}, not ${columns * width} x ${rows * height}`];
  }
  const differences = [];
  const blinkPhases = blinkShown === undefined ? [true, false] : [blinkShown];
  for (let y = 0; y < rows; ++y) {
    for (let x = 0; x < columns; ++x) {
      const want = expected[y * columns + x];
      const onCursor = x === cursor.x && y === cursor.y;
      const cursorPhases = onCursor ? (cursorShown === undefined ? [true, false] : [cursorShown]) : [false];
      const ok = cursorPhases.some((c) =>
        blinkPhases.some((b) => cellShows(image, x, y, want, { cursor: c, blinkShown: b })),
      );
      if (!ok) {
        differences.push(
          `cell ${x + 1},${y + 1}: expected ${want.character.toString(16)} in attribute ${want.attribute.toString(16)}` +
            `${onCursor ? " under the cursor" : ""}; the canvas shows ${describeCell(image, x, y)}`,
        );
      }
    }
  }
  return differences;
}

// Whether the cursor is drawn on cell (x, y) in `colour`.
export const cursorOn = cursorDrawn;

// Code page 866 bytes of a text, for expected screens, through the
// browser's own decoder of the code page (the WHATWG "ibm866").
const cp866 = new TextDecoder("ibm866");
const byteOf = new Map(Array.from({ length: 128 }, (_, i) => [cp866.decode(Uint8Array.of(128 + i)), 128 + i]));
export function cp866Bytes(text) {
  return [...text].map((c) => (c.charCodeAt(0) < 128 ? c.charCodeAt(0) : byteOf.get(c)));
}

// An expected screen: a PC's blank text screen with texts placed on it.
export function blankScreen() {
  return Array.from({ length: columns * rows }, () => ({ character: 0x20, attribute: 7 }));
}
export function place(screen, x, y, text, attribute) {
  cp866Bytes(text).forEach((character, i) => {
    screen[y * columns + x + i] = { character, attribute };
  });
}
