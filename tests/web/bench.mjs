// The web page's figures, measured in Debian's headless Chromium against the
// site the web preset builds; printed, not held against limits:
//
//   node tests/web/bench.mjs [LOADS] [KEYS]
//
// - the bytes the page downloads, each file as served and through gzip -9;
// - navigation start to lab6's first frame on the canvas, and to the
//   browser's next animation frame after it (median over LOADS fresh loads,
//   the cache off);
// - a key event (its timeStamp) to the last drawing it causes, and to the
//   next animation frame (median over KEYS presses of Left and Right);
// - the wasm heap's top and memory size before and after 1,000 commands
//   (ФУНКЦИЯ and ПРОЦЕДУРА in turn): the top is where a block larger than
//   any free one is carved from, so it moves only if memory stays taken;
// - what runs in an idle second: timer, animation-frame and idle callbacks,
//   canvas drawings, and Chromium's script time.
//
// LAB6_WEB_SITE and LAB6_CHROMIUM as for the tests (browser.mjs).
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { site, start, waitForRow } from "./browser.mjs";

const loads = Number(process.argv[2] ?? 21);
const keyPresses = Number(process.argv[3] ?? 200);
const commands = 1000;

// Runs in the page before its own scripts: watches the canvas, the keys and
// the timers, and keeps the module's instance when it is made.
function watch() {
  const probe = {
    draws: 0,
    lastDraw: 0,
    firstFrame: null,
    firstRendered: null,
    keys: [],
    callbacks: { timeout: 0, interval: 0, animationFrame: 0, idle: 0 },
    instance: null,
  };
  window.lab6Probe = probe;
  // lab6's frames have yellow in them (the bar's highlight), the blank
  // display before them none.
  const yellow = new Uint32Array(new Uint8Array([0xff, 0xff, 0x55, 0xff]).buffer)[0];
  const draw = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = draw.apply(this, args);
    const now = performance.now();
    probe.draws += 1;
    probe.lastDraw = now;
    if (probe.firstFrame === null && new Uint32Array(args[0].data.buffer).includes(yellow)) {
      probe.firstFrame = now;
      requestAnimationFrame((t) => (probe.firstRendered = t));
    }
    return result;
  };
  const counted = (name, kind) => {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      const wrapped =
        typeof callback === "function"
          ? function (...args) {
              probe.callbacks[kind] += 1;
              return callback.apply(this, args);
            }
          : callback;
      return original.call(window, wrapped, ...rest);
    };
  };
  counted("setTimeout", "timeout");
  counted("setInterval", "interval");
  counted("requestAnimationFrame", "animationFrame");
  counted("requestIdleCallback", "idle");
  // A key: from its event's time to the last drawing before the browser's
  // next animation frame, and to that frame.
  window.addEventListener(
    "keydown",
    (event) => {
      const key = { event: event.timeStamp, drawsBefore: probe.draws, drawn: null, rendered: null };
      requestAnimationFrame((t) => {
        key.rendered = t;
        if (probe.draws > key.drawsBefore) key.drawn = probe.lastDraw;
        probe.keys.push(key);
      });
    },
    true,
  );
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async function (...args) {
    const result = await instantiate.apply(this, args);
    probe.instance = result.instance ?? result;
    return result;
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(2)} ms`;

async function openWatched(session, downloads) {
  const page = await session.browser.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  await page.setCacheEnabled(false);
  await page.setViewport({ width: 800, height: 520 });
  if (downloads) {
    page.on("response", async (response) => {
      if (response.request().method() === "GET" && response.url().startsWith(session.origin)) {
        downloads.set(response.url(), await response.buffer());
      }
    });
  }
  await page.evaluateOnNewDocument(watch);
  await page.goto(`${session.origin}/`);
  await waitForRow(page, 23, (row) => row.includes("ВЫХОД"));
  await page.waitForFunction(() => window.lab6Probe.firstRendered !== null);
  return page;
}

const session = await start();
try {
  // The download.
  const downloads = new Map();
  const first = await openWatched(session, downloads);
  await new Promise((done) => setTimeout(done, 200));
  let total = 0;
  let totalRaw = 0;
  console.log("download (as served; gzip -9 -n):");
  for (const [url, body] of [...downloads].sort()) {
    const packed = execFileSync("gzip", ["-9", "-n", "-c"], { input: body, maxBuffer: 1 << 26 }).length;
    total += packed;
    totalRaw += body.length;
    console.log(
      `  ${new URL(url).pathname.padEnd(14)} ${String(body.length).padStart(7)} ${String(packed).padStart(7)}`,
    );
  }
  console.log(`  ${"total".padEnd(14)} ${String(totalRaw).padStart(7)} ${String(total).padStart(7)} bytes`);
  // Every file of the site is what the page loads, and nothing else.
  const { readdir } = await import("node:fs/promises");
  const files = (await readdir(site)).sort();
  const served = [...downloads.keys()].map((url) => new URL(url).pathname.slice(1) || "index.html").sort();
  if (JSON.stringify(files) !== JSON.stringify(served)) {
    console.log(`  (the site holds ${files.join(", ")}; the page loaded ${served.join(", ")})`);
  }
  for (const name of files) {
    if (!served.includes(name)) console.log(`  ${name} not loaded: ${(await readFile(join(site, name))).length} bytes`);
  }
  await first.close();

  // Navigation start to the first frame.
  const frames = [];
  const rendered = [];
  for (let i = 0; i < loads; ++i) {
    const page = await openWatched(session);
    const probe = await page.evaluate(() => window.lab6Probe);
    frames.push(probe.firstFrame);
    rendered.push(probe.firstRendered);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  console.log(
    `first frame (navigation start = 0; median of ${loads} loads): drawn ${ms(median(frames))} ` +
      `(${ms(Math.min(...frames))} to ${ms(Math.max(...frames))}), next animation frame ${ms(median(rendered))}`,
  );

  // Key to frame, and the heap over 1,000 commands, in one run.
  const page = await openWatched(session);
  for (let i = 0; i < keyPresses; ++i) {
    await page.keyboard.press(i % 2 === 0 ? "ArrowRight" : "ArrowLeft");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  }
  const keys = await page.evaluate(() => window.lab6Probe.keys);
  assert.equal(keys.length, keyPresses, "every key event was seen");
  const undrawn = keys.filter((k) => k.drawn === null).length;
  assert.equal(undrawn, 0, "every move of the highlight was drawn before the next animation frame");
  const toDrawn = keys.map((k) => k.drawn - k.event);
  const toRendered = keys.map((k) => k.rendered - k.event);
  console.log(
    `key event to frame (median of ${keyPresses} presses of Right and Left): drawn ${ms(median(toDrawn))} ` +
      `(max ${ms(Math.max(...toDrawn))}), next animation frame ${ms(median(toRendered))}`,
  );

  // The heap: the top of the allocator's memory, found by taking and giving
  // back a block larger than any free one, and the memory's size.
  const lab6 = await readFile(join(site, "lab6.js"), "utf8");
  const exportOf = (name) =>
    lab6.match(new RegExp(`Module\\["${name}"\\]\\s*=\\s*Module\\["asm"\\]\\["(\\w+)"\\]`))?.[1];
  const mallocName = exportOf("_malloc");
  const freeName = exportOf("_free");
  assert.ok(mallocName && freeName, "lab6.js names the module's malloc and free");
  const heap = () =>
    page.evaluate(
      (mallocName, freeName) => {
        const exports = window.lab6Probe.instance.exports;
        const block = exports[mallocName](1 << 20);
        exports[freeName](block);
        const memory = Object.values(exports).find((e) => e instanceof WebAssembly.Memory);
        return { top: block, size: memory.buffer.byteLength };
      },
      mallocName,
      freeName,
    );
  // Left back to the first item, where both commands begin.
  await page.keyboard.press("ArrowLeft");
  const before = await heap();
  for (let i = 0; i < commands; ++i) {
    if (i % 2 === 0) {
      await page.keyboard.press("Enter");
      await waitForRow(page, 4, (row) => row.startsWith("Средние"));
    } else {
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("Enter");
      await waitForRow(page, 4, (row) => row.startsWith("Количество"));
    }
  }
  const after = await heap();
  assert.deepEqual(page.errors, []);
  console.log(
    `wasm heap over ${commands} commands: top ${before.top} -> ${after.top} (growth ${after.top - before.top} bytes), ` +
      `memory ${before.size} -> ${after.size} bytes`,
  );

  // An idle second, after a second's rest.
  await new Promise((done) => setTimeout(done, 1000));
  const metrics = async () => (await page.metrics()).ScriptDuration;
  const startCounts = await page.evaluate(() => ({ ...window.lab6Probe.callbacks, draws: window.lab6Probe.draws }));
  const startScript = await metrics();
  await new Promise((done) => setTimeout(done, 1000));
  const endScript = await metrics();
  const endCounts = await page.evaluate(() => ({ ...window.lab6Probe.callbacks, draws: window.lab6Probe.draws }));
  const idle = Object.fromEntries(Object.keys(endCounts).map((k) => [k, endCounts[k] - startCounts[k]]));
  console.log(
    `idle second: ${idle.timeout} timeouts, ${idle.interval} intervals, ${idle.animationFrame} animation frames, ` +
      `${idle.idle} idle callbacks, ${idle.draws} canvas drawings, script ${ms((endScript - startScript) * 1000)}` +
      ` (the blink's phase is ${ms((8 * 1000 * 900 * 449) / 28.322e6)})`,
  );
  await page.close();
} finally {
  await session.close();
}
