// What a display is believed to show, cell by cell: the one record every
// host keeps, so that a frame sends only the cells that differ from the
// screen.
//
// A cell is known once it has been sent, or read back from a display that
// can report its cells. A known cell is stale when it does not look like the
// screen's; an unknown cell is stale when the program has written it, and is
// otherwise left alone: the display keeps whatever it showed there.
//
// The host sizes it to the screen (`reset`), marks what it sends (`show`),
// drops what it can no longer vouch for (`forget`, or the rows a scroll
// brings in), and asks which cells or runs of cells to send (`stale`,
// `stale_run`). Pure and of fixed size: nothing is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/screen.h"

namespace console {

// Columns `first` up to, not including, `end` of one row.
struct CellRun {
  int first = 0;
  int end = 0;
  bool empty() const { return first >= end; }
  friend constexpr bool operator==(const CellRun&, const CellRun&) = default;
};

class ShownCells {
 public:
  // When a cell shown needs no sending again.
  enum class Likeness : std::uint8_t {
    // Only when it is the screen's cell exactly, character and attribute.
    exact,
    // Also when both are blanks in the same colours: a space's blink moves
    // no stroke, so it need not be sent. (Its foreground does show: a
    // terminal may draw its cursor in the colours of the cell under it.)
    blanks_without_blink,
  };

  explicit ShownCells(Likeness likeness = Likeness::exact) : likeness_(likeness) {}

  // `columns` × `rows` cells (the screen's size, up to the largest the model
  // holds), none of them known.
  void reset(int columns, int rows) {
    columns_ = std::clamp(columns, 0, max_screen_side);
    rows_ = std::clamp(rows, 0, max_screen_side);
    forget();
  }
  // The display may show anything now: no cell is known.
  void forget() { known_.fill(false); }
  // Cell (x, y) may show anything now.
  void forget(int x, int y) { known_[index(x, y)] = false; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Cell (x, y) shows `cell` now.
  void show(int x, int y, Cell cell) {
    const std::size_t i = index(x, y);
    cells_[i] = cell;
    known_[i] = true;
  }
  bool known(int x, int y) const { return known_[index(x, y)]; }
  // What cell (x, y) shows; only meaningful while it is known.
  Cell shown(int x, int y) const { return cells_[index(x, y)]; }

  // Whether two cells look the same on this display.
  bool alike(Cell a, Cell b) const {
    if (a == b) return true;
    return likeness_ == Likeness::blanks_without_blink && a.character == ' ' && b.character == ' ' &&
           ((a.attribute ^ b.attribute) & 0x7F) == 0;
  }

  // Whether the screen's cell (x, y) must be sent: known and not looking
  // like it, or unknown and written by the program.
  bool stale(const Screen& screen, int x, int y) const {
    const std::size_t i = index(x, y);
    const std::size_t s = screen.index(x, y);
    return known_[i] ? !alike(cells_[i], screen.cells[s]) : screen.written[s];
  }

  // The first run of stale cells in row `y` that starts at column `from` or
  // after and ends at `end` at most; an empty run at `end` when there is none.
  CellRun stale_run(const Screen& screen, int y, int from, int end) const {
    int first = from;
    while (first < end && !stale(screen, first, y)) ++first;
    int last = first;
    while (last < end && stale(screen, last, y)) ++last;
    return {first, last};
  }

  // The display scrolled the rectangle of columns `left` to `right` and rows
  // `top` to `bottom` up by `rows`: each of its rows now shows what the row
  // `rows` further down did, and the rows brought in at the bottom are not
  // known.
  void scroll(int left, int top, int right, int bottom, int rows) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const std::size_t i = index(x, y);
        if (y + rows <= bottom) {
          const std::size_t from = index(x, y + rows);
          cells_[i] = cells_[from];
          known_[i] = known_[from];
        } else {
          known_[i] = false;
        }
      }
    }
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
  }

  Likeness likeness_;
  int columns_ = 0;
  int rows_ = 0;
  std::array<Cell, max_screen_cells> cells_{};
  std::array<bool, max_screen_cells> known_{};
};

}  // namespace console
