// lab6 in a terminal resized while it runs: it keeps the size it found at
// start, clears the screen and repaints every cell it has drawn, so that
// whatever the terminal did with its text on the resize, the screen shows the
// program's cells and nothing else; a terminal too small for the menu bar is
// never written beyond its edges, and once it grows back the bar is there
// again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view clear_screen = "\x1b[0m\x1b[H\x1b[2J";

struct Step {
  int columns;
  int rows;
  // Keys typed at this size, after the repaint, and the item highlighted
  // after them.
  std::string_view keys;
  int item;
};

bool bar_fits(const Emulator& screen) {
  return screen.columns() >= lab6::menu_last_column && screen.rows() >= lab6::menu_row;
}

// Whether the title and, where it fits, the bar with `item` highlighted are
// on the screen.
bool program_screen_shows(const Emulator& screen, int item) {
  if (screen.text(1, 1, lab6::title_length) != lab6::title) return false;
  return !bar_fits(screen) || lab6::menu_shows(screen, item);
}

// Cells other than the title and the three labels that are not blank: after
// a cleared screen, anything there was drawn where it does not belong, such
// as the bar's row clamped to a smaller terminal's last row.
std::string stray_cells(const Emulator& screen) {
  std::string found;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      if (row == 1 && column <= lab6::title_length) continue;
      bool in_label = false;
      if (row == lab6::menu_row) {
        for (const lab6::MenuLabel& label : lab6::menu_labels) {
          in_label |= column >= label.first_column && column < label.first_column + label.length;
        }
      }
      if (in_label && bar_fits(screen)) continue;
      const Cell cell = screen.cell(column, row);
      if (cell.text != " ") {
        found += "(" + std::to_string(column) + ", " + std::to_string(row) + "): " + cell.text + "\n";
      }
    }
  }
  return found;
}

TEST(Lab6Resize, RepaintsWhatItDrewAtEverySizeAndNeverWritesOffTheScreen) {
  const Step steps[] = {
      {100, 30, "", 2},
      // Narrower and shorter, the bar still fits.
      {60, 24, keys::left, 1},
      // Below the bar's row: keys move the highlight where nobody sees it.
      {40, 10, "\x1b[C\x1b[C", 3},
      {80, 25, "", 3},
  };
  PtySession session;
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));

  int item = 2;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.columns) + "x" + std::to_string(step.rows));
    session.settle(30ms);
    // As a terminal may do on a resize: the screen cleared.
    session.draw_over(clear_screen);
    session.resize(step.columns, step.rows);
    ASSERT_TRUE(session.wait_until([item](const Emulator& s) { return program_screen_shows(s, item); }, 5s))
        << "not repainted\n"
        << session.screen_dump();
    if (!step.keys.empty()) {
      // Taken, and the program waits for the next key: what they bring is
      // all there, seen or not.
      next_frame(session, session.child_pid(), step.keys, 5s);
      item = step.item;
      if (bar_fits(session.screen())) {
        ASSERT_TRUE(holds(lab6::wait_for_menu(session, item, 3s)));
      }
    }
    session.settle(50ms);
    EXPECT_TRUE(program_screen_shows(session.screen(), item)) << session.screen_dump();
    EXPECT_EQ(stray_cells(session.screen()), "") << session.screen_dump();
    ASSERT_FALSE(session.has_exited()) << *session.exit_status();
    EXPECT_FALSE(session.emulator_autowraps()) << "autowrap on while it runs";
  }

  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

// A terminal moves its text on a resize: libvterm, like XTerm, pushes the top
// rows out to keep the cursor's row in view when it grows shorter, and other
// terminals reflow. Whatever it did, after the resize the screen shows the
// program's cells where they belong and nothing else: no copy of the bar or
// of the results moved elsewhere, and nothing of the text from before the
// start, which has moved to places nobody knows.
TEST(Lab6Resize, AfterAResizeTheScreenShowsTheProgramsCellsAndNothingElse) {
  const std::string counts_a = lab6::zero_count(lab6::zeros_in_a, 20);
  const std::string counts_b = lab6::zero_count(lab6::zeros_in_b, 4);
  // Row by row what the screen shows, `bar` or not on row 24; every other row blank.
  auto expected_rows = [&](const Emulator& screen, bool bar) {
    std::vector<std::string> rows(static_cast<std::size_t>(screen.rows()), std::string(screen.columns(), ' '));
    rows[0] = in_cells(lab6::title, screen.columns());
    rows[4] = in_cells(counts_a, screen.columns());
    rows[5] = in_cells(counts_b, screen.columns());
    if (bar) rows[23] = in_cells(std::string(26, ' ') + "ФУНКЦИЯ   ПРОЦЕДУРА   ВЫХОД", screen.columns());
    return rows;
  };
  auto differences = [&](const Emulator& screen, bool bar) {
    const std::vector<std::string> rows = expected_rows(screen, bar);
    std::string found;
    for (int row = 1; row <= screen.rows(); ++row) {
      if (screen.row_text(row) != rows[static_cast<std::size_t>(row - 1)]) {
        found += "row " + std::to_string(row) + ": \"" + screen.row_text(row) + "\"\n";
      }
    }
    return found;
  };

  SessionOptions options;
  options.prefill = patterned_prefill(80, 25, Position{1, 12});
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until([&](const Emulator& s) {
    return s.text(1, 6, lab6::zero_count_length) == counts_b && lab6::menu_shows(s, 1);
  })) << session.screen_dump();

  // Shorter than the bar's row: the terminal pushes rows 1 to 5 out.
  session.resize(80, 20);
  EXPECT_TRUE(session.wait_until([&](const Emulator& s) { return differences(s, false).empty(); }, 3s))
      << differences(session.screen(), false) << session.screen_dump();
  next_frame(session, session.child_pid(), keys::right, 5s);
  session.settle(50ms);
  EXPECT_EQ(differences(session.screen(), false), "") << session.screen_dump();

  // Back to the start's size: the bar is drawn again, with the highlight
  // moved while it was out of sight.
  session.resize(80, 25);
  EXPECT_TRUE(
      session.wait_until([&](const Emulator& s) { return differences(s, true).empty() && lab6::menu_shows(s, 2); }, 3s))
      << differences(session.screen(), true) << lab6::describe_menu(session.screen()) << session.screen_dump();
  ASSERT_FALSE(session.has_exited()) << *session.exit_status();
  EXPECT_FALSE(session.emulator_autowraps()) << "autowrap on while it runs";

  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 3)));
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
}

// Narrowed so that the bar's row ends inside a label: the glyph drawn in the
// terminal's last column leaves the terminal's cursor on that column, and
// every move after it starts from there.
TEST(Lab6Resize, NarrowedIntoTheBarTheLabelsAndTheCursorStayInPlace) {
  struct Case {
    int columns;
    std::string_view keys;  // typed at the new size
    int item;               // highlighted after them
    std::string_view bar;   // row 24 from column 25 to the right edge
    std::optional<Position> cursor;
  };
  const Case cases[] = {
      // ВЫХОД's second letter is in the last column; the cursor goes back
      // to the end of ПРОЦЕДУРА.
      {50, "", 2, "  ФУНКЦИЯ   ПРОЦЕДУРА   ВЫ", Position{46, 24}},
      // ФУНКЦИЯ's sixth letter is in the last column, and it is drawn again
      // in yellow; the cursor after it is off the screen.
      {32, keys::left, 1, "  ФУНКЦИ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    PtySession session;
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
    session.send(keys::right);
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
    session.resize(c.columns, 25);
    ASSERT_TRUE(session.wait_until([&](const Emulator& s) { return s.text(25, 24, c.columns - 24) == c.bar; }))
        << session.screen_dump();
    // The keys taken, and the program waiting for the next one: their frame
    // is all there, however late the program ran.
    if (!c.keys.empty()) next_frame(session, session.child_pid(), c.keys, 5s);
    session.settle(100ms);

    // The cleared screen shows the title as far as it fits, and the bar.
    for (int row = 1; row <= 25; ++row) {
      std::string expected(static_cast<std::size_t>(c.columns), ' ');
      if (row == 1) expected = in_cells(lab6::title, c.columns);
      if (row == lab6::menu_row) expected = std::string(24, ' ') + std::string(c.bar);
      EXPECT_EQ(session.row_text(row), expected) << "row " << row << "\n" << session.screen_dump();
    }
    for (int i = 0; i < 3; ++i) {
      const lab6::MenuLabel& label = lab6::menu_labels[i];
      const Colour colour = Colour::palette(i + 1 == c.item ? lab6::yellow : lab6::white);
      for (int column = label.first_column; column < label.first_column + label.length && column <= c.columns;
           ++column) {
        EXPECT_EQ(session.cell(column, lab6::menu_row).foreground, colour) << "column " << column;
      }
    }
    if (c.cursor) {
      EXPECT_EQ(session.cursor(), *c.cursor);
    }
  }
}

// A terminal that tells no size at start (0 x 0) is taken as 80 x 25, so the
// bar goes to row 24, which a shorter terminal shows on its last row. Once
// the terminal tells its size, that is a resize like any other: the screen is
// cleared, and only the title, which fits, is drawn again.
TEST(Lab6Resize, ASizeToldOnlyAfterTheStartIsAResize) {
  SessionOptions options;
  options.columns = 58;
  options.rows = 17;
  options.size_known_at_start = false;
  PtySession session(options);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, lab6::title_length) == lab6::title; }))
      << session.screen_dump();
  session.settle(50ms);

  session.resize(58, 17);
  auto only_the_title = [](const Emulator& s) {
    if (s.row_text(1) != std::string(lab6::title) + std::string(58 - lab6::title_length, ' ')) return false;
    for (int row = 2; row <= s.rows(); ++row) {
      if (s.row_text(row) != std::string(58, ' ')) return false;
    }
    return true;
  };
  EXPECT_TRUE(session.wait_until(only_the_title, 3s)) << session.screen_dump();
  next_frame(session, session.child_pid(), keys::right, 5s);
  session.settle(50ms);
  EXPECT_TRUE(only_the_title(session.screen())) << session.screen_dump();
  ASSERT_FALSE(session.has_exited()) << *session.exit_status();

  // Out of sight, the highlight is on ВЫХОД now, which ends the program.
  session.send(keys::right);
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
}

}  // namespace
}  // namespace e2e
