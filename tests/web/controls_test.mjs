// The page's lines and buttons around the screen: the keys always reach the
// program while it runs, whichever button has the focus; the line naming
// the keys; the buttons at the end, with nothing moving.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { failDrawing, failingDraws, openLab6, shown, start, status, waitForRow, waitForStatus } from "./browser.mjs";
import { highlighted, waitForHighlight } from "./menu.mjs";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

const counts = (row) => row.startsWith("Количество нулей в матрице А:  20");
const blank = " ".repeat(80);
// A touch screen shows the menu's keys as buttons too.
const touch = { width: 800, height: 600, hasTouch: true };
const buttons = ['[data-key="ArrowLeft"]', '[data-key="ArrowRight"]', '[data-key="Enter"]', "#break"];

const focusedButton = (page) =>
  page.evaluate(() =>
    document.activeElement instanceof HTMLButtonElement ? document.activeElement.textContent : null,
  );
const settle = () => new Promise((done) => setTimeout(done, 250));

test("after ВЫХОД, Tab, then a run again with the mouse: Right and Enter run ПРОЦЕДУРА", async () => {
  const page = await openLab6(session);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  assert.match(await waitForStatus(page), /код 0\.$/);
  // After the end the keys are the page's: Tab puts the focus on a button.
  await page.keyboard.press("Tab");
  assert.notEqual(await focusedButton(page), null, "Tab focuses a button after the end");
  await page.click("#again");
  await waitForRow(page, 23, (row) => row.includes("ВЫХОД"));
  assert.equal(await focusedButton(page), null, "no button keeps the focus in the new run");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  await waitForRow(page, 4, counts);
  assert.equal(await status(page), "");
  assert.deepEqual(page.errors, []);
  await page.close();
});

// With the highlight on ПРОЦЕДУРА, a focused button and a key: Enter is the
// program's (ПРОЦЕДУРА runs, once, and the menu opens on ФУНКЦИЯ), Space is
// the program's too (the menu ignores it). Had the button taken the key, ←
// or → would have moved the highlight, Enter run the item a second time and
// Ctrl+Break ended the program.
for (const selector of buttons) {
  for (const key of ["Enter", "Space"]) {
    test(`${key} on the focused button ${selector} is the program's key`, async () => {
      const page = await openLab6(session, { viewport: touch });
      assert.equal(await shown(page, selector), true);
      await page.keyboard.press("ArrowRight");
      assert.equal(await waitForHighlight(page, 2), 2);
      await page.focus(selector);
      await page.keyboard.press(key);
      if (key === "Enter") await waitForRow(page, 4, counts);
      await settle();
      const rows = await page.$eval("#text", (text) => text.textContent.split("\n"));
      assert.equal(await status(page), "", "the program runs on");
      if (key === "Enter") {
        assert.ok(counts(rows[4]), `ПРОЦЕДУРА's counts, once: ${rows[4]}`);
        assert.equal(await highlighted(page), 1);
      } else {
        assert.equal(rows[4], blank, "nothing ran");
        assert.equal(await highlighted(page), 2);
        await page.keyboard.press("ArrowRight");
        assert.equal(await waitForHighlight(page, 3), 3);
      }
      await page.close();
    });
  }
}

test("a button clicked or tapped leaves the keys with the program", async () => {
  const page = await openLab6(session, { viewport: touch });
  await page.focus("#break");
  await page.tap('[data-key="ArrowRight"]');
  assert.equal(await waitForHighlight(page, 2), 2);
  assert.equal(await focusedButton(page), null);
  await page.click('[data-key="ArrowLeft"]');
  assert.equal(await waitForHighlight(page, 1), 1);
  assert.equal(await focusedButton(page), null);
  // Enter from the keyboard: ФУНКЦИЯ, as the highlight says.
  await page.keyboard.press("Enter");
  await waitForRow(page, 4, (row) => row.startsWith("Средние"));
  await page.close();
});

test("a line beside the screen names the keys and the button for a keyboard without Break", async () => {
  const page = await openLab6(session);
  assert.equal(await shown(page, "#keys"), true);
  const { text, keys, screen } = await page.evaluate(() => {
    const box = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const keys = document.getElementById("keys");
    return {
      text: keys.textContent.replace(/\s+/g, " "),
      keys: box(keys),
      screen: box(document.getElementById("display")),
    };
  });
  for (const word of ["←", "→", "Enter", "Ctrl+Break", "кнопка"])
    assert.ok(text.includes(word), `${word} in «${text}»`);
  assert.ok(
    keys.top >= screen.bottom || keys.bottom <= screen.top,
    `the line is above or below the screen: ${JSON.stringify({ keys, screen })}`,
  );
  await page.close();
});

// Where the page's parts are, to see that nothing moves; of the status line
// (as wide as its text), where it is and how high.
const places = (page) =>
  page.evaluate(() => {
    const parts = ["#display", "#keys", "#controls", "#end", ...document.querySelectorAll("button")].map((part) => {
      const element = typeof part === "string" ? document.querySelector(part) : part;
      const { left, top, width, height } = element.getBoundingClientRect();
      return { part: typeof part === "string" ? part : element.textContent, left, top, width, height };
    });
    const { top, height } = document.getElementById("status").getBoundingClientRect();
    return [...parts, { part: "#status", top, height }];
  });
const state = (page) =>
  page.evaluate(() => ({
    break: document.getElementById("break").disabled,
    keys: [...document.querySelectorAll("[data-key]")].map((button) => button.disabled),
    again: document.getElementById("again").checkVisibility({ visibilityProperty: true }),
    againEnabled: !document.getElementById("again").disabled,
  }));
const running = { break: false, keys: [false, false, false], again: false, againEnabled: true };
const ended = { break: true, keys: [true, true, true], again: true, againEnabled: true };

const ends = [
  {
    name: "ВЫХОД",
    end: async (page) => {
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("Enter");
      return waitForStatus(page);
    },
    said: /код 0\.$/,
  },
  {
    name: "Ctrl+Break",
    end: async (page) => {
      await page.keyboard.down("Control");
      await page.keyboard.press("Pause");
      await page.keyboard.up("Control");
      return waitForStatus(page);
    },
    said: /код 255\.$/,
  },
  {
    name: "the Ctrl+Break button",
    end: async (page) => {
      await page.click("#break");
      return waitForStatus(page);
    },
    said: /код 255\.$/,
  },
  { name: "a run-time error", before: failingDraws, end: failDrawing, said: /Runtime error 005 .*\(код 5\)$/ },
];
const screens = [
  { name: "a desktop", viewport: { width: 800, height: 600, hasTouch: true } },
  { name: "a phone", viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];

for (const { name, before: setUp, end, said } of ends) {
  for (const screen of screens) {
    test(`after ${name}, on ${screen.name}: Ctrl+Break and the keys disabled, «Запустить снова» offered, nothing moved`, async () => {
      const page = await openLab6(session, { viewport: screen.viewport, before: setUp });
      assert.deepEqual(await state(page), running);
      const before = await places(page);
      assert.match(await end(page), said);
      assert.deepEqual(await state(page), ended);
      assert.deepEqual(await places(page), before);
      // Run again: the buttons as they were, in the same places.
      await page.click("#again");
      await page.waitForFunction(() => document.getElementById("status").textContent === "");
      await waitForRow(page, 23, (row) => row.includes("ВЫХОД"));
      assert.deepEqual(await state(page), running);
      assert.deepEqual(await places(page), before);
      await page.close();
    });
  }
}
