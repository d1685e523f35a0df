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

const [font, wasm] = await Promise.all(
  ["font.bin", "lab6.wasm"].map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }),
);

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

// Integer scaling: the largest whole number of device pixels per pixel of
// the screen that fits the window, below it the controls.
function fit() {
  const ratio = window.devicePixelRatio || 1;
  const controls = document.getElementById("controls").offsetHeight + 24;
  const room = Math.min(
    (window.innerWidth * ratio) / canvas.width,
    ((window.innerHeight - controls) * ratio) / canvas.height,
  );
  // Smaller than the screen itself (a phone): as large as fits.
  const scale = room >= 1 ? Math.floor(room) / ratio : room / ratio;
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
  display.style.width = canvas.style.width;
  // The text's cells as wide and high as the picture's.
  const advance = measureAdvance();
  textLayer.style.fontSize = `${(16 * cellWidth) / advance}px`;
  textLayer.style.lineHeight = `${cellHeight}px`;
  textLayer.style.transform = `scale(${scale})`;
}

function measureAdvance() {
  const probe = document.createElement("canvas").getContext("2d");
  probe.font = `16px ${getComputedStyle(textLayer).fontFamily}`;
  return probe.measureText("M".repeat(10)).width / 10;
}

window.addEventListener("resize", fit);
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
    again.hidden = false;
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

async function start() {
  status.textContent = "";
  again.hidden = true;
  screen.blank();
  for (const node of rowText) node.nodeValue = " ".repeat(columns);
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

document.addEventListener("keydown", (event) => {
  // A button that has the keyboard's focus keeps its own Enter and space.
  if (event.target instanceof HTMLButtonElement && (event.key === "Enter" || event.key === " ")) return;
  if (event.isComposing || !run) return;
  if (run.key(event.code, event.key, modifiersOf(event), event.location)) event.preventDefault();
});

// The buttons act without taking the keyboard's focus from the page.
for (const button of document.querySelectorAll("#controls button")) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
}
document.getElementById("break").addEventListener("click", () => run?.ctrlBreak());
for (const button of document.querySelectorAll("[data-key]")) {
  button.addEventListener("click", () => run?.key(button.dataset.key, button.dataset.key, 0, 0));
}
again.addEventListener("click", () => start());

// No blinking where nobody can see it.
document.addEventListener("visibilitychange", () => {
  if (document.hidden) screen.stopBlinking();
  else screen.startBlinking();
});

start();
