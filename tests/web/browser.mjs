// What the web tests share: the site served from 127.0.0.1 with the tests'
// own pages beside it, Debian's Chromium driven headless, and lab6's screen
// as the page shows it.
//
// The site is the folder `cmake --preset web` builds, named by LAB6_WEB_SITE
// (build/preset-web/web by default). LAB6_WEB_ORIGIN names a server of
// another's that serves it (http://127.0.0.1:PORT): the tests then open the
// page there, and the tests' own pages are not served.
import { readFile } from "node:fs/promises";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { serve } from "../../scripts/serve.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
export const site = resolve(process.env.LAB6_WEB_SITE ?? resolve(here, "../../build/preset-web/web"));
export const chromium = process.env.LAB6_CHROMIUM ?? "/usr/bin/chromium";
// The tests' own programs of the page's host, built beside the site
// (tests/web/CMakeLists.txt): NAME.js and NAME.wasm each.
export const probes = resolve(process.env.LAB6_WEB_PROBES ?? resolve(site, "../probes"));
// Firefox instead, where LAB6_FIREFOX names it (Debian's firefox-esr:
// /usr/bin/firefox-esr), driven through WebDriver BiDi: by hand, not in CI.
export const firefox = process.env.LAB6_FIREFOX;

// The server and the browser for one test file; `close` ends both.
// `pixelRatio`: the browser's screen has that many device pixels to a CSS
// pixel, as a phone's or a high-density monitor's has (Chromium's
// --force-device-scale-factor). Unlike a ratio emulated per page, which
// lays the page out in CSS pixels and scales the result, the page is then
// laid out and drawn in device pixels, as such screens show it; a page's
// viewport set with a deviceScaleFactor of 0 keeps that ratio.
export async function start({ pixelRatio } = {}) {
  const elsewhere = process.env.LAB6_WEB_ORIGIN?.replace(/\/$/, "");
  const server = elsewhere ? null : await serve({ "/": site, "/tests/": here });
  const origin = elsewhere ?? `http://127.0.0.1:${server.address().port}`;
  const args = [];
  // Chromium's sandbox needs user namespaces, which a root login lacks.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  if (pixelRatio) args.push(`--force-device-scale-factor=${pixelRatio}`, "--window-size=1920,1080");
  const browser = firefox
    ? await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true })
    : await puppeteer.launch({ executablePath: chromium, headless: true, args });
  return {
    origin,
    browser,
    async close() {
      await browser.close();
      if (server) await new Promise((done) => server.close(done));
    },
  };
}

// A page with lab6 started in it, its errors collected.
export async function openLab6(session, { viewport = { width: 800, height: 520 }, before } = {}) {
  const page = await session.browser.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  await page.setViewport(viewport);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(`${session.origin}/`);
  await waitForRow(page, 0, (row) => row.startsWith("Лабораторная работа"));
  return page;
}

// The page with the program `name` of the tests' own (see `probes`) in
// lab6's place, its errors collected; resolves once the page has loaded.
export async function openProbe(session, name, { before } = {}) {
  const page = await session.browser.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  if (before) await page.evaluateOnNewDocument(before);
  await page.setRequestInterception(true);
  const served = { "/lab6.js": `${name}.js`, "/lab6.wasm": `${name}.wasm` };
  page.on("request", async (request) => {
    const file = served[new URL(request.url()).pathname];
    if (!file) return request.continue();
    const body = await readFile(resolve(probes, file));
    const contentType = file.endsWith(".js") ? "text/javascript" : "application/wasm";
    return request.respond({ status: 200, contentType, body });
  });
  await page.goto(`${session.origin}/`);
  return page;
}

// The screen's 25 rows as the page offers them as text.
export const screenRows = (page) => page.$eval("#text", (text) => text.textContent.split("\n"));

export async function waitForRow(page, y, test, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let rows = [];
  while (Date.now() < deadline) {
    rows = await screenRows(page);
    if (rows.length > y && test(rows[y])) return rows;
    await new Promise((done) => setTimeout(done, 10));
  }
  throw new Error(`row ${y + 1} never came; the screen:\n${rows.join("\n")}`);
}

// Whether the element is there to be seen: rendered, and not invisible.
export const shown = (page, selector) =>
  page.$eval(selector, (element) => element.checkVisibility({ visibilityProperty: true }));

export const status = (page) => page.$eval("#status", (element) => element.textContent);

export async function waitForStatus(page, timeout = 5000) {
  await page.waitForFunction(() => document.getElementById("status").textContent !== "", { timeout });
  return status(page);
}

// The menu bar: which label is highlighted (from the pixels, see pixels.mjs)
// is the pixel test's; here it is the bar's text.
export const menuRow = (rows) => rows[23];

// For `openLab6`'s `before`: every drawing on the screen's canvas fails once
// the first frame is in.
export function failingDraws() {
  const draw = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (document.getElementById("text")?.textContent.includes("ВЫХОД")) throw new Error("no drawing");
    return draw.apply(this, args);
  };
}

// With drawings failing: a move in the menu, whose frame fails before the
// wait for the next key, and another, whose first output statement reports
// it. Resolves to the page's status line.
export async function failDrawing(page) {
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  return waitForStatus(page);
}
