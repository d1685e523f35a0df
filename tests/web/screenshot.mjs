// Makes doc/web.png, doc/web.md's picture of the web page: lab6's screen as
// headless Chromium shows it, the canvas at one screen pixel a pixel, with
// the cursor in its shown phase.
//
//   node tests/web/screenshot.mjs           rewrites doc/web.png
//   node tests/web/screenshot.mjs --check   takes it afresh and fails if its
//                                           pixels are not doc/web.png's
//
// The site is build/preset-web/web (cmake --preset web), or LAB6_WEB_SITE;
// puppeteer-core comes from this folder (npm ci here). It lives beside the
// tests for the browser it drives through their browser.mjs.
import { readFile, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { openLab6, start, waitForRow } from "./browser.mjs";
import { decodePng } from "./png.mjs";

const picture = fileURLToPath(new URL("../../doc/web.png", import.meta.url));
const check = process.argv[2] === "--check";
if (process.argv.length > 3 || (process.argv[2] && !check)) {
  console.error("usage: node tests/web/screenshot.mjs [--check]");
  process.exit(2);
}

const palette = new Set([
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55,
  0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
]);
const rgb = (image, p) => (image.rgba[p * 4] << 16) | (image.rgba[p * 4 + 1] << 8) | image.rgba[p * 4 + 2];
const lit = (image) => {
  let count = 0;
  for (let p = 0; p < image.width * image.height; ++p) if (rgb(image, p) !== 0) count += 1;
  return count;
};

// Shots of the canvas over two of the cursor's periods: the one with the
// most lit pixels has the cursor shown (the screen has no blinking text).
async function takePicture() {
  const session = await start();
  try {
    const page = await openLab6(session, { viewport: { width: 800, height: 520, deviceScaleFactor: 1 } });
    await waitForRow(page, 23, (row) => row.includes("ВЫХОД"));
    const canvas = await page.$("#screen");
    const shots = [];
    const until = Date.now() + 500;
    while (Date.now() < until) {
      const png = Buffer.from(await canvas.screenshot({ type: "png" }));
      shots.push({ png, image: decodePng(png) });
    }
    await page.close();
    const counts = shots.map((shot) => lit(shot.image));
    if (new Set(counts).size < 2) throw new Error(`the cursor never changed phase in ${shots.length} shots`);
    const best = shots[counts.indexOf(Math.max(...counts))];
    const { width, height } = best.image;
    if (width !== 720 || height !== 400) throw new Error(`the canvas shows as ${width} x ${height}, not 720 x 400`);
    for (let p = 0; p < width * height; ++p) {
      if (!palette.has(rgb(best.image, p))) {
        throw new Error(
          `pixel ${p % width},${Math.floor(p / width)} is #${rgb(best.image, p).toString(16)}: not a PC colour`,
        );
      }
    }
    return best;
  } finally {
    await session.close();
  }
}

const fresh = await takePicture();
if (!check) {
  await writeFile(picture, fresh.png);
  console.log(`web screenshot: wrote ${picture}`);
} else {
  const kept = decodePng(await readFile(picture));
  const cells = new Set();
  if (kept.width !== fresh.image.width || kept.height !== fresh.image.height) {
    cells.add(`the size: ${kept.width} x ${kept.height} kept, ${fresh.image.width} x ${fresh.image.height} now`);
  } else {
    for (let p = 0; p < kept.width * kept.height; ++p) {
      if (rgb(kept, p) !== rgb(fresh.image, p)) {
        const x = p % kept.width;
        const y = Math.floor(p / kept.width);
        cells.add(`cell ${Math.floor(x / 9) + 1},${Math.floor(y / 16) + 1}`);
      }
    }
  }
  if (cells.size > 0) {
    console.error("web screenshot: doc/web.png is not what the page shows now; run node tests/web/screenshot.mjs:");
    console.error(`  ${[...cells].slice(0, 20).join(", ")}${cells.size > 20 ? ` and ${cells.size - 20} more` : ""}`);
    process.exit(1);
  }
  console.log("web screenshot: doc/web.png is up to date");
}
