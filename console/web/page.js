// The page lab6 runs in: its display (the canvas and the screen's text), its
// keyboard (key events, the buttons), and how the run ended.
import createLab6 from "./lab6.js";
import { TextScreen, cellHeight, cellWidth } from "./screen.js";

const columns = 80;
const rows = 25;
const canvas = document.getElementById("screen");
const display = document.getElementById("display");
const textLayer = document.getElementById("text");
const status = document.getElementById("status");
const again = document.getElementById("again");
const breakButton = document.getElementById("break");
const keyButtons = [...document.querySelectorAll("[data-key]")];
const chosen = document.getElementById("chosen");

// The program's two files, as bytes; a file that does not come leaves the
// page saying so, with nothing to press.
let font;
let wasm;
try {
  [font, wasm] = await Promise.all(
    ["font.bin", "lab6.wasm"].map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`.trim());
      return new Uint8Array(await response.arrayBuffer());
    }),
  );
} catch (error) {
  for (const id of ["display", "keys", "controls", "again"]) document.getElementById(id).hidden = true;
  status.textContent = `Программа не загрузилась: ${error.message}.`;
  throw error;
}

const screen = new TextScreen(canvas, font, columns, rows);

// Where the module's code section begins in lab6.wasm: the code addresses
// the browser gives are offsets into the file, the debugging information's
// offsets into that section. The file: a magic number and a version, then
// sections of an id byte and a size (LEB128); the code's id is 10.
function codeSectionStart(bytes) {
  let at = 8;
  const number = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if ((byte & 0x80) === 0) return value;
    }
  };
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = number();
    if (id === 10) return at;
    at += size;
  }
  return 0;
}
const codeStart = codeSectionStart(wasm);

// The screen's text, a row to a text node, over the picture: it can be
// selected and copied, and screen readers read the rows that change.
const rowText = Array.from({ length: rows }, (_, y) => {
  const node = document.createTextNode(" ".repeat(columns));
  textLayer.append(node);
  if (y + 1 < rows) textLayer.append("\n");
  return node;
});
const decoder = new TextDecoder();

// The scale: the largest whole number of device pixels to a pixel that fits
// the room, so that every pixel is a square of them. Where that would leave
// more than a quarter of the room unused on a dense screen (two device
// pixels or more to a CSS pixel: a phone's), or where not even one fits, the
// screen fills the room instead, each pixel drawn as the device pixels
// nearest it (pixelated): a stroke is then a device pixel wider here and
// there, which a dense screen is too fine to show. The room is the window
// less the screen's edge and the lines and buttons around it.
const page = document.getElementById("page");

function fit() {
  const ratio = window.devicePixelRatio || 1;
  const viewport = document.documentElement;
  // The edge: a line of whole device pixels, about a CSS pixel wide.
  const line = Math.max(1, Math.round(ratio)) / ratio;
  display.style.borderWidth = `${line}px`;
  const edge = 2 * line;
  const around = page.getBoundingClientRect().height - display.getBoundingClientRect().height;
  const room = Math.min(
    ((viewport.clientWidth - edge) * ratio) / canvas.width,
    ((viewport.clientHeight - around - edge) * ratio) / canvas.height,
  );
  const whole = Math.floor(room);
  const scale = whole >= 1 && (ratio < 2 || whole >= room * 0.75) ? whole : Math.max(room, 1 / canvas.width);
  // In device pixels, whole ones.
  const width = Math.floor(canvas.width * scale);
  const height = Math.floor(canvas.height * scale);
  canvas.style.width = `${width / ratio}px`;
  canvas.style.height = `${height / ratio}px`;
  // The text's cells as wide and high as the picture's.
  const advance = measureAdvance();
  textLayer.style.fontSize = `${(16 * cellWidth) / advance}px`;
  textLayer.style.lineHeight = `${cellHeight}px`;
  textLayer.style.transform = `scale(${width / ratio / canvas.width}, ${height / ratio / canvas.height})`;
  watchRatio(ratio);
}

// A new fit when the pixel ratio changes (a window moved to another
// monitor, a zoom), which need not resize the window.
let ratioQuery = null;
let watchedRatio = 0;
function watchRatio(ratio) {
  if (ratio === watchedRatio) return;
  ratioQuery?.removeEventListener("change", fit);
  ratioQuery = window.matchMedia(`(resolution: ${ratio}dppx)`);
  ratioQuery.addEventListener("change", fit);
  watchedRatio = ratio;
}

function measureAdvance() {
  const probe = document.createElement("canvas").getContext("2d");
  probe.font = `16px ${getComputedStyle(textLayer).fontFamily}`;
  return probe.measureText("M".repeat(10)).width / 10;
}

window.addEventListener("resize", fit);
// And when the lines around the screen change their size (a font loaded,
// buttons shown on a touch screen).
const around = new ResizeObserver(() => fit());
for (const id of ["keys", "controls", "end"]) around.observe(document.getElementById(id));
fit();

let bell = null;
function ring(times) {
  try {
    bell ??= new AudioContext();
    for (let i = 0; i < times; ++i) {
      const tone = bell.createOscillator();
      tone.frequency.value = 800;
      tone.connect(bell.destination);
      const start = bell.currentTime + i * 0.25;
      tone.start(start);
      tone.stop(start + 0.2);
    }
  } catch {
    // No sound on this machine: the bell stays silent.
  }
}

// One run of the program: a fresh module on the blank display.
let run = null;

class Run {
  constructor() {
    this.module = null;
    this.codeStart = codeStart;
    this.wake = null;
    this.ended = false;
  }

  // The host's imports (console/web/library.js).
  present(cells, firstRow, lastRow, cursorX, cursorY, text, bells) {
    try {
      screen.show(cells, firstRow, lastRow, cursorX, cursorY);
      let start = 0;
      for (let y = firstRow; y <= lastRow; ++y) {
        const end = text.indexOf(10, start);
        const line = decoder.decode(text.subarray(start, end));
        if (rowText[y].nodeValue !== line) rowText[y].nodeValue = line;
        start = end + 1;
      }
      for (let y = firstRow; y <= lastRow; ++y) tellHighlight(cells, y);
      if (bells > 0) ring(bells);
      return 0;
    } catch (error) {
      console.error("lab6: the frame could not be drawn:", error);
      return 1;
    }
  }

  waitForInput(wake) {
    this.wake = wake;
  }

  end(exitStatus, report) {
    this.ended = true;
    status.textContent = report
      ? `Программа завершилась с ошибкой: ${report.trim()} (код ${exitStatus})`
      : `Программа завершилась, код ${exitStatus}.`;
    running(false);
  }

  wakeUp() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  }

  // A key event through the program's key table; true when it was a PC key.
  key(code, key, modifiers, location) {
    if (this.ended || !this.module) return false;
    const m = this.module;
    const length = (text, at) => encoder.encodeInto(text, m.HEAPU8.subarray(at, at + 64)).written;
    const taken = m._lab6_key_event(
      length(code, m._lab6_event_code()),
      length(key, m._lab6_event_key()),
      modifiers,
      location,
    );
    if (taken) this.wakeUp();
    return taken !== 0;
  }

  ctrlBreak() {
    if (this.ended || !this.module) return;
    this.module._lab6_break();
    this.wakeUp();
  }
}

const encoder = new TextEncoder();

// What a screen reader is told besides the screen's text: which text a row
// highlights, when that changes. Colours alone change when the menu's
// highlight moves, and the text read from the screen stays the same.
//
// A row's highlighted text is the one run of its text in an attribute that
// no other run of the row has (a run: characters with at most one blank
// between them, in one attribute), on a row with three runs or more: the
// chosen item of a menu bar. Each is said once, politely, in a region of
// its own.
const highlighted = new Array(rows).fill(null);

function highlightOf(cells, y) {
  const runs = [];
  let run = null;
  for (let x = 0; x < columns; ++x) {
    const character = cells[(y * columns + x) * 2];
    const attribute = cells[(y * columns + x) * 2 + 1];
    if (character === 0x20 || character === 0 || character === 0xff) continue;
    if (run && run.attribute === attribute && x - run.end <= 1) {
      run.end = x + 1;
    } else {
      run = { start: x, end: x + 1, attribute };
      runs.push(run);
    }
  }
  if (runs.length < 3) return null;
  const alone = runs.filter((one) => runs.every((other) => other === one || other.attribute !== one.attribute));
  return alone.length === 1 ? alone[0] : null;
}

function tellHighlight(cells, y) {
  const run = highlightOf(cells, y);
  if (!run) return;
  const text = rowText[y].nodeValue.slice(run.start, run.end);
  const was = highlighted[y];
  if (was && was.start === run.start && was.text === text) return;
  highlighted[y] = { start: run.start, text };
  chosen.textContent = `Выбрано: ${text}`;
}

// The buttons while the program runs, and after it has ended.
function running(on) {
  breakButton.disabled = !on;
  for (const button of keyButtons) button.disabled = !on;
  again.classList.toggle("offered", !on);
}

async function start() {
  status.textContent = "";
  running(true);
  // The keys are the program's now: no button keeps the focus.
  if (document.activeElement instanceof HTMLButtonElement) document.activeElement.blur();
  screen.blank();
  for (const node of rowText) node.nodeValue = " ".repeat(columns);
  highlighted.fill(null);
  chosen.textContent = "";
  screen.startBlinking();
  run = new Run();
  run.module = await createLab6({ page: run, wasmBinary: wasm });
}

// The modifier bits as the program's PC key tables number them (Shift 1,
// Alt 2, Ctrl 4; 8 is their Meta), and AltGr beside them.
const modifiersOf = (event) =>
  (event.shiftKey ? 1 : 0) |
  (event.altKey ? 2 : 0) |
  (event.ctrlKey ? 4 : 0) |
  (event.getModifierState?.("AltGraph") ? 16 : 0);

// While the program runs, every key it has a code for is its own, wherever
// the focus is: Enter or Space on a focused button goes to the program, not
// to the button. After the end the keys are the page's again (Tab to «Запустить
// снова», Enter on it).
document.addEventListener("keydown", (event) => {
  if (event.isComposing || !run) return;
  if (run.key(event.code, event.key, modifiersOf(event), event.location)) event.preventDefault();
});

// The buttons act without keeping the keyboard's focus, nor leaving it on
// another button.
for (const button of document.querySelectorAll("button")) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", () => {
    if (document.activeElement instanceof HTMLButtonElement) document.activeElement.blur();
  });
}
breakButton.addEventListener("click", () => run?.ctrlBreak());
for (const button of keyButtons) {
  button.addEventListener("click", () => run?.key(button.dataset.key, button.dataset.key, 0, 0));
}
again.addEventListener("click", () => start());

// No blinking where nobody can see it.
document.addEventListener("visibilitychange", () => {
  if (document.hidden) screen.stopBlinking();
  else screen.startBlinking();
});

start();
