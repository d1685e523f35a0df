// The console's state: the one text screen of the run, and the machine it is
// shown on.
//
// Nothing here makes a system call. The screen is a model that the program's
// operations change; a `ConsoleHost` shows it and supplies keys. The terminal
// backend is one host, the tests bring their own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

// The largest screen side the model holds; larger terminals are used up to it.
// A build setting (LAB6_MAX_SCREEN_SIDE): 255 by default, 80 on DOS, where
// the cells and the rest of the program share one 64 KB segment.
#ifndef LAB6_MAX_SCREEN_SIDE
#define LAB6_MAX_SCREEN_SIDE 255
#endif
inline constexpr int max_screen_side = LAB6_MAX_SCREEN_SIDE;
static_assert(max_screen_side >= 1 && max_screen_side <= 255, "a screen side is an 8-bit count");
// The cells of the largest screen.
inline constexpr std::size_t max_screen_cells = std::size_t{max_screen_side} * max_screen_side;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// A window that scrolled, and by how many rows.
struct WindowScroll {
  std::uint8_t left = 0;
  std::uint8_t top = 0;
  std::uint8_t right = 0;
  std::uint8_t bottom = 0;
  // At most the window's height: by then every row of it has been blanked.
  std::uint8_t rows = 0;
  friend constexpr bool operator==(const WindowScroll&, const WindowScroll&) = default;
};

// The scrolls since the display was last brought up to date, in order. The
// host repeats them on the display, so that what it shows there and the
// program never wrote moves with the rest of the window.
struct Scrolls {
  static constexpr std::size_t capacity = 4;
  std::array<WindowScroll, capacity> windows{};
  std::uint8_t count = 0;
  // More windows took turns scrolling than there is room for: the last entry
  // then spans all the windows from there on, and its rows say nothing.
  bool overflowed = false;
};

struct Screen {
  // Every cell a blank in light grey on black, set when the program starts
  // rather than stored in the executable (the cells of the largest screen
  // are 130 KB, which a web page would otherwise download).
  Screen();

  std::uint8_t screen_columns = 80;
  std::uint8_t screen_rows = 25;
  // Row by row, `screen_columns` cells to a row.
  std::array<Cell, max_screen_cells> cells;
  // Cells the program has written. The others still show whatever the
  // display showed before the program started: on a terminal, which cannot
  // report its cells, nobody may overwrite them.
  std::array<bool, max_screen_cells> written{};
  std::uint8_t cursor_x = 0;
  std::uint8_t cursor_y = 0;
  std::uint8_t window_left = 0;
  std::uint8_t window_top = 0;
  std::uint8_t window_right = 79;
  std::uint8_t window_bottom = 24;
  std::uint8_t text_attribute = 7;
  std::uint8_t pending_scan_code = 0;
  // Set from a signal handler or the key reader, acted on by the break checks.
  std::atomic<bool> break_flag = false;
  bool break_checking = true;
  // Bells rung since the display was last brought up to date.
  std::uint16_t bells = 0;
  // Windows scrolled since then. A one-row window is not noted: its line
  // feed blanks the row and moves nothing.
  Scrolls scrolls;

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * screen_columns + static_cast<std::size_t>(x);
  }
  Cell& cell(int x, int y) { return cells[index(x, y)]; }
  const Cell& cell(int x, int y) const { return cells[index(x, y)]; }
};

struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

// One keystroke as the PC keyboard queue holds it: a character code, or 0 and
// the scan code of an extended key.
struct KeyStroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The output status `present` returns when the display could not be written.
inline constexpr std::uint16_t display_write_failed = 5;

// What the console needs from the machine it runs on.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Takes hold of the display and the keyboard and reports the display's size.
  virtual ScreenSize start() = 0;
  // Reads back what the display shows, right after `start`: its cells, row
  // by row (`cells` holds the reported size), and the cursor's cell, counted
  // from 0. False when the display cannot report them, as a terminal cannot.
  virtual bool read_display(std::span<Cell> /*cells*/, int& /*cursor_x*/, int& /*cursor_y*/) { return false; }
  // Brings the display up to date with the screen: called whenever the
  // program is about to wait for a key or end. Returns 0, or
  // `display_write_failed` when a write failed: the program then ends at
  // once with the run-time error report, as the user can see nothing of
  // what follows.
  virtual std::uint16_t present(const Screen& screen) = 0;
  // Waits for the next keystroke. Returns false when woken without one: by a
  // break, or by a display that must be drawn again (it was resized, or
  // given back and taken again). The caller looks at the break flag, brings
  // the display up to date and waits again; the host never draws from here.
  virtual bool wait_key(KeyStroke& key) = 0;
  // Looks, without waiting, through everything typed and not yet read:
  // decodes it into keystrokes queued for `wait_key`, in order, and sets the
  // break flag for a Ctrl-Break anywhere in it, at once, however many keys
  // were typed before it (they stay queued, for the break check to discard).
  // `wait_key` does the same before it hands on a key. Never blocks and never
  // drops a keystroke.
  virtual void poll_keys() = 0;
  // Drops every keystroke typed and not yet read: those queued, and those
  // the machine still holds.
  virtual void discard_keys() = 0;
  // Hands the display back as it was found, writes `report` (if any) to
  // standard output and ends the process with `status`.
  [[noreturn]] virtual void end_process(int status, std::string_view report) = 0;
};

}  // namespace console
