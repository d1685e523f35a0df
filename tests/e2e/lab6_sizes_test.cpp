// lab6 on terminals of many sizes runs to "ВЫХОД" (Right, Right, Enter) and
// ends with status 0, the terminal given back. Where the bar's window does
// not fit, the window is refused: the labels land on the first row, and the
// end blanks the whole screen; where it fits, the bar is drawn, blanked at
// the end, and nothing else on the screen changes, also beyond the 255
// columns the program's screen can have.
#include <gtest/gtest.h>

#include "pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct Size {
  int columns;
  int rows;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }

bool bar_fits(const Size& size) { return size.columns >= lab6::menu_last_column && size.rows >= lab6::menu_row; }

// Where the bar's window is refused, the menu writes its labels at the same
// places in the whole screen, the window then: over the title on row 1.
bool labels_on_the_first_row_show(const Emulator& screen, int item) {
  for (int i = 0; i < 3; ++i) {
    const lab6::MenuLabel& label = lab6::menu_labels[i];
    const int column = label.first_column - lab6::menu_first_column + 1;
    if (screen.text(column, 1, label.length) != label.text) return false;
    const Colour expected = Colour::palette(i + 1 == item ? lab6::yellow : lab6::white);
    if (screen.cell(column, 1).foreground != expected) return false;
  }
  return true;
}

class Lab6Sizes : public testing::TestWithParam<Size> {};

TEST_P(Lab6Sizes, RunsToTheExitItem) {
  const Size size = GetParam();
  SessionOptions options;
  options.columns = size.columns;
  options.rows = size.rows;
  options.prefill = patterned_prefill(size.columns, size.rows, Position{5, 5});
  PtySession session(options);

  if (bar_fits(size)) {
    for (int item = 1; item <= 3; ++item) {
      ASSERT_TRUE(session.wait_until([item](const Emulator& s) { return lab6::menu_shows(s, item); }))
          << "waiting for item " << item << "\n"
          << lab6::describe_menu(session.screen()) << session.screen_dump();
      session.send(item < 3 ? keys::right : keys::enter);
    }
  } else {
    for (int item = 1; item <= 3; ++item) {
      ASSERT_TRUE(session.wait_until([item](const Emulator& s) { return labels_on_the_first_row_show(s, item); }))
          << "waiting for item " << item << "\n"
          << session.screen_dump();
      session.send(item < 3 ? keys::right : keys::enter);
    }
  }
  const ExitStatus status = session.wait_exit(5s);
  ASSERT_TRUE(status.exited_with(0)) << status << "\n" << session.screen_dump();

  if (!bar_fits(size)) {
    // The window in force at the end is the whole screen, and the end
    // blanks it.
    for (int row = 1; row <= size.rows; ++row) {
      EXPECT_EQ(session.row_text(row), std::string(static_cast<std::size_t>(size.columns), ' ')) << "row " << row;
    }
  } else {
    EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
    EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
    EXPECT_EQ(prefill_differences(session.screen(), lab6::title_length + 1, size.columns, 1), "");
    for (int row = 2; row <= size.rows; ++row) {
      if (row == lab6::menu_row) continue;
      EXPECT_EQ(prefill_differences(session.screen(), 1, size.columns, row), "") << "row " << row;
    }
    EXPECT_EQ(prefill_differences(session.screen(), 1, lab6::menu_first_column - 1, lab6::menu_row), "");
    EXPECT_EQ(prefill_differences(session.screen(), lab6::menu_last_column + 1, size.columns, lab6::menu_row), "");
  }
  EXPECT_EQ(lab6::restoration_problems(session), "");
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, Lab6Sizes,
                         testing::Values(Size{40, 10}, Size{40, 25}, Size{60, 20}, Size{80, 24}, Size{132, 50},
                                         Size{300, 100}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace e2e
