// lab6 stopped and continued as a shell's job, by a signal from outside or
// by the terminal's suspend character (Ctrl-Z, or what `stty susp` made it):
// the stop hands the terminal back exactly as it was found before the
// process stops; on SIGCONT the program takes raw mode again, clears
// whatever the terminal shows by then (a shell may have scrolled the
// program's own text up), repaints every cell it has drawn, and carries on
// where it was. Where nothing can stop it, the suspend character changes
// nothing shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct Stop {
  const char* name;
  // Sent from outside; 0 when `key` is typed instead.
  int signal;
  std::string_view key;
  // The terminal's suspend character at start; none: a fresh pty's, Ctrl-Z.
  std::optional<cc_t> suspend_character;
  // A stop the program can see coming gives the terminal back first;
  // SIGSTOP cannot be caught, so only the continue is seen.
  bool restores_while_stopped;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

constexpr cc_t ctrl_y = 0x19;

const Stop stops[] = {
    {"sigtstp", SIGTSTP, {}, {}, true},    {"sigttin", SIGTTIN, {}, {}, true},
    {"sigttou", SIGTTOU, {}, {}, true},    {"sigstop", SIGSTOP, {}, {}, false},
    {"ctrl_z", 0, keys::ctrl_z, {}, true}, {"ctrl_y_made_the_suspend_character", 0, "\x19", ctrl_y, true},
};

// A fresh pty's settings, with another suspend character.
termios with_suspend_character(cc_t character) {
  termios modes{};
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0) return modes;
  EXPECT_EQ(tcgetattr(master, &modes), 0);
  close(master);
  modes.c_cc[VSUSP] = character;
  return modes;
}

// lab6's raw mode: no echo, no line editing, Enter as CR, no flow control,
// and of the signal characters only the suspend character, as it was found
// (`suspend`), or none where no stop can be made.
bool in_raw_mode(const termios& modes, cc_t suspend) {
  return (modes.c_lflag & (ECHO | ICANON)) == 0 && (modes.c_iflag & (ICRNL | IXON)) == 0 &&
         (modes.c_lflag & ISIG) != 0 && modes.c_cc[VINTR] == _POSIX_VDISABLE && modes.c_cc[VQUIT] == _POSIX_VDISABLE &&
         modes.c_cc[VSUSP] == suspend;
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
  if (stop.suspend_character) options.initial_termios = with_suspend_character(*stop.suspend_character);
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
  ASSERT_TRUE(in_raw_mode(session.current_termios(), session.termios_at_start().c_cc[VSUSP]));

  if (stop.signal != 0) {
    session.send_signal(stop.signal);
  } else {
    session.send(stop.key);
  }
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
  EXPECT_TRUE(in_raw_mode(session.current_termios(), session.termios_at_start().c_cc[VSUSP]));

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

// Ctrl-Z where it is no suspend character, or where no shell could continue
// the program: a key the program ignores, and every cell, the cursor and the
// terminal's modes stay as they were.
struct NoStop {
  const char* name;
  std::optional<cc_t> suspend_character;
  bool as_job;
};

void PrintTo(const NoStop& case_, std::ostream* out) { *out << case_.name; }

const NoStop no_stops[] = {
    {"suspend_character_disabled", _POSIX_VDISABLE, true},
    {"ctrl_y_the_suspend_character", ctrl_y, true},
    // lab6 leads its session: nobody could continue a stop, and the program
    // turns the suspend character off.
    {"no_shell_to_continue_it", {}, false},
};

class Lab6CtrlZ : public testing::TestWithParam<NoStop> {};

TEST_P(Lab6CtrlZ, ChangesNothingShownWhereItCannotStopTheProgram) {
  SessionOptions options;
  options.as_job = GetParam().as_job;
  options.prefill = patterned_prefill(80, 25, Position{5, 10});
  if (GetParam().suspend_character) options.initial_termios = with_suspend_character(*GetParam().suspend_character);
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
  session.settle(50ms);
  const Emulator::Snapshot before = session.screen().snapshot();
  const std::size_t before_key = session.output_size();

  // Read as a key, which brings nothing to draw, and the program waits for
  // the next one.
  EXPECT_EQ(next_frame(session, session.program_pid(), keys::ctrl_z, 5s), "");
  session.settle(200ms);
  EXPECT_NE(session.process_status().value_or(ProcessStatus{}).state, 'T') << "stopped";
  EXPECT_EQ(snapshot_differences(before, session.screen().snapshot()), "");
  EXPECT_EQ(session.output_since(before_key).find("\x1b[2J"), std::string::npos) << "the screen was cleared";
  // Leading its session, the program turns the suspend character off.
  const cc_t suspend = GetParam().as_job ? session.termios_at_start().c_cc[VSUSP] : cc_t{_POSIX_VDISABLE};
  EXPECT_TRUE(in_raw_mode(session.current_termios(), suspend));

  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 3)));
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
}

INSTANTIATE_TEST_SUITE_P(SuspendCharacter, Lab6CtrlZ, testing::ValuesIn(no_stops),
                         [](const testing::TestParamInfo<NoStop>& info) { return std::string(info.param.name); });

// The last row showing `text`, 0 when none does.
int last_row_with(const Emulator& screen, std::string_view text) {
  for (int row = screen.rows(); row >= 1; --row) {
    if (screen.row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The whole round as a user makes it: lab6 started from an interactive
// bash, Ctrl-Z, the shell's notice and prompt on a terminal in line mode,
// `fg`, and the menu as it was.
TEST(Lab6UnderBash, CtrlZStopsItToTheShellAndFgBringsTheMenuBack) {
  constexpr std::string_view prompt = "lab6-test$ ";
  SessionOptions options;
  options.program = "/bin/bash";
  // Without line editing bash reads its commands in the terminal's line
  // mode, and leaves it so while it waits at the prompt.
  options.arguments = {"--norc", "--noprofile", "--noediting", "-i"};
  options.environment = {"TERM=xterm", "PS1=" + std::string(prompt), "HISTFILE=/dev/null"};
  options.standard_output = Stream::terminal();
  options.standard_error = Stream::terminal();
  if (access(options.program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << options.program;
  PtySession session(options);
  // The prompt just before the cursor (after lab6's end it follows the
  // blanked bar on the bar's row).
  const auto prompt_on_last_line = [prompt](const Emulator& s) {
    const int length = static_cast<int>(prompt.size());
    const Position cursor = s.cursor();
    return cursor.column > length && s.text(cursor.column - length, cursor.row, length) == prompt;
  };
  ASSERT_TRUE(session.wait_until(prompt_on_last_line)) << session.screen_dump();

  session.send(lab6_binary() + "\r");
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));

  session.send(keys::ctrl_z);
  const auto stopped = [&](const Emulator& s) {
    const int notice = last_row_with(s, "Stopped");
    return notice > 0 && s.cursor().row > notice && prompt_on_last_line(s);
  };
  ASSERT_TRUE(session.wait_until(stopped)) << session.screen_dump();
  const termios line_mode = session.current_termios();
  EXPECT_EQ(line_mode.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  EXPECT_EQ(line_mode.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
  EXPECT_EQ(termios_difference(session.termios_at_start(), line_mode), "");
  EXPECT_TRUE(session.emulator_autowraps()) << "autowrap not turned back on";
  EXPECT_EQ(session.screen().pen().foreground, Colour::terminal_default()) << "the prompt would be coloured";

  session.send("fg\r");
  const auto repainted = [](const Emulator& s) {
    return s.text(1, 1, lab6::title_length) == lab6::title && lab6::menu_shows(s, 2);
  };
  ASSERT_TRUE(session.wait_until(repainted)) << session.screen_dump();
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 3)));
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until(prompt_on_last_line)) << session.screen_dump();
  session.send("echo status=$?\r");
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return last_row_with(s, "status=0") > 0; }))
      << session.screen_dump();
  session.send("exit\r");
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
}

}  // namespace
}  // namespace e2e
