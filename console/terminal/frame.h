// What the terminal is believed to show, and the encoder that brings it up to
// date with the screen in as few bytes as it can.
//
// Pure: it fills a caller's buffer and never writes anywhere itself. Only
// cells the program has written are ever sent; the rest of the terminal keeps
// whatever it showed before the program started. When a window scrolls, the
// terminal scrolls the same rows itself, so that text the program never wrote
// moves with the window; where it cannot scroll the window alone, the cells
// of the window the program never wrote are blanked instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/appender.h"
#include "console/screen.h"
#include "console/shared/shown_cells.h"

namespace console {

// A window's scroll repeated on the terminal: a scrolling region, a cursor
// move, an index for each row and the region reset.
inline constexpr std::size_t max_scroll_bytes = 10 + 6 + 2 * std::size_t{max_screen_side} + 3;
// Enough for the scrolls, then every cell of the largest screen with a
// cursor move, a full colour change and a three-byte glyph each.
inline constexpr std::size_t max_frame_bytes =
    Scrolls::capacity * max_scroll_bytes + std::size_t{max_screen_side} * max_screen_side * 28 + 64;

class FrameWriter {
 public:
  // Nothing is known of the terminal, `columns` × `rows` cells large (the
  // screen drawn on it is that size, up to the largest the model holds):
  // neither its cells, its cursor nor its pen.
  void reset(int columns, int rows);
  // The terminal may show anything now (it was resized, or another program
  // had it): every cell the program has drawn is sent again on the next frame.
  void forget();
  // The terminal's present size, however large: cells outside it are not
  // sent (and are sent once it grows back).
  void set_visible_size(int columns, int rows);
  int visible_columns() const { return visible_columns_; }
  int visible_rows() const { return visible_rows_; }

  // Writes into `buffer` the bytes that make the terminal show `screen`, its
  // cursor on the screen's cursor, then rings the screen's bells. Returns the
  // number of bytes; `buffer` must hold `max_frame_bytes`.
  std::size_t render(const Screen& screen, std::span<char> buffer);

 private:
  void move_to(Appender& out, int x, int y);
  void set_pen(Appender& out, std::uint8_t attribute);
  void set_blank_pen(Appender& out, std::uint8_t attribute);
  int send_blanks(Appender& out, const Screen& screen, int x, int y, int columns);
  void set_default_pen(Appender& out);
  void follow_scrolls(Appender& out, const Screen& screen);
  bool scroll_terminal(Appender& out, const Screen& screen, const WindowScroll& window);
  void lose_unwritten_cells(const Screen& screen, const WindowScroll& window);
  void write_blank_under_cursor(Appender& out, const Screen& screen, int columns);

  // The screen drawn on the terminal.
  int columns_ = 80;
  int rows_ = 25;
  // The terminal.
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  // The part of the screen on the terminal.
  int visible_columns_ = 80;
  int visible_rows_ = 25;
  // A blank's blink is invisible on a terminal.
  ShownCells shown_{ShownCells::Likeness::blanks_without_blink};
  // Cells the program never wrote whose text a scroll moved where the
  // terminal could not follow: they are blanked on the next frame.
  std::array<bool, max_screen_cells> lost_{};
  // Blanks the terminal shows by an erase, not by a space written: not
  // every terminal gives an erased cell the whole pen.
  std::array<bool, max_screen_cells> erased_{};
  // The terminal's cursor, each coordinate -1 while unknown.
  int cursor_x_ = -1;
  int cursor_y_ = -1;
  // The attribute the terminal writes with, -1 while unknown, -2 for the
  // terminal's own default colours.
  int pen_ = -1;
};

// The SGR parameters for an attribute's parts: the 16 PC colours in PC order
// as 30-37 and 90-97, backgrounds as 40-47, blink as 5.
int sgr_foreground(std::uint8_t attribute);
int sgr_background(std::uint8_t attribute);

}  // namespace console
