// The ways lab6 ends from its menu: "ВЫХОД" with status 0, Ctrl-Break
// (Ctrl-\ typed, or SIGINT) with status 255. Each blanks the bar, leaves
// the rest of the screen as it was and gives the terminal back as it found it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

void wait_for_item(PtySession& session, int item) {
  ASSERT_TRUE(session.wait_until([item](const Emulator& s) { return lab6::menu_shows(s, item); }))
      << "waiting for item " << item << "\n"
      << lab6::describe_menu(session.screen()) << session.screen_dump();
}

void choose_exit(PtySession& session) {
  session.send(keys::right);
  wait_for_item(session, 2);
  session.send(keys::right);
  wait_for_item(session, 3);
  session.send(keys::enter);
}

void ctrl_break_on_first_item(PtySession& session) { session.send(keys::ctrl_backslash); }

void ctrl_break_on_second_item(PtySession& session) {
  session.send(keys::right);
  wait_for_item(session, 2);
  session.send(keys::ctrl_backslash);
}

void interrupt_signal(PtySession& session) { session.send_signal(SIGINT); }

struct Ending {
  const char* name;
  int columns;
  int rows;
  void (*act)(PtySession&);
  int status;
  // After "ВЫХОД" the main loop has set white: the bar is blanked in white
  // on black. After a break it is blanked in the menu's colour.
  bool blanked_in_white;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

const Ending endings[] = {
    {"exit_item", 80, 25, choose_exit, 0, true},
    {"exit_item_on_24_rows", 80, 24, choose_exit, 0, true},
    {"ctrl_backslash", 80, 25, ctrl_break_on_first_item, 255, false},
    {"ctrl_backslash_on_the_second_item", 80, 25, ctrl_break_on_second_item, 255, false},
    // On the last row of the terminal a line feed sent as such would scroll
    // the whole screen; the bar's own scroll must not.
    {"ctrl_backslash_on_24_rows", 80, 24, ctrl_break_on_first_item, 255, false},
    {"sigint", 80, 25, interrupt_signal, 255, false},
};

class Lab6End : public testing::TestWithParam<Ending> {};

TEST_P(Lab6End, BlanksTheBarKeepsTheScreenAndRestoresTheTerminal) {
  const Ending& ending = GetParam();
  SessionOptions options;
  options.columns = ending.columns;
  options.rows = ending.rows;
  options.prefill = patterned_prefill(ending.columns, ending.rows, Position{5, 10});
  PtySession session(options);
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;

  ending.act(session);
  if (HasFatalFailure()) return;
  const ExitStatus status = session.wait_exit(5s);
  ASSERT_TRUE(status.exited_with(ending.status)) << status << "\n" << session.screen_dump();

  // The bar: columns 25 to 55 of row 24 blank on black, the cursor on its
  // left edge.
  for (int column = lab6::menu_first_column; column <= lab6::menu_last_column; ++column) {
    Cell cell = session.cell(column, lab6::menu_row);
    EXPECT_EQ(cell.text, " ") << "bar column " << column;
    EXPECT_EQ(cell.background, Colour::palette(lab6::black)) << "bar column " << column;
    if (ending.blanked_in_white) {
      EXPECT_EQ(cell.foreground, Colour::palette(lab6::white)) << "bar column " << column;
    }
  }
  EXPECT_EQ(session.cursor(), (Position{25, 24}));
  EXPECT_TRUE(session.cursor_visible());

  // Everything else as it was: the title and the earlier screen.
  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
  EXPECT_EQ(session.cell(1, 1).foreground, Colour::palette(lab6::light_grey));
  EXPECT_EQ(session.cell(1, 1).background, Colour::palette(lab6::black));
  EXPECT_EQ(prefill_differences(session.screen(), lab6::title_length + 1, ending.columns, 1), "");
  for (int row = 2; row <= ending.rows; ++row) {
    if (row == lab6::menu_row) continue;
    EXPECT_EQ(prefill_differences(session.screen(), 1, ending.columns, row), "") << "row " << row;
  }
  EXPECT_EQ(prefill_differences(session.screen(), 1, lab6::menu_first_column - 1, lab6::menu_row), "");
  EXPECT_EQ(prefill_differences(session.screen(), lab6::menu_last_column + 1, ending.columns, lab6::menu_row), "");

  // The terminal as it was before the start.
  ASSERT_TRUE(session.termios_at_exit().has_value());
  EXPECT_EQ(termios_difference(session.termios_at_start(), *session.termios_at_exit()), "");
  EXPECT_EQ(session.last_private_mode(7), true) << "autowrap not turned back on";
  EXPECT_TRUE(session.emulator_autowraps());
  EXPECT_FALSE(session.screen().alternate_screen());
  const Cell pen = session.screen().pen();
  EXPECT_EQ(pen.foreground, Colour::terminal_default()) << "the next prompt would be coloured";
  EXPECT_EQ(pen.background, Colour::terminal_default()) << "the next prompt would be coloured";
  EXPECT_FALSE(pen.bold || pen.blink || pen.reverse || pen.underline || pen.italic) << pen;

  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, Lab6End, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(Lab6Streams, StandardOutputRedirectedToAFileStaysEmpty) {
  char path[] = "/tmp/lab6_stdout_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  SessionOptions options;
  // Neither standard input nor standard output is the terminal: the program
  // finds its terminal through /dev/tty.
  options.standard_input = Stream::null_device();
  options.standard_output = Stream::file(path);
  PtySession session(options);
  wait_for_item(session, 1);
  if (!HasFatalFailure()) choose_exit(session);
  const ExitStatus status = session.wait_exit(5s);
  struct stat file {};
  const int stat_result = stat(path, &file);
  std::remove(path);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(status.exited_with(0)) << status;
  ASSERT_EQ(stat_result, 0);
  EXPECT_EQ(file.st_size, 0);
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.standard_error(), "");
}

}  // namespace
}  // namespace e2e
