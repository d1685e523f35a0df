// A libvterm terminal emulator of a fixed size that a test feeds bytes and
// reads back: its cells (one cell type for every screen the tests compare,
// with one rule for when two cells look alike), its cursor, its modes; and
// the pre-fill that stands for what the terminal showed before a program.
//
// Coordinates are 1-based (column, row), like the program's own screen
// positions.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

// The colour of a cell as the emulator holds it. A colour the program never
// set is the terminal's default, which is not the same as palette index 0:
// a program that wants black must say so.
struct Colour {
  enum class Kind { terminal_default, indexed, rgb };
  Kind kind = Kind::terminal_default;
  int index = -1;  // palette index, for Kind::indexed
  int red = 0;     // for Kind::rgb
  int green = 0;
  int blue = 0;

  static Colour palette(int index) { return {Kind::indexed, index}; }
  static Colour rgb(int red, int green, int blue) { return {Kind::rgb, -1, red, green, blue}; }
  static Colour terminal_default() { return {}; }
  bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// One screen cell; also used for the emulator's current pen (text empty).
struct Cell {
  std::string text;  // UTF-8; a blank or never written cell is " "
  Colour foreground;
  Colour background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  int width = 1;
  // The emulator did not report this cell and it is taken as blank (tmux's
  // capture leaves out the erased end of a row).
  bool unseen = false;

  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell);

struct Position {
  int column = 1;
  int row = 1;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

// A libvterm terminal of a fixed size that can be fed bytes and read back.
class Emulator {
 public:
  Emulator(int columns, int rows);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  void feed(std::string_view bytes);
  void resize(int columns, int rows);

  // Throws std::out_of_range outside the screen.
  Cell cell(int column, int row) const;
  // The whole row, one cell after the other, blanks as spaces.
  std::string row_text(int row) const;
  // `length` cells of one row from `column` on.
  std::string text(int column, int row, int length) const;
  // Every row, right-trimmed, numbered, with the cursor: for failure messages.
  std::string dump() const;

  Position cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_screen_; }
  int bell_count() const { return bell_count_; }
  // The attributes the next character written would get.
  Cell pen() const;

  // Every cell, the cursor and its visibility, to compare later.
  struct Snapshot {
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;  // row by row
    Position cursor;
    bool cursor_visible = true;
  };
  Snapshot snapshot() const;

  // Whether the emulator wraps at the right margin now. This writes into the
  // emulator, so use it on a copy (PtySession::replay) once the screen has
  // been checked.
  bool probe_autowrap();

  // Bytes the terminal sends back on its own (answers to status queries).
  void on_reply(std::function<void(std::string_view)> reply);

 private:
  struct Hooks;  // the libvterm callbacks

  int columns_;
  int rows_;
  VTerm* terminal_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  int bell_count_ = 0;
  std::function<void(std::string_view)> reply_;
  std::unique_ptr<Hooks> hooks_;
};

// How a cell of the program's screen looks on a terminal, by the PC's own
// tables (pc_display.h), not the program's: its character as code page 866
// shows it, in UTF-8, its colours as the terminal's palette indices of the
// PC colours, blink.
Cell model_look(console::Cell cell);

// What of a blank an emulator keeps: its background (and an underline, and
// its width) always; its foreground only where the emulator gives the cells
// it erases the pen's foreground, as libvterm does (tmux and xterm.js give
// them their default foreground; a space written keeps the pen's in all
// three). A terminal that draws its cursor in the colours of the cell under
// it shows that foreground.
enum class BlankLook : std::uint8_t { background, colours };

// Whether two cells look the same: the one rule of every comparison of
// screens in the tests, the frame writer's own among them. A blank shows
// what `blanks` says: its weight, slant and blink never show, for blinking
// moves the glyph's strokes alone, unless it is in reverse video. The frame
// writer's likeness of the cells it need not send again
// (console/shared/shown_cells.h) is this rule, with BlankLook::colours, on the PC's
// cells.
bool looks_same(const Cell& a, const Cell& b, BlankLook blanks);

// Empty when the two screens of this file's emulator (libvterm, which keeps
// a blank's foreground) look the same; otherwise the first differing cells
// (at most `limit`), the cursor and its visibility, one per line.
std::string snapshot_differences(const Emulator::Snapshot& expected, const Emulator::Snapshot& actual, int limit = 10);

// A screen full of known text, as earlier commands might leave it: every cell
// shows prefill_cell(column, row), the odd rows in the terminal's default
// colours, the even rows red on blue. The cursor is left at `cursor`, and the
// colours are reset.
std::string patterned_prefill(int columns, int rows, Position cursor);
Cell prefill_cell(int column, int row);
// Empty when cells first_column to last_column of `row` still show the
// pre-fill; otherwise the cells that do not, one per line.
std::string prefill_differences(const Emulator& screen, int first_column, int last_column, int row);

// A UTF-8 text as `cells` cells of a row show it (Emulator::text), one
// character to a cell: cut after the cells-th character, or padded with
// blanks.
std::string in_cells(std::string_view utf8, int cells);

// The last setting of DEC private mode `mode` (CSI ? ... h / l) in a byte
// stream: true for set, false for reset, nothing if the stream never sets it.
// Mode 7 is autowrap, 25 cursor visibility, 47/1047/1049 the alternate screen.
std::optional<bool> last_private_mode(std::string_view stream, int mode);

}  // namespace e2e
