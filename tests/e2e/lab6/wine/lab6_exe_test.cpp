// lab6.exe, the Windows build, under wine in the pseudo-terminal: wine shows
// the program's console on the terminal and turns the terminal's keys into
// console input records, so the same screen checks apply.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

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

// Wine's console shows the black background as the terminal's own.
constexpr lab6::Black wine_black = lab6::Black::or_terminal_default;

bool menu_shows(const Emulator& screen, int item) { return lab6::menu_shows(screen, item, wine_black); }

// Reads the output until the bar shows item `item`; "" or what it shows.
std::string wait_for_menu(PtySession& session, int item, Milliseconds timeout = 5s) {
  return lab6::wait_for_menu(session, item, timeout, wine_black);
}

bool started(const Emulator& screen) {
  return screen.text(1, 1, lab6::title_length) == lab6::title && menu_shows(screen, 1);
}

// Waits for the program's first frame, and for wine to take the terminal's
// input out of line mode (a moment later): keys typed before that would be
// echoed by the terminal itself.
::testing::AssertionResult wait_for_start(PtySession& session) {
  if (!session.wait_until(started, start_time))
    return ::testing::AssertionFailure() << lab6::describe_menu(session.screen()) << session.screen_dump();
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
  ASSERT_TRUE(holds(wait_for_menu(session, 2)));
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until([](const Emulator& s) {
    return s.text(1, 5, lab6::zero_count_length) == lab6::zero_count(lab6::zeros_in_a, 20) &&
           s.text(1, 6, lab6::zero_count_length) == lab6::zero_count(lab6::zeros_in_b, 4) && menu_shows(s, 1);
  })) << session.screen_dump();
  session.send(keys::right);
  session.send(keys::right);
  ASSERT_TRUE(holds(wait_for_menu(session, 3)));
  session.send(keys::enter);
  const ExitStatus status = session.wait_exit(10s);
  EXPECT_TRUE(status.exited_with(0)) << status;
  // The bar is blanked; the title and the counts stay.
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
  EXPECT_EQ(session.text(1, 5, lab6::zero_count_length), lab6::zero_count(lab6::zeros_in_a, 20));
}

// Wine leaves the terminal's signal keys on, so a Ctrl+C typed there reaches
// the program as a console control event sent from outside, not as a key: a
// break. "^C" and a line end go to the menu's one-row window, which blanks it.
TEST(Lab6Wine, ACtrlCEventFromOutsideIsABreak) {
  PtySession session(wine_session());
  ASSERT_TRUE(wait_for_start(session));
  session.send(keys::right);
  ASSERT_TRUE(holds(wait_for_menu(session, 2)));
  session.send(keys::ctrl_c);
  const ExitStatus status = session.wait_exit(10s);
  EXPECT_TRUE(status.exited_with(255)) << status;
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' ')) << session.screen_dump();
  EXPECT_EQ(session.text(1, 1, lab6::title_length), lab6::title);
}

// The console calls lab6.exe makes, as wine's relay trace logs them: the
// main thread's cell writes and cursor moves, cut into the frames between
// its reads of input, and its calls for heap memory once it has started.
struct ConsoleFrame {
  std::vector<std::pair<int, int>> writes;  // columns × rows of each WriteConsoleOutputW
  int cursor_moves = 0;
};

struct RelayTrace {
  std::vector<ConsoleFrame> frames{1};
  // malloc, calloc and realloc of the C run-time (operator new ends there
  // too), from the cells' reading at start to the end.
  int allocations_after_start = 0;
};

RelayTrace read_relay_trace(const std::string& path) {
  RelayTrace trace;
  std::ifstream log(path);
  std::string line;
  std::string main_thread;
  // "0024:Call KERNEL32.WriteConsoleOutputW(00000038,00472620,00010013,00000000,0021fab0) ret=0041a2b3"
  const std::regex call(R"(^([0-9a-f]+):Call (KERNEL32|msvcrt)\.(\w+)\(([^)]*)\))");
  std::smatch match;
  while (std::getline(log, line)) {
    if (!std::regex_search(line, match, call)) continue;
    const std::string thread = match[1];
    const std::string name = match[3];
    // The thread that reads the console's cells at start is the program's.
    if (main_thread.empty() && name == "ReadConsoleOutputW") main_thread = thread;
    if (main_thread.empty() || thread != main_thread) continue;
    ConsoleFrame& frame = trace.frames.back();
    if (match[2] == "msvcrt") {
      if (name == "malloc" || name == "calloc" || name == "realloc") ++trace.allocations_after_start;
    } else if (name == "ReadConsoleInputW") {
      if (!frame.writes.empty() || frame.cursor_moves != 0) trace.frames.emplace_back();
    } else if (name == "WriteConsoleOutputW") {
      // The third argument is the buffer's size, a COORD: rows in the high half.
      std::istringstream arguments(match[4]);
      std::string argument;
      for (int i = 0; i < 3; ++i) std::getline(arguments, argument, ',');
      const unsigned long size = std::stoul(argument, nullptr, 16);
      frame.writes.emplace_back(static_cast<int>(size & 0xFFFF), static_cast<int>(size >> 16));
    } else if (name == "SetConsoleCursorPosition") {
      ++frame.cursor_moves;
    }
  }
  return trace;
}

// Every frame sends only the rows that changed, each run of them as one
// rectangle from the first changed column to the last, and then the cursor;
// and nothing is allocated once the program runs.
TEST(Lab6Wine, EachFrameWritesOnlyWhatChangedInAFewConsoleCallsAndNothingIsAllocated) {
  // The trace is long: it goes however the test ends.
  const TemporaryDirectory directory;
  const std::string path = directory.file("relay.log");
  SessionOptions options = wine_session();
  options.environment = {"TERM=xterm", "LANG=C.UTF-8", "WINEDEBUG=trace+relay"};
  options.standard_error = Stream::file(path);
  {
    PtySession session(options);
    ASSERT_TRUE(wait_for_start(session));
    session.send(keys::right);
    ASSERT_TRUE(holds(wait_for_menu(session, 2, 20s)));
    session.send(keys::enter);
    ASSERT_TRUE(session.wait_until(
        [](const Emulator& s) {
          return s.text(1, 6, lab6::zero_count_length) == lab6::zero_count(lab6::zeros_in_b, 4) && menu_shows(s, 1);
        },
        20s))
        << session.screen_dump();
    session.send(keys::right);
    ASSERT_TRUE(holds(wait_for_menu(session, 2, 20s)));
    session.send(keys::right);
    ASSERT_TRUE(holds(wait_for_menu(session, 3, 20s)));
    session.send(keys::enter);
    const ExitStatus status = session.wait_exit(30s);
    ASSERT_TRUE(status.exited_with(0)) << status;
  }
  const RelayTrace trace = read_relay_trace(path);
  EXPECT_EQ(trace.allocations_after_start, 0);
  const std::vector<ConsoleFrame>& frames = trace.frames;

  using Writes = std::vector<std::pair<int, int>>;
  // The cells of row 24 from the start of label `first` to the end of label
  // `last` (1 to 3).
  const auto labels = [](int first, int last) {
    const lab6::MenuLabel& end = lab6::menu_labels[last - 1];
    return end.first_column + end.length - lab6::menu_labels[first - 1].first_column;
  };
  const int highlight_move = labels(1, 2);
  const int bar = lab6::menu_last_column - lab6::menu_first_column + 1;
  const int results_width = 75;
  const struct {
    const char* what;
    Writes writes;
  } expected[] = {
      {"the title, then the menu bar from its first label to its last", {{lab6::title_length, 1}, {labels(1, 3), 1}}},
      {"Right", {{highlight_move, 1}}},
      {"Enter on ПРОЦЕДУРА: the two result rows, then the bar back on its first item",
       {{results_width, 2}, {highlight_move, 1}}},
      {"Right", {{highlight_move, 1}}},
      {"Right", {{labels(2, 3), 1}}},
      {"Enter on ВЫХОД: the blank bar", {{bar, 1}}},
  };
  ASSERT_EQ(frames.size(), std::size(expected));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].writes, expected[i].writes) << "frame " << i << ": " << expected[i].what;
    EXPECT_EQ(frames[i].cursor_moves, 1) << "frame " << i << ": " << expected[i].what;
    std::printf("frame %zu (%s): %zu WriteConsoleOutputW (", i, expected[i].what, frames[i].writes.size());
    for (const auto& [columns, rows] : frames[i].writes) std::printf(" %dx%d", columns, rows);
    std::printf(" ), %d SetConsoleCursorPosition\n", frames[i].cursor_moves);
  }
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
