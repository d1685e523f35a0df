// Converts a PC console font (PSF version 1, 8 x 16, 256 glyphs in code page
// 866 order) into the page's font: the 256 glyphs' 16 rows of 8 pixels, one
// byte a row, the leftmost pixel in the high bit (4096 bytes).
//
//   node psf_font.mjs 866_8x16.psf font.bin
import { readFileSync, writeFileSync } from "node:fs";

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error("usage: node psf_font.mjs FONT.psf OUTPUT");
  process.exit(2);
}

const psf = readFileSync(input);
const fail = (why) => {
  console.error(`psf_font: ${input}: ${why}`);
  process.exit(1);
};

const glyphCount = 256;
const height = 16;
const headerSize = 4;
if (psf.length < headerSize || psf[0] !== 0x36 || psf[1] !== 0x04) fail("not a PSF version 1 font");
const mode = psf[2];
if ((mode & 0x01) !== 0) fail("a 512-glyph font; the page needs 256");
if (psf[3] !== height) fail(`glyphs ${psf[3]} rows high; the page needs ${height}`);
const glyphs = psf.subarray(headerSize, headerSize + glyphCount * height);
if (glyphs.length !== glyphCount * height) fail("shorter than its 256 glyphs");

// A font with a Unicode table says which characters each glyph shows: the
// glyphs must lie in code page 866's order, which a few landmarks show
// (the first Cyrillic capital and small letters, box drawing, Ё, the
// control-range smiley).
if ((mode & 0x02) !== 0) {
  const table = psf.subarray(headerSize + glyphCount * height);
  const characters = [];
  let current = [];
  for (let i = 0; i + 1 < table.length && characters.length < glyphCount; i += 2) {
    const value = table.readUInt16LE(i);
    if (value === 0xffff) {
      characters.push(current);
      current = [];
    } else {
      current.push(value);
    }
  }
  const landmarks = [
    [0x01, 0x263a],
    [0x41, 0x41],
    [0x80, 0x0410],
    [0xa0, 0x0430],
    [0xb3, 0x2502],
    [0xc4, 0x2500],
    [0xdb, 0x2588],
    [0xe0, 0x0440],
    [0xf0, 0x0401],
  ];
  for (const [byte, character] of landmarks) {
    if (!characters[byte]?.includes(character)) {
      fail(
        `glyph ${byte.toString(16)} is not U+${character.toString(16).padStart(4, "0")}: not in code page 866 order`,
      );
    }
  }
}

writeFileSync(output, glyphs);
