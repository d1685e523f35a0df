// lab6 on terminals of many sizes runs to "ВЫХОД" (Right, Right, Enter) and
// ends with status 0, the terminal given back. Where the bar's window does
// not fit, the window is refused: the labels land on the first row, and the
// end blanks the whole screen; where it fits, the bar is drawn, blanked at
// the end, and nothing else on the screen changes, also beyond the 255
// columns the program's screen can have.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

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
      ASSERT_TRUE(holds(lab6::wait_for_menu(session, item)));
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

// On 80 x 6 both windows are refused, so the whole screen is the window:
// the labels land on row 1 over the title, and the zero counts start on row
// 6, where the line end after the first one scrolls the whole screen. The
// terminal scrolls with it, the text that was there before included.
TEST(Lab6SmallScreen, TheProcedureScrollsEverythingTheTerminalShows) {
  constexpr int columns = 80;
  constexpr int rows = 6;
  SessionOptions options;
  options.columns = columns;
  options.rows = rows;
  options.prefill = patterned_prefill(columns, rows, Position{5, 5});
  PtySession session(options);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return labels_on_the_first_row_show(s, 1); }))
      << session.screen_dump();
  session.send(keys::right);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return labels_on_the_first_row_show(s, 2); }))
      << session.screen_dump();
  session.send(keys::enter);

  // Row r shows what row r + 1 showed, the program's own text aside.
  std::vector<std::vector<Cell>> expected(rows + 1);
  for (int row = 1; row < rows; ++row) {
    for (int column = 1; column <= columns; ++column) expected[row].push_back(prefill_cell(column, row + 1));
  }
  expected[rows].resize(columns);
  auto write = [&](int column, int row, std::string_view text, int colour) {
    Cell cell;
    cell.foreground = Colour::palette(colour);
    cell.background = Colour::palette(lab6::black);
    for (std::size_t i = 0; i < text.size();) {
      // One UTF-8 character to a cell.
      std::size_t length = 1;
      while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
      cell.text = std::string(text.substr(i, length));
      expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++ - 1)] = cell;
      i += length;
    }
  };
  // The reopened menu, its first item highlighted.
  for (int i = 0; i < 3; ++i) {
    const lab6::MenuLabel& label = lab6::menu_labels[i];
    write(label.first_column - lab6::menu_first_column + 1, 1, label.text, i == 0 ? lab6::yellow : lab6::white);
  }
  // The first count went to column 2 of row 6 and moved up with the scroll;
  // the second starts at the left edge of the blank bottom row.
  write(2, 5, lab6::zero_count(lab6::zeros_in_a, 20), lab6::white);
  write(35, 5, std::string(46, ' '), lab6::white);
  write(1, 6, lab6::zero_count(lab6::zeros_in_b, 4), lab6::white);
  write(34, 6, std::string(47, ' '), lab6::white);

  auto differences = [&](const Emulator& screen) {
    std::ostringstream out;
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const Cell& e = expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)];
        if (screen.cell(column, row) != e)
          out << "cell " << Position{column, row} << ": " << screen.cell(column, row) << ", expected " << e << "\n";
      }
    }
    return out.str();
  };
  session.wait_until([&](const Emulator& s) { return differences(s).empty(); }, 3s);
  EXPECT_EQ(differences(session.screen()), "") << session.screen_dump();
  EXPECT_EQ(session.cursor(), (Position{10, 1}));

  session.send(keys::right);
  session.send(keys::right);
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
}

}  // namespace
}  // namespace e2e
