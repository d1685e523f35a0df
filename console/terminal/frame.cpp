#include "console/terminal/frame.h"

#include <algorithm>

#include "console/cp866.h"

namespace console {

namespace {

// PC colour order (blue before red) to ANSI order (red before blue).
constexpr std::array<int, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};

// The length of a decimal parameter.
int digit_count(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// CSI n X, with the n left out when it is 1: the cursor moves CUU (A), CUD
// (B), CUF (C), CUB (D) and CHA (G), and the erase ECH (X).
int csi_length(int n) { return 3 + (n == 1 ? 0 : digit_count(n)); }
void put_csi(Appender& w, int n, char final) {
  w.put("\x1b[");
  if (n != 1) w.put_decimal(n);
  w.put(final);
}

// A blank shows its colours but not its blink, which moves no stroke (the
// shown cells' likeness).
bool is_blank(Cell cell) { return cell.character == ' '; }

}  // namespace

int sgr_foreground(std::uint8_t attribute) {
  const int colour = attribute & 15;
  return (colour < 8 ? 30 : 90) + ansi_colour[colour & 7];
}

int sgr_background(std::uint8_t attribute) { return 40 + ansi_colour[(attribute >> 4) & 7]; }

void FrameWriter::reset(int columns, int rows) {
  columns_ = std::min(columns, max_screen_side);
  rows_ = std::min(rows, max_screen_side);
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  visible_columns_ = columns_;
  visible_rows_ = rows_;
  shown_.reset(columns_, rows_);
  lost_.fill(false);
  erased_.fill(false);
  cursor_x_ = -1;
  cursor_y_ = -1;
  pen_ = -1;
}

void FrameWriter::forget() {
  shown_.forget();
  erased_.fill(false);
  cursor_x_ = -1;
  cursor_y_ = -1;
  pen_ = -1;
}

void FrameWriter::set_visible_size(int columns, int rows) {
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  visible_columns_ = std::min(columns, columns_);
  visible_rows_ = std::min(rows, rows_);
}

// Picks the shortest way there from what is known of the cursor: an absolute
// move, a carriage return, column and row moves, or backspaces.
void FrameWriter::move_to(Appender& out, int x, int y) {
  if (cursor_x_ == x && cursor_y_ == y) return;

  enum class Horizontal { none, carriage_return, return_forward, forward, back, backspaces, column };
  // The cheapest way to column x from the cursor's column on the same row.
  auto horizontal = [&](Horizontal& how) {
    int best = csi_length(x + 1);  // CHA
    how = Horizontal::column;
    auto consider = [&](int cost, Horizontal h) {
      if (cost < best) best = cost, how = h;
    };
    if (x == 0) consider(1, Horizontal::carriage_return);
    if (x > 0) consider(1 + csi_length(x), Horizontal::return_forward);
    if (cursor_x_ >= 0) {
      if (x == cursor_x_) consider(0, Horizontal::none);
      if (x > cursor_x_) consider(csi_length(x - cursor_x_), Horizontal::forward);
      if (x < cursor_x_) {
        consider(csi_length(cursor_x_ - x), Horizontal::back);
        consider(cursor_x_ - x, Horizontal::backspaces);
      }
    }
    return best;
  };

  Horizontal how = Horizontal::column;
  int relative = -1;
  if (cursor_y_ >= 0) {
    relative = horizontal(how) + (y == cursor_y_ ? 0 : csi_length(std::abs(y - cursor_y_)));
  }
  const int absolute = x == 0 && y == 0 ? 3 : 3 + digit_count(y + 1) + (x == 0 ? 0 : 1 + digit_count(x + 1));

  if (relative < 0 || absolute <= relative) {
    // CUP: CSI row ; column H, each left out when it is 1.
    out.put("\x1b[");
    if (x != 0 || y != 0) out.put_decimal(y + 1);
    if (x != 0) {
      out.put(';');
      out.put_decimal(x + 1);
    }
    out.put('H');
  } else {
    if (y < cursor_y_) put_csi(out, cursor_y_ - y, 'A');
    if (y > cursor_y_) put_csi(out, y - cursor_y_, 'B');
    switch (how) {
      case Horizontal::none:
        break;
      case Horizontal::carriage_return:
        out.put('\r');  // CR
        break;
      case Horizontal::return_forward:
        out.put('\r');
        put_csi(out, x, 'C');
        break;
      case Horizontal::forward:
        put_csi(out, x - cursor_x_, 'C');
        break;
      case Horizontal::back:
        put_csi(out, cursor_x_ - x, 'D');
        break;
      case Horizontal::backspaces:
        for (int i = x; i < cursor_x_; ++i) out.put('\b');  // BS
        break;
      case Horizontal::column:
        put_csi(out, x + 1, 'G');
        break;
    }
  }
  cursor_x_ = x;
  cursor_y_ = y;
}

// Sends only the parts of the attribute that change; an unknown pen is reset
// first, so that no bold or underline of an earlier program lingers.
void FrameWriter::set_pen(Appender& out, std::uint8_t attribute) {
  if (pen_ == attribute) return;
  // SGR: 0 reset, 30-37 and 90-97 the foreground, 40-47 the background, 5
  // blink on, 25 blink off.
  out.put("\x1b[");
  bool first = true;
  auto parameter = [&](int n) {
    if (!first) out.put(';');
    out.put_decimal(n);
    first = false;
  };
  const bool blink = (attribute & 0x80) != 0;
  if (pen_ < 0) {
    parameter(0);
    parameter(sgr_foreground(attribute));
    parameter(sgr_background(attribute));
    if (blink) parameter(5);
  } else {
    const auto old = static_cast<std::uint8_t>(pen_);
    if ((old & 15) != (attribute & 15)) parameter(sgr_foreground(attribute));
    if ((old & 0x70) != (attribute & 0x70)) parameter(sgr_background(attribute));
    if ((old & 0x80) != (attribute & 0x80)) parameter(blink ? 5 : 25);
  }
  out.put('m');
  pen_ = attribute;
}

// The pen for blanks: their foreground and background, the pen's blink kept
// as it is (a blank's blink does not show); an unknown pen gets the whole
// attribute. An erase gives the cells the pen's colours (on terminals that
// keep more than the background), and a terminal that draws its cursor in
// the colours of the cell under it shows the foreground.
void FrameWriter::set_blank_pen(Appender& out, std::uint8_t attribute) {
  if (pen_ >= 0 && ((pen_ ^ attribute) & 0x7F) == 0) return;
  set_pen(out, pen_ < 0 ? attribute : static_cast<std::uint8_t>((pen_ & 0x80) | (attribute & 0x7F)));
}

// A run of blanks in one pair of colours, from the cursor at (x, y) over
// cells the program has written and up to the last of them that needs
// sending, goes as spaces or as an erase of that many cells (CSI n X),
// whichever is shorter. The erase blanks exactly the run, in the pen's
// colours, and leaves the cursor where it was: when the cell after the run
// is sent next, a move past the run is part of its cost. Returns the column
// after the run.
int FrameWriter::send_blanks(Appender& out, const Screen& screen, int x, int y, int columns) {
  const Cell blank = screen.cell(x, y);
  int end = x + 1;
  for (int next = x + 1; next < columns; ++next) {
    const std::size_t i = screen.index(next, y);
    if (!screen.written[i] || !shown_.alike(screen.cells[i], blank)) break;
    if (shown_.stale(screen, next, y)) end = next + 1;
  }
  const int length = end - x;
  const bool next_sent = end < columns && shown_.stale(screen, end, y);
  set_blank_pen(out, blank.attribute);
  const bool erase = csi_length(length) + (next_sent ? csi_length(length) : 0) < length;
  if (erase) {
    put_csi(out, length, 'X');
  } else {
    for (int n = 0; n < length; ++n) out.put(' ');
    cursor_x_ = end < columns ? end : -1;
  }
  for (int column = x; column < end; ++column) {
    shown_.show(column, y, screen.cell(column, y));
    erased_[screen.index(column, y)] = erase;
  }
  return end;
}

// The terminal's own default colours, for cells that are none of ours.
void FrameWriter::set_default_pen(Appender& out) {
  if (pen_ == -2) return;
  out.put("\x1b[0m");  // SGR 0
  pen_ = -2;
}

// The windows scrolled since the last frame, in the order they scrolled.
void FrameWriter::follow_scrolls(Appender& out, const Screen& screen) {
  const Scrolls& scrolls = screen.scrolls;
  for (std::size_t i = 0; i < scrolls.count; ++i) {
    const WindowScroll& window = scrolls.windows[i];
    const bool exact = !scrolls.overflowed || i + 1 < scrolls.count;
    if (!exact || !scroll_terminal(out, screen, window)) lose_unwritten_cells(screen, window);
  }
}

// Scrolls the window's rows on the terminal itself, which it can do only
// for a window across the terminal's full width: a scrolling region over the
// rows, an index (ESC D) on its bottom row for each row scrolled, the region
// reset. Left and right margins would do for a narrower window, but a
// terminal without them would scroll the rows' full width. Returns false
// where the terminal cannot follow.
bool FrameWriter::scroll_terminal(Appender& out, const Screen& screen, const WindowScroll& window) {
  // Every row has been blanked since: the frame repaints the whole window.
  if (window.rows > window.bottom - window.top) return true;
  if (window.left != 0 || window.right + 1 < terminal_columns_) return false;
  // Rows below the terminal's bottom edge are not there to move.
  const int bottom = std::min(int{window.bottom}, visible_rows_ - 1);
  // A scrolling region has two rows at least.
  if (bottom <= window.top) return false;
  const int rows = std::min(int{window.rows}, bottom - window.top + 1);

  const bool whole_height = window.top == 0 && bottom == terminal_rows_ - 1;
  // DECSTBM: CSI top ; bottom r, the region; CSI r, the whole screen.
  out.put("\x1b[");
  if (!whole_height) {
    out.put_decimal(window.top + 1);
    out.put(';');
    out.put_decimal(bottom + 1);
  }
  out.put('r');
  // Setting the region moves the cursor; not every terminal says where to.
  cursor_x_ = -1;
  cursor_y_ = -1;
  move_to(out, 0, bottom);
  for (int row = 0; row < rows; ++row) {
    out.put('\x1b');  // IND
    out.put('D');
  }
  if (!whole_height) {
    out.put("\x1b[r");  // DECSTBM, the whole screen
    cursor_x_ = -1;
    cursor_y_ = -1;
  }

  // The terminal's cells moved up; the rows it brought in at the bottom are
  // blank in a colour of its choosing.
  const int columns = std::min<int>(screen.screen_columns, visible_columns_);
  shown_.scroll(0, window.top, columns - 1, bottom, rows);
  for (int y = window.top; y <= bottom; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::size_t i = screen.index(x, y);
      const bool moved = y + rows <= bottom;
      lost_[i] = moved && lost_[screen.index(x, y + rows)];
      erased_[i] = moved && erased_[screen.index(x, y + rows)];
    }
  }
  return true;
}

// The window's cells the program never wrote now hold text from further
// down that the terminal does not have where it belongs.
void FrameWriter::lose_unwritten_cells(const Screen& screen, const WindowScroll& window) {
  for (int y = window.top; y <= window.bottom; ++y) {
    for (int x = window.left; x <= window.right; ++x) {
      const std::size_t i = screen.index(x, y);
      if (!screen.written[i]) lost_[i] = true;
    }
  }
}

// A terminal that draws its cursor in the colours of the cell under it
// shows that cell's foreground, and an erase does not give it on every
// terminal (some keep only the background, the Linux console drops a bright
// foreground's intensity). So the blank the cursor rests on, where an erase
// made it, is written as a space with the whole pen.
void FrameWriter::write_blank_under_cursor(Appender& out, const Screen& screen, int columns) {
  const int x = screen.cursor_x;
  const int y = screen.cursor_y;
  const std::size_t i = screen.index(x, y);
  if (!erased_[i] || !screen.written[i] || !shown_.known(x, y)) return;
  move_to(out, x, y);
  set_pen(out, screen.cells[i].attribute);
  out.put(' ');
  shown_.show(x, y, screen.cells[i]);
  erased_[i] = false;
  cursor_x_ = x + 1 < columns ? x + 1 : -1;
}

std::size_t FrameWriter::render(const Screen& screen, std::span<char> buffer) {
  Appender out{buffer};
  follow_scrolls(out, screen);
  const int columns = std::min<int>(screen.screen_columns, visible_columns_);
  const int rows = std::min<int>(screen.screen_rows, visible_rows_);

  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::size_t i = screen.index(x, y);
      if (lost_[i]) {
        lost_[i] = false;
        if (!screen.written[i]) {
          // What the program never wrote and cannot move is shown blank.
          move_to(out, x, y);
          set_default_pen(out);
          out.put(' ');
          shown_.forget(x, y);
          erased_[i] = false;
          cursor_x_ = x + 1 < columns ? x + 1 : -1;
          continue;
        }
      }
      if (!shown_.stale(screen, x, y)) continue;
      const Cell cell = screen.cells[i];
      // A short run of cells the terminal already shows in the pen's colour
      // is cheaper to send again than to step over.
      if (cursor_y_ == y && cursor_x_ >= 0 && cursor_x_ < x && pen_ == cell.attribute) {
        std::size_t cost = 0;
        bool reusable = true;
        for (int gap = cursor_x_; gap < x && reusable; ++gap) {
          const std::size_t g = screen.index(gap, y);
          reusable = screen.written[g] && shown_.known(gap, y) && screen.cells[g].attribute == cell.attribute;
          cost += cp866_utf8[screen.cells[g].character].length;
        }
        if (reusable && static_cast<int>(cost) <= csi_length(x - cursor_x_)) {
          for (int gap = cursor_x_; gap < x; ++gap) {
            const std::size_t g = screen.index(gap, y);
            out.put(cp866_utf8[screen.cells[g].character].view());
            erased_[g] = false;
          }
          cursor_x_ = x;
        }
      }
      move_to(out, x, y);
      if (is_blank(cell)) {
        x = send_blanks(out, screen, x, y, columns) - 1;
        continue;
      }
      set_pen(out, cell.attribute);
      out.put(cp866_utf8[cell.character].view());
      shown_.show(x, y, cell);
      erased_[i] = false;
      // Autowrap is off, so a glyph in the last column the terminal has now
      // leaves the cursor on it; past the last column we draw on we cannot be
      // sure of the terminal's width.
      cursor_x_ = x + 1 < columns ? x + 1 : -1;
    }
  }
  if (screen.cursor_x < columns && screen.cursor_y < rows) {
    write_blank_under_cursor(out, screen, columns);
    move_to(out, screen.cursor_x, screen.cursor_y);
  }
  for (int bell = 0; bell < std::min<int>(screen.bells, 8); ++bell) out.put('\a');  // BEL
  return out.length;
}

}  // namespace console
