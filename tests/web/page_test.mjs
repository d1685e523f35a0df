// lab6 in its web page, in headless Chromium: the title, the menu and its
// moves, the two commands, and each way the program ends (ВЫХОД, Ctrl+Break
// by key and by button, a run-time error), then a run again.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  failDrawing,
  failingDraws,
  openLab6,
  openProbe,
  screenRows,
  shown,
  start,
  status,
  waitForRow,
  waitForStatus,
} from "./browser.mjs";
import { highlighted } from "./menu.mjs";
import { canvasColours, columns, cursorOn } from "./pixels.mjs";

const title = "Лабораторная работа - 6, вариант - 13.";
const bar = " ".repeat(26) + "ФУНКЦИЯ   ПРОЦЕДУРА   ВЫХОД" + " ".repeat(27);
let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

const pad = (text) => text.padEnd(columns, " ");

// Presses a key, or modifiers held down around one: "Alt+Shift+KeyM".
async function press(page, keys) {
  const modifiers = keys.split("+");
  const key = modifiers.pop();
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
}

test("the page starts with the title in the top-left corner and the menu on row 24", async () => {
  const page = await openLab6(session);
  const rows = await screenRows(page);
  assert.equal(rows.length, 25);
  assert.equal(rows[0], pad(title));
  for (const y of [1, 2, 3, 4, 5, 6, 22, 24]) assert.equal(rows[y], " ".repeat(columns), `row ${y + 1}`);
  assert.equal(rows[23], bar);
  assert.equal(await highlighted(page), 1);
  // The page's title is the program's.
  assert.equal(await page.title(), title);
  assert.equal(await status(page), "");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Left and Right move the highlight one item at a time, with no wrap-around; M and K typed do the same", async () => {
  const page = await openLab6(session);
  const moves = [
    ["ArrowRight", 2],
    ["ArrowRight", 3],
    ["ArrowRight", 3],
    ["ArrowLeft", 2],
    ["ArrowLeft", 1],
    ["ArrowLeft", 1],
    ["Shift+KeyM", 2],
    ["Shift+KeyK", 1],
    // The keypad with Num Lock off.
    ["Numpad6", 2],
    ["Numpad4", 1],
    // Keys the menu ignores.
    ["ArrowUp", 1],
    ["KeyM", 1],
    ["Escape", 1],
  ];
  for (const [key, item] of moves) {
    await press(page, key);
    assert.equal(await highlighted(page), item, `after ${key}`);
  }
  assert.equal((await screenRows(page))[23], bar);
  await page.close();
});

// Alt with a key gives the PC's Alt code for that key: 0, then a scan code
// that is neither Left's nor Right's, and the menu ignores it. Read with
// Shift alone, with nothing, or as Ctrl, the same keys would move the
// highlight or choose an item (Shift+M is Right, Shift+K Left, Enter and
// Ctrl+M choose), so each must leave the screen as it was. The page keeps
// each from the browser, as every key the program takes (Alt+Left would
// otherwise go back in its history).
test("Alt with M, K, the arrows or Enter gives the menu codes it ignores", async () => {
  const page = await openLab6(session);
  await page.evaluate(() => {
    window.keptFromTheBrowser = [];
    window.addEventListener("keydown", (event) => {
      if (event.key !== "Alt" && event.key !== "Shift") window.keptFromTheBrowser.push(event.defaultPrevented);
    });
  });
  const steps = [
    ["Alt+Shift+KeyM", 1],
    ["Alt+ArrowRight", 1],
    ["ArrowRight", 2],
    ["Alt+Shift+KeyK", 2],
    ["Alt+ArrowLeft", 2],
    ["Alt+Shift+KeyM", 2],
    ["Alt+Enter", 2],
    ["ArrowRight", 3],
  ];
  for (const [keys, item] of steps) {
    const before = await screenRows(page);
    await press(page, keys);
    assert.deepEqual(await page.evaluate(() => window.keptFromTheBrowser.splice(0)), [true], `${keys} taken`);
    assert.equal(await highlighted(page), item, `after ${keys}`);
    if (keys.startsWith("Alt+")) assert.deepEqual(await screenRows(page), before, `the screen after ${keys}`);
  }
  assert.equal(await status(page), "");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("ПРОЦЕДУРА shows the zero counts of one run's five uses, each rewriting rows 5 to 7", async () => {
  const page = await openLab6(session);
  const counts = [
    [20, 4],
    [16, 8],
    [9, 11],
    [14, 3],
    [6, 9],
  ];
  for (const [a, b] of counts) {
    await press(page, "ArrowRight");
    await press(page, "Enter");
    const rows = await waitForRow(page, 4, (row) => row.includes(`А: ${String(a).padStart(3)}`));
    assert.equal(rows[4], pad(`Количество нулей в матрице А: ${String(a).padStart(3)}`));
    assert.equal(rows[5], pad(`Количество нулей в матрице Б: ${String(b).padStart(3)}`));
    assert.equal(rows[6], " ".repeat(columns));
    assert.equal(rows[23], bar);
    // The menu opens again on its first item.
    assert.equal(await highlighted(page), 1);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("ФУНКЦИЯ shows the statistics line, wrapped at the results window's column 75", async () => {
  const page = await openLab6(session);
  await press(page, "Enter");
  const rows = await waitForRow(page, 4, (row) => row.startsWith("Средние"));
  assert.equal(rows[4], pad("Средние значения массивов X и Y и их отклонения равны: 0.000; 0.000; 0.000;"));
  assert.equal(rows[5], pad(" 0.000"));
  assert.equal(rows[6], " ".repeat(columns));
  assert.equal(await highlighted(page), 1);
  await page.close();
});

test("Ctrl+M is Enter's key code 13: it chooses the item highlighted", async () => {
  const page = await openLab6(session);
  await page.keyboard.down("Control");
  await press(page, "KeyM");
  await page.keyboard.up("Control");
  const rows = await waitForRow(page, 4, (row) => row.startsWith("Средние"));
  assert.equal(rows[4], pad("Средние значения массивов X и Y и их отклонения равны: 0.000; 0.000; 0.000;"));
  await page.close();
});

test("ВЫХОД blanks the menu bar and ends with status 0; the page offers a run again on a blank display", async () => {
  const page = await openLab6(session);
  await press(page, "ArrowRight");
  await press(page, "Enter");
  await waitForRow(page, 4, (row) => row.includes("А:  20"));
  await press(page, "ArrowRight");
  await press(page, "ArrowRight");
  await press(page, "Enter");
  assert.match(await waitForStatus(page), /код 0\.$/);
  const rows = await screenRows(page);
  assert.equal(rows[0], pad(title));
  assert.equal(rows[4], pad("Количество нулей в матрице А:  20"));
  assert.equal(rows[23], " ".repeat(columns));
  // Keys do nothing once the program has ended.
  await press(page, "Enter");
  assert.equal((await screenRows(page))[23], " ".repeat(columns));
  assert.equal(await shown(page, "#again"), true);

  // Run again: a fresh module, whose generator starts over, on a blank
  // display.
  await page.click("#again");
  await waitForRow(page, 23, (row) => row === bar);
  assert.equal((await screenRows(page))[4], " ".repeat(columns));
  assert.equal(await status(page), "");
  await press(page, "ArrowRight");
  await press(page, "Enter");
  await waitForRow(page, 4, (row) => row.includes("А:  20"));
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Ctrl-Break in the menu: "^C" after the last label drawn, whose line feed
// scrolls the one-row menu window and so blanks the bar; status 255.
async function expectBreak(page) {
  assert.match(await waitForStatus(page), /код 255\.$/);
  const rows = await screenRows(page);
  assert.equal(rows[0], pad(title));
  assert.equal(rows[23], " ".repeat(columns));
  // The cursor is left at the start of the blank bar, column 25.
  const image = await canvasColours(page);
  let seen = false;
  for (let i = 0; i < 4 && !seen; ++i) {
    seen = cursorOn(await canvasColours(page), 24, 23, 14);
    if (!seen) await new Promise((done) => setTimeout(done, 60));
  }
  assert.ok(seen, "the cursor blinks at the bar's left edge, in yellow");
  assert.ok(image.width > 0);
}

test("Ctrl+Break (Ctrl+Pause) ends the program with ^C and status 255", async () => {
  const page = await openLab6(session);
  await page.keyboard.down("Control");
  await press(page, "Pause");
  await page.keyboard.up("Control");
  await expectBreak(page);
  await page.close();
});

test("the Cancel key a browser reports for Ctrl+Break ends the program too", async () => {
  const page = await openLab6(session);
  await press(page, "ArrowRight");
  await press(page, "Cancel");
  await expectBreak(page);
  await page.close();
});

test("the page's Ctrl+Break button ends the program with ^C and status 255; Ctrl+C is only a key", async () => {
  const page = await openLab6(session);
  await page.keyboard.down("Control");
  await press(page, "KeyC");
  await page.keyboard.up("Control");
  assert.equal(await status(page), "");
  assert.equal(await highlighted(page), 1);
  await page.click("#break");
  await expectBreak(page);
  await page.close();
});

test("the phone's buttons are the menu's keys", async () => {
  const page = await openLab6(session);
  // The buttons show on touch screens only; clicked here all the same.
  const click = (key) => page.$eval(`[data-key="${key}"]`, (button) => button.click());
  await click("ArrowRight");
  assert.equal(await highlighted(page), 2);
  await click("ArrowRight");
  await click("ArrowLeft");
  await click("Enter");
  await waitForRow(page, 4, (row) => row.includes("А:  20"));
  await page.close();
});

// For `openProbe`'s `before`: the page's tones, each as the time it starts.
function recordTones() {
  window.tones = [];
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const tone = create.call(this);
    const start = tone.start.bind(tone);
    tone.start = (when) => {
      window.tones.push(when);
      start(when);
    };
    return tone;
  };
}

test("each bell a program rings is a tone of the page's, the tones one after the other", async () => {
  // lab6 never rings the bell: a program of the tests' own rings it three
  // times in one statement.
  const page = await openProbe(session, "bell_probe", { before: recordTones });
  await waitForRow(page, 0, (row) => row.startsWith("three bells"));
  const tones = await page.evaluate(() => window.tones);
  assert.equal(tones.length, 3, `tones: ${JSON.stringify(tones)}`);
  for (let i = 1; i < tones.length; ++i) assert.ok(tones[i] > tones[i - 1], `tones: ${JSON.stringify(tones)}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a frame the page cannot draw ends the program with the run-time error report and its status", async () => {
  const page = await openLab6(session, { before: failingDraws });
  const text = await failDrawing(page);
  assert.match(text, /Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\. \(код 5\)$/);
  await page.close();
});
