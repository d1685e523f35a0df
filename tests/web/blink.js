// The tests' own page: the site's renderer fed a screen with blinking cells,
// which lab6 itself never writes. The screen it shows is in `window.shown`.
import { TextScreen } from "/screen.js";

const font = new Uint8Array(await (await fetch("/font.bin")).arrayBuffer());
const cells = new Uint8Array(80 * 25 * 2);
for (let i = 0; i < cells.length; i += 2) {
  cells[i] = 0x20;
  cells[i + 1] = 0x07;
}
const put = (x, y, text, attribute) => {
  for (let i = 0; i < text.length; ++i) {
    cells[(y * 80 + x + i) * 2] = text.charCodeAt(i);
    cells[(y * 80 + x + i) * 2 + 1] = attribute;
  }
};
put(0, 0, "steady", 0x07);
put(10, 0, "BLINK", 0x8f);
put(0, 2, "blue on red, blinking", 0xc9);
put(0, 3, "\xc4\xc4\xc4\xb3\xdb", 0x8e);
put(40, 3, "steady lines \xc4\xc4\xc4", 0x1e);
const cursor = { x: 5, y: 10 };
put(cursor.x, cursor.y, "X", 0x8a);

const screen = new TextScreen(document.getElementById("screen"), font);
screen.show(cells, 0, 24, cursor.x, cursor.y);
screen.startBlinking();
window.shown = { cells: Array.from(cells), cursor };
