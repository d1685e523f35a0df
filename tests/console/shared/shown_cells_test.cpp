// What a display is believed to show: which cells are stale against the
// screen, their runs in a row, a scroll followed, and forgetting.
#include "console/shared/shown_cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using console::Cell;
using console::CellRun;
using console::Screen;
using console::ShownCells;
using Likeness = ShownCells::Likeness;

// Both are large: on the heap.
struct Rig {
  explicit Rig(Likeness likeness, int columns = 10, int rows = 4)
      : screen(std::make_unique<Screen>()), shown(std::make_unique<ShownCells>(likeness)) {
    screen->screen_columns = static_cast<std::uint8_t>(columns);
    screen->screen_rows = static_cast<std::uint8_t>(rows);
    shown->reset(columns, rows);
  }
  void write(int x, int y, Cell cell) const {
    screen->cell(x, y) = cell;
    screen->written[screen->index(x, y)] = true;
  }
  std::unique_ptr<Screen> screen;
  std::unique_ptr<ShownCells> shown;
};

struct StaleCase {
  const char* what;
  Likeness likeness;
  bool known;
  Cell shown;
  bool written;
  Cell on_screen;
  bool stale;
};

class StaleTest : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleTest, AgainstTheScreen) {
  const StaleCase& c = GetParam();
  Rig rig(c.likeness);
  rig.screen->cell(3, 2) = c.on_screen;
  rig.screen->written[rig.screen->index(3, 2)] = c.written;
  if (c.known) rig.shown->show(3, 2, c.shown);
  EXPECT_EQ(rig.shown->stale(*rig.screen, 3, 2), c.stale) << c.what;
  EXPECT_EQ(rig.shown->known(3, 2), c.known);
}

constexpr Likeness exact = Likeness::exact;
constexpr Likeness blanks = Likeness::blanks_without_blink;

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleTest,
    ::testing::Values(
        StaleCase{"unknown and never written: the display keeps it", blanks, false, {}, false, {'x', 0x1E}, false},
        StaleCase{"unknown and never written, read-back display", exact, false, {}, false, {'x', 0x1E}, false},
        StaleCase{"unknown and written", blanks, false, {}, true, {' ', 0x07}, true},
        StaleCase{"unknown and written, read-back display", exact, false, {}, true, {' ', 0x07}, true},
        StaleCase{"shown as it is", exact, true, {'x', 0x1E}, true, {'x', 0x1E}, false},
        StaleCase{"another character", blanks, true, {'x', 0x1E}, true, {'y', 0x1E}, true},
        StaleCase{"a glyph's foreground shows", blanks, true, {'x', 0x07}, true, {'x', 0x0F}, true},
        StaleCase{"a glyph's blink shows", blanks, true, {'x', 0x07}, true, {'x', 0x87}, true},
        StaleCase{"a blank's foreground shows", blanks, true, {' ', 0x17}, true, {' ', 0x1E}, true},
        StaleCase{"a blank's blink is invisible", blanks, true, {' ', 0x17}, true, {' ', 0x97}, false},
        StaleCase{"a blank's foreground, exactly", exact, true, {' ', 0x17}, true, {' ', 0x1E}, true},
        StaleCase{"a blank's background shows", blanks, true, {' ', 0x17}, true, {' ', 0x27}, true},
        // A display the program read back holds the program's copy of cells
        // it never wrote, as a scroll moved them.
        StaleCase{"known and never written, differing", exact, true, {'a', 0x07}, false, {'b', 0x07}, true},
        StaleCase{"known and never written, alike", exact, true, {'a', 0x07}, false, {'a', 0x07}, false}));

// Row `y` as text: '#' for a cell the program wrote that the display does
// not show, '.' for the others.
std::string stale_row(const Rig& rig, int y) {
  std::string row;
  for (int x = 0; x < rig.shown->columns(); ++x) row += rig.shown->stale(*rig.screen, x, y) ? '#' : '.';
  return row;
}

TEST(ShownCells, StaleRunsComeInOrderWithinTheirLimits) {
  Rig rig(Likeness::exact);
  // Stale: columns 1-2, 5, 7-9.
  for (const int x : {1, 2, 5, 7, 8, 9}) rig.write(x, 1, {'s', 0x07});
  // Written and shown already: not stale.
  rig.write(3, 1, {'k', 0x07});
  rig.shown->show(3, 1, {'k', 0x07});
  ASSERT_EQ(stale_row(rig, 1), ".##..#.###");

  std::vector<CellRun> runs;
  for (CellRun run = rig.shown->stale_run(*rig.screen, 1, 0, 10); !run.empty();
       run = rig.shown->stale_run(*rig.screen, 1, run.end, 10))
    runs.push_back(run);
  EXPECT_EQ(runs, (std::vector<CellRun>{{1, 3}, {5, 6}, {7, 10}}));
  // Cut by the limits given: from the middle of a run, up to before the end.
  EXPECT_EQ(rig.shown->stale_run(*rig.screen, 1, 2, 8), (CellRun{2, 3}));
  EXPECT_EQ(rig.shown->stale_run(*rig.screen, 1, 6, 8), (CellRun{7, 8}));
  // None left: an empty run at the end.
  EXPECT_EQ(rig.shown->stale_run(*rig.screen, 1, 3, 5), (CellRun{5, 5}));
  EXPECT_TRUE(rig.shown->stale_run(*rig.screen, 0, 0, 10).empty());
}

TEST(ShownCells, AScrollMovesTheRectanglesRowsUpAndForgetsTheRowsBroughtIn) {
  Rig rig(Likeness::exact, 6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      rig.shown->show(x, y, {static_cast<std::uint8_t>('a' + y), static_cast<std::uint8_t>(x)});
  // Columns 1-4, rows 1-4 up by 2.
  rig.shown->scroll(1, 1, 4, 4, 2);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 4 && y >= 1;
      const bool brought_in = inside && y >= 3;
      EXPECT_EQ(rig.shown->known(x, y), !brought_in) << x << ", " << y;
      if (brought_in) continue;
      const int from = inside ? y + 2 : y;
      EXPECT_EQ(rig.shown->shown(x, y), (Cell{static_cast<std::uint8_t>('a' + from), static_cast<std::uint8_t>(x)}))
          << x << ", " << y;
    }
  }
  // A scroll by the rectangle's height or more forgets all of it.
  rig.shown->scroll(0, 0, 5, 1, 2);
  for (int x = 0; x < 6; ++x) EXPECT_FALSE(rig.shown->known(x, 0) || rig.shown->known(x, 1)) << x;
  EXPECT_TRUE(rig.shown->known(0, 2));
}

TEST(ShownCells, ForgettingAndResettingLeaveNothingKnown) {
  Rig rig(Likeness::exact, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      rig.write(x, y, {'w', 0x07});
      rig.shown->show(x, y, {'w', 0x07});
    }
  rig.shown->forget(2, 1);
  EXPECT_EQ(stale_row(rig, 1), "..#.");
  EXPECT_EQ(stale_row(rig, 0), "....");
  rig.shown->forget();
  for (int y = 0; y < 3; ++y) EXPECT_EQ(stale_row(rig, y), "####") << y;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) rig.shown->show(x, y, {'w', 0x07});
  rig.shown->reset(4, 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(stale_row(rig, y), "####") << y;
  // A display larger than the model is kept to the model's largest screen.
  rig.shown->reset(300, 1000);
  EXPECT_EQ(rig.shown->columns(), console::max_screen_side);
  EXPECT_EQ(rig.shown->rows(), console::max_screen_side);
}

}  // namespace
