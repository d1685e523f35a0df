// The terminal's answers to the start-up queries, from a terminal that
// answers on its own schedule: late (a far link), in pieces, not at all, or
// after a stop or a break. However they come, no byte of them is ever left
// for whatever reads the terminal after lab6 (a shell would read them as
// typed), none is echoed by a terminal given back to line mode, and
// autowrap is left as the answer said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "console/terminal/terminal.h"
#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view queries = "\x1b[?7$p\x1b[c";
// A terminal's answers, autowrap reset: as a VT220-like terminal sends them.
constexpr std::string_view answers = "\x1b[?7;2$y\x1b[?62;22c";

// Reads until `when`.
void run_until(PtySession& session, Clock::time_point when) {
  while (Clock::now() < when && !session.has_exited())
    session.pump(std::chrono::duration_cast<Milliseconds>(when - Clock::now()) + 1ms);
}

// Reads until the queries have been sent; returns when they were seen.
Clock::time_point wait_for_the_queries(PtySession& session) {
  const Clock::time_point limit = Clock::now() + 5s;
  while (session.output().find(queries) == std::string::npos && Clock::now() < limit) session.pump(5ms);
  EXPECT_NE(session.output().find(queries), std::string::npos) << "no queries sent";
  return Clock::now();
}

// Sends the answers at `at`, whole (gaps empty) or a byte at a time with the
// gaps between them taken in turn.
void answer(PtySession& session, Clock::time_point at, const std::vector<Milliseconds>& gaps) {
  run_until(session, at);
  if (gaps.empty()) {
    session.send(answers);
    return;
  }
  Clock::time_point next = Clock::now();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) next += gaps[(i - 1) % gaps.size()];
    run_until(session, next);
    session.send(answers.substr(i, 1));
  }
}

// What is waiting to be read on the terminal, as a program that reads it
// next (a shell) would get it: counted with line editing off for a moment,
// so that a line not yet ended counts too. Nothing is taken from it.
int unread_input(const PtySession& session) {
  const int master = session.master_fd();
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    ADD_FAILURE() << "cannot open the terminal";
    return -1;
  }
  termios modes{};
  tcgetattr(slave, &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(slave, TCSANOW, &raw);
  int count = -1;
  ioctl(slave, FIONREAD, &count);
  tcsetattr(slave, TCSANOW, &modes);
  close(slave);
  return count;
}

// What a terminal in line mode echoes of the answers: the ESC as ^[.
bool answers_echoed(std::string_view output) {
  return output.find("^[") != std::string_view::npos || output.find("$y") != std::string_view::npos;
}

void expect_nothing_left(PtySession& session, std::size_t end_output) {
  // Anything sent after the end would arrive by now.
  session.settle(100ms, 1s);
  EXPECT_EQ(unread_input(session), 0) << "the answers are left for the shell";
  EXPECT_FALSE(answers_echoed(session.output_since(end_output))) << session.screen_dump();
}

SessionOptions answering_late() {
  SessionOptions options;
  options.answer_queries = false;
  options.prefill = patterned_prefill(80, 25, Position{5, 10}) + "\x1b[?7l";
  return options;
}

struct LateAnswers {
  const char* name;
  std::string keys;  // typed as soon as the queries are out
  Milliseconds answer_after;
  std::vector<Milliseconds> gaps;  // between the answers' bytes; none: in one piece
  int status;
};

void PrintTo(const LateAnswers& late, std::ostream* out) { *out << late.name; }

class Lab6SlowAnswers : public testing::TestWithParam<LateAnswers> {};

TEST_P(Lab6SlowAnswers, NoneOfThemIsLeftForTheShell) {
  const LateAnswers& late = GetParam();
  PtySession session(answering_late());
  const Clock::time_point queried = wait_for_the_queries(session);
  session.send(late.keys);
  answer(session, queried + late.answer_after, late.gaps);
  EXPECT_TRUE(holds(lab6::end_problems(session, late.status)));
  EXPECT_EQ(session.last_private_mode(7), false) << "autowrap not left as the terminal said";
  expect_nothing_left(session, session.output_size());
}

const std::string right_right_enter = std::string(keys::right) + std::string(keys::right) + std::string(keys::enter);

INSTANTIATE_TEST_SUITE_P(
    Answers, Lab6SlowAnswers,
    testing::Values(LateAnswers{"at_once", right_right_enter, 0ms, {}, 0},
                    LateAnswers{"after_150ms", right_right_enter, 150ms, {}, 0},
                    LateAnswers{"after_600ms", right_right_enter, 600ms, {}, 0},
                    LateAnswers{"in_pieces", right_right_enter, 0ms, {10ms, 30ms, 20ms}, 0},
                    LateAnswers{"in_pieces_after_a_break", std::string(keys::ctrl_backslash), 50ms, {30ms, 10ms}, 255},
                    LateAnswers{"after_a_break", std::string(keys::ctrl_backslash), 150ms, {}, 255}),
    [](const testing::TestParamInfo<LateAnswers>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A mode report once the answers are in (the device attributes' answer, the
// last, has come), or once their wait is over, answers no query of lab6's:
// it was pasted, or it is another program's late answer. It is no key and
// decides nothing: the end leaves autowrap as the terminal's own answer said.

struct LateReport {
  const char* name;
  bool autowraps;  // the terminal, before the program
  std::string_view report;
  // The emulator answers the queries at once; otherwise the terminal sends
  // its mode report alone, and the late one comes after the answers' wait.
  bool emulator_answers;
};

void PrintTo(const LateReport& late, std::ostream* out) { *out << late.name; }

class Lab6LateModeReport : public testing::TestWithParam<LateReport> {};

TEST_P(Lab6LateModeReport, IsDroppedAndTheEndLeavesAutowrapAsTheAnswerSaid) {
  const LateReport& late = GetParam();
  SessionOptions options;
  options.prefill = late.autowraps ? "" : "\x1b[?7l";
  options.answer_queries = late.emulator_answers;
  PtySession session(options);
  if (late.emulator_answers) {
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
    session.settle(100ms);
  } else {
    const Clock::time_point queried = wait_for_the_queries(session);
    session.send(late.autowraps ? "\x1b[?7;1$y" : "\x1b[?7;2$y");
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
    run_until(session, queried + std::chrono::milliseconds(console::terminal_answer_wait_ms) + 500ms);
  }
  session.send(late.report);
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
  session.send(std::string(keys::right) + std::string(keys::enter));
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
  EXPECT_EQ(session.last_private_mode(7), late.autowraps);
}

INSTANTIATE_TEST_SUITE_P(Reports, Lab6LateModeReport,
                         testing::Values(LateReport{"reset_after_the_answers", true, "\x1b[?7;2$y", true},
                                         LateReport{"reset_for_good_after_the_answers", true, "\x1b[?7;4$y", true},
                                         LateReport{"set_after_the_answers", false, "\x1b[?7;1$y", true},
                                         LateReport{"set_for_good_after_the_answers", false, "\x1b[?7;3$y", true},
                                         LateReport{"reset_after_the_wait_with_no_device_attributes", true,
                                                    "\x1b[?7;2$y", false}),
                         [](const testing::TestParamInfo<LateReport>& info) { return std::string(info.param.name); });

// A break signal before the answers: the end waits for them like any end.
TEST(Lab6AnswersOnTheirOwnSchedule, ABreakSignalBeforeSlowAnswersLeavesNoneOfThem) {
  PtySession session(answering_late());
  const Clock::time_point queried = wait_for_the_queries(session);
  run_until(session, queried + 5ms);
  session.send_signal(SIGTERM);
  answer(session, queried + 150ms, {});
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(255)) << status;
  EXPECT_EQ(session.last_private_mode(7), false);
  expect_nothing_left(session, session.output_size());
}

// A break that comes in the middle of an answer (read with its first half,
// or between its pieces) drops the keys, not the answer: the rest of it,
// which comes while the end waits, still completes it.
TEST(Lab6AnswersOnTheirOwnSchedule, AnAnswerCutInTwoByABreakIsStillTaken) {
  PtySession session(answering_late());
  wait_for_the_queries(session);
  // "ESC [ ? 7 ;" with the break, "2 $ y" and the device attributes after it.
  const std::size_t half = answers.find(';') + 1;
  session.send(std::string(keys::ctrl_backslash) + std::string(answers.substr(0, half)));
  // The break's frame, the bar blanked by its line end, comes once the keys
  // are dropped.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) {
    return s.text(lab6::menu_first_column, lab6::menu_row, 31) == std::string(31, ' ');
  })) << session.screen_dump();
  ASSERT_FALSE(session.has_exited()) << "ended without waiting for the answers: " << *session.exit_status();
  session.send(answers.substr(half));
  EXPECT_TRUE(holds(lab6::end_problems(session, 255)));
  EXPECT_EQ(session.last_private_mode(7), false) << "autowrap not left as the terminal said";
  expect_nothing_left(session, session.output_size());
}

// A stop before the answers: the terminal is given back to the shell, which
// would read them as typed. Keys typed before the stop are still the
// program's when it is continued.
struct EarlyStop {
  const char* name;
  int signal;
  // SIGSTOP cannot be caught: the program stops as it is, the terminal
  // still raw, and the answers wait for it to be continued.
  bool caught = true;
};

void PrintTo(const EarlyStop& stop, std::ostream* out) { *out << stop.name; }

class Lab6StopBeforeTheAnswers : public testing::TestWithParam<EarlyStop> {};

TEST_P(Lab6StopBeforeTheAnswers, LeavesNoneOfThemForTheShell) {
  SessionOptions options = answering_late();
  options.as_job = true;
  PtySession session(options);
  const Clock::time_point queried = wait_for_the_queries(session);
  session.send(right_right_enter);
  run_until(session, queried + 30ms);
  session.send_signal(GetParam().signal);
  answer(session, queried + 90ms, {});
  ASSERT_TRUE(session.wait_for_state('T')) << "not stopped";
  run_until(session, queried + 180ms);
  if (GetParam().caught) {
    // Stopped, the terminal is the shell's: nothing of the answers is there.
    EXPECT_EQ(unread_input(session), 0) << "the answers are left for the shell";
    EXPECT_FALSE(answers_echoed(session.output())) << session.screen_dump();
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.current_termios()), "");
  }
  session.send_signal(SIGCONT);
  // The keys typed before the stop choose ВЫХОД.
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
  EXPECT_EQ(session.last_private_mode(7), false) << "autowrap not left as the terminal said";
  expect_nothing_left(session, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Lab6StopBeforeTheAnswers,
                         testing::Values(EarlyStop{"sigtstp", SIGTSTP}, EarlyStop{"sigttin", SIGTTIN},
                                         EarlyStop{"sigstop", SIGSTOP, false}),
                         [](const testing::TestParamInfo<EarlyStop>& info) { return std::string(info.param.name); });

// A terminal that answers nothing costs one bounded wait: a stop before the
// bound waits for it, and the end after the continue waits no more.
TEST(Lab6AnswersOnTheirOwnSchedule, NoAnswersCostOneWaitOnly) {
  SessionOptions options = answering_late();
  options.as_job = true;
  PtySession session(options);
  const Clock::time_point queried = wait_for_the_queries(session);
  session.send_signal(SIGTSTP);
  ASSERT_TRUE(session.wait_for_state('T', 5s)) << "not stopped";
  const auto stopped_after = std::chrono::duration_cast<Milliseconds>(Clock::now() - queried);
  EXPECT_LT(stopped_after, Milliseconds(console::terminal_answer_wait_ms) + 400ms);
  session.send_signal(SIGCONT);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  const Clock::time_point sent = Clock::now();
  session.send(keys::ctrl_backslash);
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(255)) << status;
  EXPECT_LT(Clock::now() - sent, 400ms) << "waited again for answers that never came";
  expect_nothing_left(session, 0);
}

// Whatever a terminal that does not know a query prints of it (QTerminal and
// zutty print the `p` of DECRQM at the cursor) is drawn over by the first
// frame: on a pre-filled screen with the cursor anywhere, the screen after
// the first frame is the same as where the query is understood.
TEST(Lab6AnswersOnTheirOwnSchedule, NothingPrintedOfAQuerySurvivesTheFirstFrame) {
  SessionOptions options;
  options.prefill = patterned_prefill(80, 25, Position{41, 12});
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.settle();
  std::string printed = session.output();
  const std::size_t query = printed.find("\x1b[?7$p");
  ASSERT_NE(query, std::string::npos);
  // The worst a terminal could do: print every byte after the ESC [.
  printed.replace(query, 6, "?7$p");
  Emulator misreading(80, 25);
  misreading.feed(options.prefill);
  misreading.feed(printed);
  EXPECT_EQ(snapshot_differences(session.screen().snapshot(), misreading.snapshot()), "") << misreading.dump();
}

// ---------------------------------------------------------------------------
// Through an interactive shell, which reads the terminal the moment lab6
// gives it back: whatever is left of the answers would be typed on its
// prompt and run with the next line.

SessionOptions shell_session() {
  SessionOptions options = interactive_shell();
  options.answer_queries = false;
  return options;
}

// Waits for `text` in what was written from `from` on.
bool wait_for_text(PtySession& session, std::string_view text, std::size_t from = 0, Milliseconds limit = 5000ms) {
  const Clock::time_point end = Clock::now() + limit;
  while (session.output_since(from).find(text) == std::string::npos && Clock::now() < end) session.pump(5ms);
  return session.output_since(from).find(text) != std::string::npos;
}

// The job in the terminal's foreground: lab6 while it runs.
pid_t foreground_job(const PtySession& session) { return tcgetpgrp(session.master_fd()); }

// Once lab6 has ended and every answer could have come, the shell runs the
// next command as typed, and has read nothing else.
void expect_a_clean_prompt(PtySession& session) {
  // The prompt after the exit status, however late the shell prints it; then
  // time for anything left of the answers to show on it.
  const std::size_t exited = session.output().rfind("EXIT-");
  ASSERT_NE(exited, std::string::npos) << "no exit status printed";
  ASSERT_TRUE(wait_for_text(session, "$ ", exited)) << session.screen_dump();
  session.settle(300ms, 1s);
  const std::size_t from = session.output_size();
  session.send("echo END-$((6*7))\r");
  ASSERT_TRUE(wait_for_text(session, "END-42", from)) << session.output_since(from) << session.screen_dump();
  const std::string after = session.output_since(from);
  EXPECT_EQ(after.find("command not found"), std::string::npos) << after;
  int row = session.cursor().row;
  while (row > 1 && session.row_text(row).find("END-42") == std::string::npos) --row;
  ASSERT_GT(row, 1) << session.screen_dump();
  const std::string line = session.row_text(row - 1);
  EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), "$ echo END-$((6*7))") << session.screen_dump();
}

struct ShellRun {
  const char* name;
  std::string typed_ahead;  // after the command line, at once
  // Once lab6 has the terminal: a Ctrl-\ typed with the command line would
  // be the shell's (its terminal makes it a signal and drops the line).
  std::string typed_after_the_queries;
  Milliseconds answer_after;
  std::vector<Milliseconds> gaps;
  int signal;  // sent to lab6 5 ms after the queries; 0 for none
  int status;
};

void PrintTo(const ShellRun& run, std::ostream* out) { *out << run.name; }

class Lab6InAShell : public testing::TestWithParam<ShellRun> {};

TEST_P(Lab6InAShell, LeavesTheShellNothingOfTheAnswers) {
  const ShellRun& run = GetParam();
  PtySession session(shell_session());
  ASSERT_TRUE(wait_for_text(session, "$ ")) << session.screen_dump();
  session.send("lab6; echo EXIT-$?\r" + run.typed_ahead);
  const Clock::time_point queried = wait_for_the_queries(session);
  const std::size_t start = session.output_size();
  session.send(run.typed_after_the_queries);
  if (run.signal != 0) {
    run_until(session, queried + 5ms);
    kill(foreground_job(session), run.signal);
  }
  answer(session, queried + run.answer_after, run.gaps);
  ASSERT_TRUE(wait_for_text(session, "EXIT-" + std::to_string(run.status), start)) << session.screen_dump();
  EXPECT_EQ(session.last_private_mode(7), false) << "autowrap not left as the terminal said";
  expect_a_clean_prompt(session);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Lab6InAShell,
    testing::Values(
        ShellRun{"keys_typed_ahead_answers_at_once", right_right_enter, "", 0ms, {}, 0, 0},
        ShellRun{"keys_typed_ahead_answers_after_150ms", right_right_enter, "", 150ms, {}, 0, 0},
        ShellRun{"keys_typed_ahead_answers_after_600ms", right_right_enter, "", 600ms, {}, 0, 0},
        ShellRun{"keys_typed_ahead_answers_in_pieces", right_right_enter, "", 0ms, {10ms, 30ms, 20ms}, 0, 0},
        ShellRun{"a_break_before_the_answers_after_150ms", "", std::string(keys::ctrl_backslash), 150ms, {}, 0, 255},
        ShellRun{
            "a_break_before_the_answers_in_pieces", "", std::string(keys::ctrl_backslash), 50ms, {30ms, 10ms}, 0, 255},
        ShellRun{"sigterm_answers_after_150ms", "", "", 150ms, {}, SIGTERM, 255}),
    [](const testing::TestParamInfo<ShellRun>& info) { return std::string(info.param.name); });

// A stop before the answers gives the terminal to the shell, which prints
// its prompt and reads; `fg` then continues lab6, not a command made of
// the answers.
TEST(Lab6AnswersOnTheirOwnSchedule, AStopInAShellBeforeTheAnswersLeavesItNoneOfThem) {
  PtySession session(shell_session());
  ASSERT_TRUE(wait_for_text(session, "$ ")) << session.screen_dump();
  session.send("lab6\r");
  const Clock::time_point queried = wait_for_the_queries(session);
  const std::size_t start = session.output_size();
  run_until(session, queried + 12ms);
  kill(foreground_job(session), SIGTSTP);
  answer(session, queried + 50ms, {});
  ASSERT_TRUE(wait_for_text(session, "Stopped", start)) << session.screen_dump();
  // The prompt after the notice, however late the shell prints it; then time
  // for anything left of the answers to show on it.
  ASSERT_TRUE(wait_for_text(session, "$ ", session.output().find("Stopped", start))) << session.screen_dump();
  session.settle(300ms, 1s);
  const std::string prompt = session.row_text(session.cursor().row);
  EXPECT_EQ(prompt.substr(0, prompt.find_last_not_of(' ') + 1), "$") << session.screen_dump();
  const std::size_t continued = session.output_size();
  session.send("fg\r");
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1))) << session.output_since(continued);
  EXPECT_EQ(session.output_since(continued).find("command not found"), std::string::npos);
  session.send(keys::ctrl_backslash);
  // The shell's again once lab6 has ended: keys typed before would go with
  // the break.
  const Clock::time_point limit = Clock::now() + 5s;
  while (foreground_job(session) != session.child_pid() && Clock::now() < limit) session.pump(5ms);
  const std::size_t ended = session.output_size();
  session.send("echo EXIT-$?\r");
  ASSERT_TRUE(wait_for_text(session, "EXIT-255", ended)) << session.screen_dump();
  expect_a_clean_prompt(session);
}

}  // namespace
}  // namespace e2e
