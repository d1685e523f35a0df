// lab6.exe, the Windows build, under wine in the pseudo-terminal: wine shows
// the program's console on the terminal and turns the terminal's keys into
// console input records, so the same screen checks apply.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "tests/e2e/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Wine takes a few seconds to start the first time.
constexpr auto start_time = 30s;

// As run from a terminal: wine makes the terminal the program's console only
// when the standard streams are the terminal.
SessionOptions wine_session() {
  SessionOptions options;
  options.program = LAB6_WINE;
  options.arguments = {LAB6_WINDOWS_EXE};
  options.environment = {"TERM=xterm", "LANG=C.UTF-8", "WINEDEBUG=-all"};
  options.standard_output = Stream::terminal();
  options.standard_error = Stream::terminal();
  return options;
}

// The menu bar with item `item` highlighted, as wine's console shows it on a
// terminal: the labels, yellow and white, and the cursor after the yellow
// one. Wine shows the black background as the terminal's own background.
bool menu_shows(const Emulator& screen, int item) {
  for (int i = 0; i < 3; ++i) {
    const lab6::MenuLabel& label = lab6::menu_labels[i];
    if (screen.text(label.first_column, lab6::menu_row, label.length) != label.text) return false;
    const Colour expected = Colour::palette(i + 1 == item ? lab6::yellow : lab6::white);
    for (int column = label.first_column; column < label.first_column + label.length; ++column) {
      const Cell cell = screen.cell(column, lab6::menu_row);
      if (cell.foreground != expected) return false;
      if (cell.background != Colour::palette(lab6::black) && cell.background != Colour::terminal_default())
        return false;
    }
  }
  const lab6::MenuLabel& chosen = lab6::menu_labels[item - 1];
  return screen.cursor() == Position{chosen.first_column + chosen.length, lab6::menu_row};
}

std::string describe_menu(const Emulator& screen) { return lab6::describe_menu(screen); }

bool started(const Emulator& screen) {
  return screen.text(1, 1, lab6::title_length) == lab6::title && menu_shows(screen, 1);
}

// Waits for the program's first frame, and for wine to take the terminal's
// input out of line mode (a moment later): keys typed before that would be
// echoed by the terminal itself.
::testing::AssertionResult wait_for_start(PtySession& session) {
  if (!session.wait_until(started, start_time))
    return ::testing::AssertionFailure() << describe_menu(session.screen()) << session.screen_dump();
  const auto deadline = Clock::now() + 10s;
  while ((session.current_termios().c_lflag & ECHO) != 0) {
    if (Clock::now() > deadline) return ::testing::AssertionFailure() << "the terminal still echoes";
    session.settle(20ms, 50ms);
  }
  return ::testing::AssertionSuccess();
}

TEST(Lab6Wine, ShowsTheTitleAndTheMenuBar) {
  PtySession session(wine_session());
  ASSERT_TRUE(wait_for_start(session));
  for (const lab6::MenuLabel& label : lab6::menu_labels)
    EXPECT_EQ(session.text(label.first_column, lab6::menu_row, label.length), label.text);
}

TEST(Lab6Wine, ProcedureShowsTheZeroCountsThenExitEndsWithStatusZero) {
  PtySession session(wine_session());
  ASSERT_TRUE(wait_for_start(session));
  session.send(keys::right);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return menu_shows(s, 2); }))
      << describe_menu(session.screen()) << session.screen_dump();
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) {
    return s.text(1, 5, 33) == "Количество нулей в матрице А:  20" &&
           s.text(1, 6, 33) == "Количество нулей в матрице Б:   4" && menu_shows(s, 1);
  })) << session.screen_dump();
  session.send(keys::right);
  session.send(keys::right);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return menu_shows(s, 3); }))
      << describe_menu(session.screen()) << session.screen_dump();
  session.send(keys::enter);
  const ExitStatus status = session.wait_exit(10s);
  EXPECT_TRUE(status.exited_with(0)) << status;
  // The bar is blanked; the title and the counts stay.
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
  EXPECT_EQ(session.text(1, 5, 33), "Количество нулей в матрице А:  20");
}

// Wine leaves the terminal's signal keys on, so a Ctrl+C typed there reaches
// the program as a console control event sent from outside, not as a key: a
// break. "^C" and a line end go to the menu's one-row window, which blanks it.
TEST(Lab6Wine, ACtrlCEventFromOutsideIsABreak) {
  PtySession session(wine_session());
  ASSERT_TRUE(wait_for_start(session));
  session.send(keys::right);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return menu_shows(s, 2); }))
      << describe_menu(session.screen()) << session.screen_dump();
  session.send(keys::ctrl_c);
  const ExitStatus status = session.wait_exit(10s);
  EXPECT_TRUE(status.exited_with(255)) << status;
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' ')) << session.screen_dump();
  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
}

TEST(Lab6Wine, WithoutAConsoleSaysSoInOneLineWithStatusOne) {
  SessionOptions options = wine_session();
  options.standard_input = Stream::null_device();
  options.standard_output = Stream::pipe();
  options.standard_error = Stream::pipe();
  options.controlling_terminal = false;
  PtySession session(options);
  const ExitStatus status = session.wait_exit(start_time);
  EXPECT_TRUE(status.exited_with(1)) << status;
  const std::string& error = session.standard_error();
  EXPECT_EQ(error.rfind("lab6: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  EXPECT_EQ(session.standard_output(), "");
}

}  // namespace
}  // namespace e2e
