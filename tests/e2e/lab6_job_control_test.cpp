// lab6 stopped and continued from outside, as a shell's job: a stop signal
// hands the terminal back exactly as it was found before the process stops;
// on SIGCONT the program takes raw mode again, clears whatever the terminal
// shows by then (a shell may have scrolled the program's own text up),
// repaints every cell it has drawn, and carries on where it was.
#include <gtest/gtest.h>

#include <csignal>

#include "checks.h"
#include "lab6_screen.h"
#include "pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct Stop {
  const char* name;
  int signal;
  // A stop the program can see coming gives the terminal back first;
  // SIGSTOP cannot be caught, so only the continue is seen.
  bool restores_while_stopped;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

const Stop stops[] = {
    {"sigtstp", SIGTSTP, true},
    {"sigttin", SIGTTIN, true},
    {"sigttou", SIGTTOU, true},
    {"sigstop", SIGSTOP, false},
};

bool in_raw_mode(const termios& modes) {
  return (modes.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (modes.c_iflag & (ICRNL | IXON)) == 0;
}

// What a shell leaves while lab6 is stopped: a few lines at the bottom that
// scroll the screen, so that lab6's bar stands three rows higher; then what
// some other program might leave: words in other colours on the title's row,
// the menu's row and a row lab6 never writes, and the cursor elsewhere.
constexpr std::string_view other_program =
    "\x1b[25;1H\r\n\r\n\r\n\x1b[0;31;44mother\x1b[1;50Hother\x1b[24;1Hother\x1b[12;1Hother\x1b[0m\x1b[5;5H";

class Lab6JobControl : public testing::TestWithParam<Stop> {};

TEST_P(Lab6JobControl, StopsWithTheTerminalRestoredAndRepaintsOnContinue) {
  const Stop& stop = GetParam();
  SessionOptions options;
  options.as_job = true;
  options.prefill = patterned_prefill(80, 25, Position{5, 10});
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
  ASSERT_TRUE(in_raw_mode(session.current_termios()));

  session.send_signal(stop.signal);
  ASSERT_TRUE(session.wait_for_state('T')) << "not stopped by " << stop.name;
  // What it wrote before stopping may still be on its way.
  session.settle(50ms);
  if (stop.restores_while_stopped) {
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.current_termios()), "");
    EXPECT_EQ(session.last_private_mode(7), true) << "autowrap not turned back on";
    EXPECT_TRUE(session.emulator_autowraps());
    const Cell pen = session.screen().pen();
    EXPECT_EQ(pen.foreground, Colour::terminal_default()) << "the shell's prompt would be coloured";
    EXPECT_EQ(pen.background, Colour::terminal_default()) << "the shell's prompt would be coloured";
  }
  // It stays stopped.
  ASSERT_EQ(session.process_status().value_or(ProcessStatus{}).state, 'T');

  session.draw_over(other_program);
  const std::size_t before_continue = session.output_size();
  session.send_signal(SIGCONT);
  const auto repainted = [](const Emulator& s) {
    return s.text(1, 1, lab6::title_length) == lab6::title && lab6::menu_shows(s, 2);
  };
  ASSERT_TRUE(session.wait_until(repainted, 5s)) << "not repainted after SIGCONT\n"
                                                 << lab6::describe_menu(session.screen()) << session.screen_dump();
  session.settle(50ms);
  EXPECT_TRUE(repainted(session.screen())) << session.screen_dump();
  EXPECT_EQ(session.cell(1, 1).foreground, Colour::palette(lab6::light_grey));
  EXPECT_EQ(session.cell(1, 1).background, Colour::palette(lab6::black));
  // Only what lab6 drew is on the screen: the scrolled copy of its bar and
  // the other program's words are gone.
  for (int row = 2; row <= 25; ++row) {
    if (row != lab6::menu_row) {
      EXPECT_EQ(session.row_text(row), std::string(80, ' ')) << "row " << row;
    }
  }
  EXPECT_EQ(session.text(lab6::title_length + 1, 1, 80 - lab6::title_length),
            std::string(80 - lab6::title_length, ' '));
  EXPECT_EQ(session.text(1, lab6::menu_row, 26), std::string(26, ' '));
  EXPECT_EQ(e2e::last_private_mode(session.output_since(before_continue), 7), false) << "autowrap not turned off again";
  EXPECT_FALSE(session.emulator_autowraps());
  EXPECT_TRUE(in_raw_mode(session.current_termios()));

  // And it carries on where it was.
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 3)));
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Lab6JobControl, testing::ValuesIn(stops),
                         [](const testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
