// What a screen reader is given: the screen's text, and, when the menu's
// highlight moves (only colours change then), a polite region of its own
// saying which item is chosen, once for each move.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openLab6, start, waitForRow } from "./browser.mjs";
import { waitForHighlight } from "./menu.mjs";

let session;
before(async () => {
  session = await start();
});
after(async () => {
  await session?.close();
});

const region = "#chosen";
const said = (page) => page.$eval(region, (element) => element.textContent);

// Counts the changes to the region and to the screen's text from now on.
const watchChanges = (page) =>
  page.evaluate((region) => {
    window.changes = { region: 0, screen: 0 };
    const count = (name) => (records) => (window.changes[name] += records.length);
    const options = { childList: true, characterData: true, subtree: true };
    new MutationObserver(count("region")).observe(document.querySelector(region), options);
    new MutationObserver(count("screen")).observe(document.getElementById("text"), options);
  }, region);
const changes = (page) =>
  page.evaluate(() => {
    const seen = window.changes;
    window.changes = { region: 0, screen: 0 };
    return seen;
  });
const settle = () => new Promise((done) => setTimeout(done, 200));

test("the chosen item is said politely, apart from the screen's text, and a screen reader is given it", async () => {
  const page = await openLab6(session);
  const attributes = await page.$eval(region, (element) => ({
    live: element.getAttribute("aria-live"),
    atomic: element.getAttribute("aria-atomic"),
    inScreen: document.getElementById("display").contains(element),
  }));
  assert.deepEqual(attributes, { live: "polite", atomic: "true", inScreen: false });
  assert.equal(await said(page), "Выбрано: ФУНКЦИЯ");
  // In the accessibility tree, where screen readers look.
  const names = [];
  const walk = (node) => {
    if (node.name) names.push(node.name);
    for (const child of node.children ?? []) walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  assert.ok(names.includes("Выбрано: ФУНКЦИЯ"), `the region is in the accessibility tree: ${names.join(" | ")}`);
  await page.close();
});

test("each move of the highlight is said once; a key that moves nothing says nothing", async () => {
  const page = await openLab6(session);
  await watchChanges(page);
  const moves = [
    ["ArrowRight", 2, "Выбрано: ПРОЦЕДУРА"],
    ["ArrowRight", 3, "Выбрано: ВЫХОД"],
    ["ArrowRight", 3, null],
    ["ArrowLeft", 2, "Выбрано: ПРОЦЕДУРА"],
    ["ArrowLeft", 1, "Выбрано: ФУНКЦИЯ"],
    ["ArrowLeft", 1, null],
  ];
  let last = await said(page);
  for (const [key, item, text] of moves) {
    await page.keyboard.press(key);
    assert.equal(await waitForHighlight(page, item), item, `after ${key}`);
    await settle();
    const seen = await changes(page);
    assert.equal(await said(page), text ?? last, `after ${key}`);
    assert.deepEqual(
      seen,
      { region: text ? 1 : 0, screen: 0 },
      `after ${key}: the region once, the screen's text not at all`,
    );
    last = text ?? last;
  }
  await page.close();
});

test("after a command the menu opens on ФУНКЦИЯ, which is said when the highlight was elsewhere", async () => {
  const page = await openLab6(session);
  await page.keyboard.press("ArrowRight");
  assert.equal(await waitForHighlight(page, 2), 2);
  await settle();
  await watchChanges(page);
  await page.keyboard.press("Enter");
  await waitForRow(page, 4, (row) => row.includes("А:  20"));
  assert.equal(await waitForHighlight(page, 1), 1);
  await settle();
  assert.equal(await said(page), "Выбрано: ФУНКЦИЯ");
  assert.equal((await changes(page)).region, 1);
  // ФУНКЦИЯ from ФУНКЦИЯ: the highlight stays, and nothing more is said.
  await page.keyboard.press("Enter");
  await waitForRow(page, 4, (row) => row.startsWith("Средние"));
  await settle();
  assert.equal((await changes(page)).region, 0);
  await page.close();
});
