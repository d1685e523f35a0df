// xterm.js for the end-to-end replay: one process for the whole replay, any
// number of terminals, driven over standard input and output.
//
// Requests, each a line of ASCII words, some followed by raw bytes:
//   open ID COLUMNS ROWS
//   feed ID LENGTH        then LENGTH bytes for the terminal to parse
//   resize ID COLUMNS ROWS
//   screen ID             answered with the screen after everything fed before
//   close ID
//   version               answered with: version XTERM_VERSION NODE_VERSION
// The answer to `screen`:
//   screen ID COLUMNS ROWS CURSOR_COLUMN CURSOR_ROW LENGTH   then LENGTH bytes:
// the cells (see describe; US = 0x1f, RS = 0x1e), a colour as "d" (the
// terminal's default), "pN" (palette index N) or "rR,G,B". The cursor is
// 1-based. An error ends the
// process with a message on standard error.
'use strict';

const { Terminal } = require('@xterm/headless');

const terminals = new Map();
let pending = Buffer.alloc(0);
// Requests are carried out at once, in order; the answers to all that came
// in one piece go out in one write.
let answers = [];

function fail(message) {
  process.stderr.write(`screen_server: ${message}\n`);
  process.exit(1);
}

function terminal(id) {
  const found = terminals.get(id);
  if (!found) fail(`no terminal ${id}`);
  return found;
}

function colour(isDefault, isPalette, isRgb, value) {
  if (isDefault) return 'd';
  if (isPalette) return `p${value}`;
  if (isRgb) return `r${(value >> 16) & 255},${(value >> 8) & 255},${value & 255}`;
  return '?';
}

// The screen as runs of cells that look alike, row by row: each run
// FOREGROUND US BACKGROUND US BLINK US COUNT US TEXT RS, TEXT being the
// COUNT cells' characters one after the other (a cell of several code points,
// or of none, the second half of a wide one, is a run of its own).
function describe(id, term) {
  const buffer = term.buffer.active;
  const parts = [];
  const cell = buffer.getNullCell();
  // The run so far: its look, as numbers, and its characters.
  let runFg = -1;
  let runBg = -1;
  let runBlink = -1;
  let head = '';
  let text = '';
  let count = 0;
  const flush = () => {
    if (count > 0) parts.push(`${head}\x1f${count}\x1f${text}\x1e`);
    count = 0;
    text = '';
    runFg = -1;
  };
  for (let y = 0; y < term.rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    for (let x = 0; x < term.cols; ++x) {
      const have = line !== undefined && line.getCell(x, cell) !== undefined;
      let chars = ' ';
      let fg = 0;
      let bg = 0;
      let blink = 0;
      if (have) {
        chars = cell.getChars();
        if (chars === '' && cell.getWidth() !== 0) chars = ' ';
        fg = cell.getFgColorMode() * 0x2000000 + cell.getFgColor();
        bg = cell.getBgColorMode() * 0x2000000 + cell.getBgColor();
        blink = cell.isBlink() ? 1 : 0;
      }
      const single = chars.length === 1 || (chars.length === 2 && chars.codePointAt(0) > 0xffff);
      if (!single || fg !== runFg || bg !== runBg || blink !== runBlink) {
        flush();
        head = have
          ? `${colour(cell.isFgDefault(), cell.isFgPalette(), cell.isFgRGB(), cell.getFgColor())}\x1f` +
            `${colour(cell.isBgDefault(), cell.isBgPalette(), cell.isBgRGB(), cell.getBgColor())}\x1f${blink}`
          : 'd\x1fd\x1f0';
        runFg = single ? fg : -1;
        runBg = bg;
        runBlink = blink;
      }
      text += chars;
      ++count;
      if (!single) flush();
    }
  }
  flush();
  const payload = Buffer.from(parts.join(''), 'utf8');
  const header = `screen ${id} ${term.cols} ${term.rows} ${buffer.cursorX + 1} ${buffer.cursorY + 1} ${payload.length}\n`;
  return Buffer.concat([Buffer.from(header, 'ascii'), payload]);
}

function carry_out(words, bytes) {
  const [verb, id] = words;
  switch (verb) {
    case 'open': {
      const term = new Terminal({
        cols: Number(words[2]),
        rows: Number(words[3]),
        scrollback: 0,
        allowProposedApi: true,
        logLevel: 'off',
      });
      terminals.set(id, term);
      return;
    }
    case 'feed':
      // Parsed at once: the public write() hands every piece to a timer,
      // a millisecond each in Node, and a replay feeds thousands of them.
      // This package's version is pinned, and no handler of ours is async,
      // which is what makes the synchronous write unreliable elsewhere.
      terminal(id)._core.writeSync(bytes);
      return;
    case 'resize':
      terminal(id).resize(Number(words[2]), Number(words[3]));
      return;
    case 'screen':
      answers.push(describe(id, terminal(id)));
      return;
    case 'close':
      terminal(id).dispose();
      terminals.delete(id);
      return;
    case 'version': {
      const { version } = require('@xterm/headless/package.json');
      answers.push(Buffer.from(`version ${version} ${process.version}\n`, 'ascii'));
      return;
    }
    default:
      fail(`unknown request ${JSON.stringify(words)}`);
  }
}

// Takes every whole request out of what has arrived.
function parse() {
  for (;;) {
    const end = pending.indexOf(10);
    if (end < 0) return;
    const words = pending.subarray(0, end).toString('ascii').split(' ');
    let length = 0;
    if (words[0] === 'feed') {
      length = Number(words[2]);
      if (!Number.isInteger(length) || length < 0) fail(`bad length in ${words.join(' ')}`);
      if (pending.length < end + 1 + length) return;
    }
    const bytes = new Uint8Array(pending.subarray(end + 1, end + 1 + length));
    pending = pending.subarray(end + 1 + length);
    carry_out(words, bytes);
  }
}

process.stdin.on('data', (data) => {
  pending = pending.length ? Buffer.concat([pending, data]) : data;
  parse();
  if (answers.length > 0) {
    process.stdout.write(answers.length === 1 ? answers[0] : Buffer.concat(answers));
    answers = [];
  }
});
process.stdin.on('end', () => process.exit(0));
