// The screen on the page as phones and desktops show it: the whole screen,
// its edge and the controls inside the viewport, at a whole number of device
// pixels to a pixel where that does not leave much of the room unused, and
// filling the room otherwise; a new fit on any change of size or of pixel
// ratio. What the fit should give is this file's own table, worked out by
// hand from the sizes. Each pixel ratio has a browser of its own, whose
// screen has that ratio (see `start` in browser.mjs), so that screenshots
// show the device pixels a phone or a monitor would.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openLab6, start } from "./browser.mjs";
import { canvasColours, palette } from "./pixels.mjs";
import { decodePng } from "./png.mjs";

const sessions = new Map();
const sessionAt = async (pixelRatio) => {
  if (!sessions.has(pixelRatio)) sessions.set(pixelRatio, await start({ pixelRatio }));
  return sessions.get(pixelRatio);
};
let emulating;
before(async () => {
  emulating = await start();
});
after(async () => {
  for (const session of [emulating, ...sessions.values()]) await session?.close();
});

const phone = { isMobile: true, hasTouch: true };
// The screen's pixel ratio, kept: see `start`.
const screenRatio = { deviceScaleFactor: 0 };
// `whole`: that many device pixels to a pixel; `fills`: the screen with its
// edge spans the room in that direction (the width of the viewport, or its
// height less the lines and buttons around the screen).
const screens = [
  // A phone in portrait: a whole pixel (720 of 1170 device pixels) would
  // leave more than a third of the width unused.
  { name: "390 × 844 at 3 (portrait)", ratio: 3, viewport: { width: 390, height: 844, ...phone }, fills: "width" },
  { name: "360 × 800 at 3 (portrait)", ratio: 3, viewport: { width: 360, height: 800, ...phone }, fills: "width" },
  {
    name: "412 × 915 at 2.625 (portrait)",
    ratio: 2.625,
    viewport: { width: 412, height: 915, ...phone },
    fills: "width",
  },
  // In landscape the height decides: 390 less the lines around the screen
  // leaves room for 2 (800 device pixels) and not for 2.5.
  {
    name: "844 × 390 at 3 (landscape)",
    ratio: 3,
    viewport: { width: 844, height: 390, isLandscape: true, ...phone },
    whole: 2,
  },
  { name: "a desktop, 800 × 600 at 1", ratio: 1, viewport: { width: 800, height: 600 }, whole: 1 },
  { name: "a desktop, 1920 × 1080 at 1", ratio: 1, viewport: { width: 1920, height: 1080 }, whole: 2 },
  // Room for 1.7: one, and a third of the room left, on a screen too coarse
  // for anything but whole device pixels.
  { name: "a desktop, 1280 × 800 at 1", ratio: 1, viewport: { width: 1280, height: 800 }, whole: 1 },
  { name: "a laptop, 1280 × 800 at 2", ratio: 2, viewport: { width: 1280, height: 800 }, whole: 3 },
  { name: "a laptop, 1366 × 768 at 1.5", ratio: 1.5, viewport: { width: 1366, height: 768 }, whole: 2 },
  // Less room than the screen's own pixels: it shrinks to fit.
  { name: "a narrow window, 600 × 700 at 1", ratio: 1, viewport: { width: 600, height: 700 }, fills: "width" },
  { name: "a low window, 1000 × 380 at 1", ratio: 1, viewport: { width: 1000, height: 380 }, fills: "height" },
];

// What the page lays out, in CSS pixels.
function layout(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const element = document.querySelector(selector);
      if (!element || !element.checkVisibility()) return null;
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      return { selector, left, top, right, bottom, width, height };
    };
    return {
      ratio: devicePixelRatio,
      innerWidth,
      zoom: visualViewport.scale,
      scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight,
      display: box("#display"),
      canvas: box("#screen"),
      text: box("#text"),
      // Whatever else the page shows.
      parts: ["#keys", "#controls", "#end"].map(box).filter(Boolean),
    };
  });
}

// The layout once the page has had two frames to fit it.
async function settled(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return layout(page);
}

const close = (a, b, within, what) =>
  assert.ok(Math.abs(a - b) <= within + 1e-9, `${what}: ${a} is not within ${within} of ${b}`);

function expectFit(seen, { width, height }, ratio, want) {
  const device = 1 / seen.ratio;
  assert.equal(seen.ratio, ratio, "the pixel ratio");
  // The page is not zoomed out, nor its layout widened past the viewport.
  assert.equal(seen.zoom, 1, "the page is not zoomed");
  assert.equal(seen.innerWidth, width, "the layout is as wide as the viewport");
  assert.ok(seen.scrollWidth <= width, `nothing is wider than the viewport: ${seen.scrollWidth}`);
  assert.ok(seen.scrollHeight <= height, `nothing is below the viewport: ${seen.scrollHeight}`);
  // The screen, its edge, and everything else are inside the viewport (to
  // the layout's rounding in 32-bit floating point).
  const rounding = 1e-3;
  for (const part of [seen.display, seen.canvas, ...seen.parts]) {
    assert.ok(
      part.left >= -rounding &&
        part.top >= -rounding &&
        part.right <= width + rounding &&
        part.bottom <= height + rounding,
      `${part.selector} lies inside the ${width} × ${height} viewport: ${JSON.stringify(part)}`,
    );
  }
  const { canvas } = seen;
  // The screen keeps its shape, to a device pixel.
  close(canvas.height, (canvas.width * 400) / 720, device, "the screen's height against its width");
  // The text to select lies on the picture, its cells on the picture's to a
  // quarter of a cell.
  const cell = canvas.width / 80;
  for (const side of ["left", "top", "right", "bottom"])
    close(seen.text[side], canvas[side], cell / 4, `the text's ${side}`);
  if (want.whole) {
    // A third of a CSS pixel comes back rounded (to 64ths of a pixel where
    // the ratio is emulated).
    close(canvas.width * seen.ratio, 720 * want.whole, 0.1, "the screen's width in device pixels");
    close(canvas.height * seen.ratio, 400 * want.whole, 0.1, "the screen's height in device pixels");
  } else if (want.fills === "width") {
    close(seen.display.left, 0, device, "the screen's edge at the viewport's left");
    close(seen.display.right, width, device, "the screen's edge at the viewport's right");
  } else {
    const top = Math.min(seen.display.top, ...seen.parts.map((part) => part.top));
    const bottom = Math.max(seen.display.bottom, ...seen.parts.map((part) => part.bottom));
    close(top, 0, device, "the page's top at the viewport's top");
    close(bottom, height, device, "the page's bottom at the viewport's bottom");
  }
}

const rgbOf = (image, x, y) => {
  const p = (y * image.width + x) * 4;
  return (image.rgba[p] << 16) | (image.rgba[p + 1] << 8) | image.rgba[p + 2];
};

// The viewport as the screen shows it, in device pixels, and the canvas's
// own pixels (palette numbers), taken with the page made to think itself
// hidden, when it does not blink: the cursor stays as it is meanwhile.
async function photograph(page) {
  const setHidden = (hidden) =>
    page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  await setHidden(true);
  try {
    const canvas = await canvasColours(page);
    const shot = decodePng(Buffer.from(await page.screenshot({ type: "png" })));
    const after = await canvasColours(page);
    assert.ok(canvas.pixels.equals(after.pixels), "the canvas stays as it is while the page is hidden");
    return { shot, canvas };
  } finally {
    await setHidden(false);
  }
}

// Every device pixel of the picture is the canvas's pixel under it: a whole
// square of them to each pixel at a whole scale; at any other scale the
// nearest pixel (or its neighbour, where the edges round either way), and
// never a blend of two.
async function expectCrisp(page, seen, want) {
  const { shot, canvas } = await photograph(page);
  const ratio = seen.ratio;
  const left = Math.round(seen.canvas.left * ratio);
  const top = Math.round(seen.canvas.top * ratio);
  const width = Math.round(seen.canvas.width * ratio);
  const height = Math.round(seen.canvas.height * ratio);
  assert.equal(shot.width, Math.round(page.viewport().width * ratio), "the screenshot is in device pixels");
  const scaleX = width / 720;
  const scaleY = height / 400;
  const wrong = [];
  for (let y = 0; y < height && wrong.length < 10; ++y) {
    for (let x = 0; x < width && wrong.length < 10; ++x) {
      const colour = rgbOf(shot, left + x, top + y);
      const index = palette.indexOf(colour);
      const near = (at, scale, size) => {
        const middle = Math.floor((at + 0.5) / scale);
        return want.whole ? [middle] : [middle - 1, middle, middle + 1].filter((p) => p >= 0 && p < size);
      };
      const sources = near(y, scaleY, 400).flatMap((py) => near(x, scaleX, 720).map((px) => py * 720 + px));
      if (index < 0 || !sources.some((source) => canvas.pixels[source] === index)) {
        wrong.push(`device pixel ${x},${y}: #${colour.toString(16).padStart(6, "0")}`);
      }
    }
  }
  assert.deepEqual(wrong, [], "the picture is the canvas's pixels, unblended");

  // The edge: the device pixels around the picture are one colour, which
  // shows against the black page.
  const edge = new Set();
  for (let x = 0; x < width; ++x) {
    edge.add(rgbOf(shot, left + x, top - 1));
    edge.add(rgbOf(shot, left + x, top + height));
  }
  for (let y = 0; y < height; ++y) {
    edge.add(rgbOf(shot, left - 1, top + y));
    edge.add(rgbOf(shot, left + width, top + y));
  }
  assert.equal(edge.size, 1, `the edge is one colour: ${[...edge].map((c) => c.toString(16))}`);
  const [colour] = edge;
  const brightest = Math.max(colour >> 16, (colour >> 8) & 0xff, colour & 0xff);
  assert.ok(brightest >= 0x40, `the edge #${colour.toString(16).padStart(6, "0")} shows against black`);
}

for (const { name, ratio, viewport, ...want } of screens) {
  test(`the whole screen fits the viewport, as crisp as it can be: ${name}`, async () => {
    const page = await openLab6(await sessionAt(ratio), { viewport: { ...viewport, ...screenRatio } });
    const seen = await settled(page);
    expectFit(seen, viewport, ratio, want);
    await expectCrisp(page, seen, want);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test("a phone turned, and a window resized to a phone's size, fit the screen again", async () => {
  const page = await openLab6(await sessionAt(3), { viewport: { width: 1280, height: 800, ...screenRatio } });
  // The room: for 5.3 pixels at 1280 × 800, 1.6 across a phone's 390.
  for (const [viewport, want] of [
    [{ width: 1280, height: 800 }, { whole: 5 }],
    [{ width: 390, height: 844, ...phone }, { fills: "width" }],
    [{ width: 844, height: 390, isLandscape: true, ...phone }, { whole: 2 }],
    [{ width: 390, height: 844, ...phone }, { fills: "width" }],
  ]) {
    await page.setViewport({ ...viewport, ...screenRatio });
    const seen = await settled(page);
    expectFit(seen, viewport, 3, want);
    await expectCrisp(page, seen, want);
  }
  await page.close();
});

// A window dragged to a monitor of another pixel ratio: the ratio changes and
// the size in CSS pixels does not, so there is no resize. Only an emulated
// ratio changes while the page is open. Chromium's emulation changes it
// without telling the page's media queries, as a real change of monitor
// does; the media type set to screen, which it is already, has it evaluate
// them again. An emulated ratio lays the page out in CSS pixels and scales
// the result, so what the screen shows is not looked at here.
async function setRatio(page, ratio) {
  await page.setViewport({ ...page.viewport(), deviceScaleFactor: ratio });
  const devtools = await page.createCDPSession();
  await devtools.send("Emulation.setEmulatedMedia", { media: "screen" });
  await devtools.detach();
}

test("a change of pixel ratio without a resize fits the screen again", async () => {
  const viewport = { width: 1280, height: 800 };
  const page = await openLab6(emulating, { viewport: { ...viewport, deviceScaleFactor: 2 } });
  await page.evaluate(() => {
    window.resizes = 0;
    window.addEventListener("resize", () => (window.resizes += 1));
  });
  expectFit(await settled(page), viewport, 2, { whole: 3 });
  // The room: for 3.4 pixels at 2, 2.6 at 1.5 and 1.7 at 1.
  for (const [ratio, whole] of [
    [1.5, 2],
    [1, 1],
    [2, 3],
  ]) {
    await setRatio(page, ratio);
    expectFit(await settled(page), viewport, ratio, { whole });
  }
  assert.equal(await page.evaluate(() => window.resizes), 0, "no resize came");
  await page.close();
});
