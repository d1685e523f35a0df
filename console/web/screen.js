// The PC's colour text screen on a canvas: 80 x 25 cells of 9 x 16 pixels,
// as the VGA shows its 80-column text mode (720 x 400).
//
// Each cell is its character's glyph from the 8 x 16 font in the cell's
// colours: attribute bits 0 to 3 the foreground, 4 to 6 the background, bit 7
// blinking. The ninth column of a cell is background, except for the
// line-drawing characters C0 to DF, which repeat their eighth column there so
// that their lines join. The cursor is an underline on the cell's rows 13
// and 14 in the cell's foreground colour. Both blink at the VGA's rates, from
// its 70 Hz frame: the cursor every 8 frames, blinking text every 16; the
// screen is redrawn only where a phase change shows.

export const cellWidth = 9;
export const cellHeight = 16;
export const cursorTop = 13;
export const cursorBottom = 14;
// The VGA's frame rate in its 720 x 400 modes: a 28.322 MHz dot clock, 900
// dots a line, 449 lines a frame.
export const frameRate = 28.322e6 / (900 * 449);
// The cursor changes phase every 8 frames, blinking text every 16.
export const phaseTime = (8 * 1000) / frameRate;

// The 16 colours of the PC's text modes, as the VGA's palette gives them.
export const palette = [
  [0x00, 0x00, 0x00],
  [0x00, 0x00, 0xaa],
  [0x00, 0xaa, 0x00],
  [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00],
  [0xaa, 0x00, 0xaa],
  [0xaa, 0x55, 0x00],
  [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55],
  [0x55, 0x55, 0xff],
  [0x55, 0xff, 0x55],
  [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55],
  [0xff, 0x55, 0xff],
  [0xff, 0xff, 0x55],
  [0xff, 0xff, 0xff],
];

// The characters whose eighth column goes on into the ninth.
export const joinsNextCell = (character) => character >= 0xc0 && character <= 0xdf;

export class TextScreen {
  // `font`: 256 glyphs of 16 bytes, a row to a byte, leftmost pixel high.
  constructor(canvas, font, columns = 80, rows = 25) {
    this.canvas = canvas;
    this.font = font;
    this.columns = columns;
    this.rows = rows;
    canvas.width = columns * cellWidth;
    canvas.height = rows * cellHeight;
    this.context = canvas.getContext("2d", { alpha: false });
    this.image = this.context.createImageData(canvas.width, canvas.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    this.colours = Uint32Array.from(palette, ([r, g, b]) =>
      little ? (0xff << 24) | (b << 16) | (g << 8) | r : (r << 24) | (g << 16) | (b << 8) | 0xff,
    );
    this.cells = new Uint8Array(columns * rows * 2);
    this.cursorX = 0;
    this.cursorY = 0;
    this.tick = 0;
    this.timer = 0;
    this.started = 0;
    this.onTick = () => this.nextPhase();
  }

  // The cursor shows in the first half of its period, blinking text in the
  // first half of its own (twice as long).
  get cursorOn() {
    return (this.tick & 1) === 0;
  }
  get blinkOn() {
    return (this.tick & 2) === 0;
  }

  // A PC switched to colour text: every cell a space in light grey on
  // black, the cursor in the top-left corner.
  blank() {
    for (let i = 0; i < this.cells.length; i += 2) {
      this.cells[i] = 0x20;
      this.cells[i + 1] = 0x07;
    }
    this.cursorX = 0;
    this.cursorY = 0;
    this.drawRows(0, this.rows - 1);
  }

  // Shows `cells` (a character byte and an attribute byte each, row by row)
  // where rows `firstRow` to `lastRow` changed, and the cursor at its cell.
  show(cells, firstRow, lastRow, cursorX, cursorY) {
    this.cells.set(cells.subarray(0, this.cells.length));
    const oldX = this.cursorX;
    const oldY = this.cursorY;
    this.cursorX = cursorX;
    this.cursorY = cursorY;
    if (firstRow <= lastRow) this.drawRows(firstRow, lastRow);
    if (oldX !== cursorX || oldY !== cursorY) {
      this.drawCellAlone(oldX, oldY);
      this.drawCellAlone(cursorX, cursorY);
    }
  }

  // Starts the blink phases, the cursor's shown first; the only work done
  // while nothing else changes.
  startBlinking() {
    this.stopBlinking();
    const cursorWas = this.cursorOn;
    const blinkWas = this.blinkOn;
    this.tick = 0;
    this.started = performance.now();
    this.timer = setTimeout(this.onTick, phaseTime);
    // Stopped in the other phase (the page was hidden): shown as it is now.
    if (blinkWas !== this.blinkOn) this.drawBlinking();
    if (cursorWas !== this.cursorOn) this.drawCellAlone(this.cursorX, this.cursorY);
  }

  stopBlinking() {
    clearTimeout(this.timer);
    this.timer = 0;
  }

  nextPhase() {
    const blinkWas = this.blinkOn;
    this.tick += 1;
    // Phases keep to the VGA's clock, not to when the timer happened to run.
    const due = this.started + (this.tick + 1) * phaseTime;
    this.timer = setTimeout(this.onTick, Math.max(0, due - performance.now()));
    if (blinkWas !== this.blinkOn) this.drawBlinking();
    this.drawCellAlone(this.cursorX, this.cursorY);
  }

  // Redraws the cells that blink, in one stroke from the first to the last.
  drawBlinking() {
    let first = -1;
    let last = -1;
    for (let i = 1; i < this.cells.length; i += 2) {
      if ((this.cells[i] & 0x80) === 0) continue;
      const cell = (i - 1) / 2;
      if (first < 0) first = cell;
      last = cell;
      this.drawCell(cell % this.columns, Math.floor(cell / this.columns));
    }
    if (first < 0) return;
    const top = Math.floor(first / this.columns);
    const bottom = Math.floor(last / this.columns);
    this.context.putImageData(
      this.image,
      0,
      0,
      0,
      top * cellHeight,
      this.canvas.width,
      (bottom - top + 1) * cellHeight,
    );
  }

  drawRows(firstRow, lastRow) {
    for (let y = firstRow; y <= lastRow; ++y) for (let x = 0; x < this.columns; ++x) this.drawCell(x, y);
    this.context.putImageData(
      this.image,
      0,
      0,
      0,
      firstRow * cellHeight,
      this.canvas.width,
      (lastRow - firstRow + 1) * cellHeight,
    );
  }

  drawCellAlone(x, y) {
    if (x >= this.columns || y >= this.rows) return;
    this.drawCell(x, y);
    this.context.putImageData(this.image, 0, 0, x * cellWidth, y * cellHeight, cellWidth, cellHeight);
  }

  drawCell(x, y) {
    const i = (y * this.columns + x) * 2;
    const character = this.cells[i];
    const attribute = this.cells[i + 1];
    const background = this.colours[(attribute >> 4) & 7];
    const hidden = (attribute & 0x80) !== 0 && !this.blinkOn;
    const foreground = hidden ? background : this.colours[attribute & 15];
    const joins = joinsNextCell(character);
    const stride = this.canvas.width;
    const glyph = character * cellHeight;
    const cursor = x === this.cursorX && y === this.cursorY && this.cursorOn;
    let p = y * cellHeight * stride + x * cellWidth;
    for (let row = 0; row < cellHeight; ++row, p += stride) {
      if (cursor && row >= cursorTop && row <= cursorBottom) {
        // The cursor shows in the cell's colour, blinking text or not.
        this.pixels.fill(this.colours[attribute & 15], p, p + cellWidth);
        continue;
      }
      const bits = this.glyphRow(glyph + row, joins);
      for (let column = 0; column < cellWidth; ++column) {
        this.pixels[p + column] = bits & (0x100 >> column) ? foreground : background;
      }
    }
  }

  // A glyph's row as nine pixels, the ninth from the eighth where the
  // character joins the next cell.
  glyphRow(index, joins) {
    const bits = this.font[index] << 1;
    return joins ? bits | ((bits >> 1) & 1) : bits;
  }
}
