// lab6 as it starts in a terminal that already shows text: the title and the
// menu bar appear in their colours, nothing else on the screen changes, and
// the terminal is in raw mode without autowrap while the program waits.
#include <gtest/gtest.h>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct ScreenSize {
  int columns;
  int rows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenSize; without it a failed test would print the parameter as raw bytes.
void PrintTo(const ScreenSize& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }

// The suffix of each test's name, such as 80x25. GoogleTest accepts only letters, digits and
// underscores there and refuses duplicates, so a size may be listed once.
std::string size_name(const testing::TestParamInfo<ScreenSize>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
}

class Lab6Start : public testing::TestWithParam<ScreenSize> {
 protected:
  // Call it only from a running TEST_P, since GetParam() has no value elsewhere.
  static SessionOptions options() {
    SessionOptions options;
    options.columns = GetParam().columns;
    options.rows = GetParam().rows;
    options.prefill = patterned_prefill(options.columns, options.rows, Position{5, 10});
    return options;
  }
};

TEST_P(Lab6Start, DrawsTitleAndMenuOverTheEarlierScreenAndNothingElse) {
  const int columns = GetParam().columns;
  const int rows = GetParam().rows;
  PtySession session(options());
  // Stops the test here if the menu never comes, as the checks below need a finished first frame.
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));

  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
  // The text comparison above says nothing of colours, so they are checked cell by cell.
  for (int column = 1; column <= lab6::title_length; ++column) {
    Cell cell = session.cell(column, 1);
    EXPECT_EQ(cell.foreground, Colour::palette(lab6::light_grey)) << "title column " << column;
    EXPECT_EQ(cell.background, Colour::palette(lab6::black)) << "title column " << column;
    EXPECT_FALSE(cell.bold || cell.blink || cell.reverse) << "title column " << column << ": " << cell;
  }

  EXPECT_EQ(prefill_differences(session.screen(), lab6::title_length + 1, columns, 1), "");
  for (int row = 2; row <= rows; ++row) {
    // The labels replace part of this row, so it is checked in pieces below.
    if (row == lab6::menu_row) continue;
    EXPECT_EQ(prefill_differences(session.screen(), 1, columns, row), "") << "row " << row;
  }
  // Row 24: everything but the three labels, the gaps of the bar included.
  const int row = lab6::menu_row;
  // The labels cover columns 27 to 33, 37 to 45 and 49 to 53. The bar's window spans 25 to 55, so
  // its unwritten edges must still show the earlier text too.
  EXPECT_EQ(prefill_differences(session.screen(), 1, 26, row), "");
  EXPECT_EQ(prefill_differences(session.screen(), 34, 36, row), "");
  EXPECT_EQ(prefill_differences(session.screen(), 46, 48, row), "");
  EXPECT_EQ(prefill_differences(session.screen(), 54, columns, row), "");

  // Just past the first label, which ends in column 33.
  EXPECT_EQ(session.cursor(), (Position{34, 24}));
  EXPECT_TRUE(session.cursor_visible());
  // The exit status is dereferenced only when the check fails, that is, once there is one.
  EXPECT_FALSE(session.has_exited()) << *session.exit_status();
}

TEST_P(Lab6Start, RunsInRawModeWithoutAutowrapOnTheMainScreen) {
  PtySession session(options());
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));

  const termios now = session.current_termios();
  EXPECT_FALSE(now.c_lflag & ECHO);
  EXPECT_FALSE(now.c_lflag & ICANON);
  EXPECT_FALSE(now.c_iflag & ICRNL) << "Enter must arrive as 13";
  EXPECT_FALSE(now.c_iflag & IXON) << "Ctrl-S and Ctrl-Q must reach the program";

  EXPECT_EQ(session.last_private_mode(7), false) << "autowrap is not turned off";
  EXPECT_FALSE(session.emulator_autowraps());
  EXPECT_FALSE(session.screen().alternate_screen());
  // Fails only if the last request for the mode turned it on; a mode never requested passes.
  for (int mode : {47, 1047, 1049}) {
    EXPECT_NE(session.last_private_mode(mode), true) << "alternate screen mode " << mode;
  }
  EXPECT_EQ(session.screen().bell_count(), 0);
  EXPECT_EQ(session.standard_output(), "");
}

// Row 24 is the last row on 80x24 and has one below it on 80x25; 100x30 adds columns to the right
// as well.
INSTANTIATE_TEST_SUITE_P(Sizes, Lab6Start, testing::Values(ScreenSize{80, 25}, ScreenSize{80, 24}, ScreenSize{100, 30}),
                         size_name);

}  // namespace
}  // namespace e2e
