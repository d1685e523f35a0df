// The ways lab6 ends, one table: "ВЫХОД" with status 0; Ctrl-Break
// (Ctrl-\\ typed, typed ahead or reported with its modifiers, SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, the terminal hung up) with status 255; a write to
// the terminal that fails, reported on standard output with status 5; every
// other signal that ends a process, which ends it as it would have. Each
// leaves the rest of the screen as it was and gives the terminal back as it
// found it: termios, autowrap, colours for what comes next. Then the ends
// outside the table: SIGINT over and over, a terminal that stops reading, a
// break signal at start-up, standard streams closed or too few descriptors,
// no terminal at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): ptsname, POSIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

void wait_for_item(PtySession& session, int item) { ASSERT_TRUE(holds(lab6::wait_for_menu(session, item))); }

void choose_exit(PtySession& session) {
  session.send(keys::right);
  wait_for_item(session, 2);
  session.send(keys::right);
  wait_for_item(session, 3);
  session.send(keys::enter);
}

void ctrl_break_on_first_item(PtySession& session) { session.send(keys::ctrl_backslash); }

// xterm's modifyOtherKeys, left on by an earlier program, reports Ctrl-\ by
// its character and modifiers.
void ctrl_break_reported_by_modify_other_keys(PtySession& session) { session.send("\x1b[27;5;92~"); }

// kitty's keyboard protocol, left on by an earlier program (foot with flags
// 31): every key a report with its event type, a key let go too.
void ctrl_break_in_kittys_protocol(PtySession& session) { session.send("\x1b[92;5:1u\x1b[92;5:3u"); }

void exit_in_kittys_protocol(PtySession& session) {
  constexpr std::string_view right_pressed_and_let_go = "\x1b[1;1:1C\x1b[1;1:3C";
  session.send(right_pressed_and_let_go);
  wait_for_item(session, 2);
  session.send(right_pressed_and_let_go);
  wait_for_item(session, 3);
  // The keypad's Enter.
  session.send("\x1b[57414;1:1u\x1b[57414;1:3u");
}

void ctrl_break_on_second_item(PtySession& session) {
  session.send(keys::right);
  wait_for_item(session, 2);
  session.send(keys::ctrl_backslash);
}

// Typed in one burst: the break is noticed at once, however many keys came
// before it, and ends the read of the first; the keys before it are
// discarded, so ПРОЦЕДУРА never runs.
void ctrl_break_typed_after_right_and_enter(PtySession& session) {
  session.send(std::string(keys::right) + std::string(keys::enter) + std::string(keys::ctrl_backslash));
}

template <int signal_number>
void send_signal(PtySession& session) {
  session.send_signal(signal_number);
}

// The real-time signals are numbered at run time.
void send_first_real_time_signal(PtySession& session) { session.send_signal(SIGRTMIN); }
void send_last_real_time_signal(PtySession& session) { session.send_signal(SIGRTMAX); }

void hang_up(PtySession& session) { session.hang_up(); }

// Under a write that fails at the second frame: Right makes that frame, and
// the program ends as soon as its write has failed.
void right_for_the_second_frame(PtySession& session) { session.send(keys::right); }

// Under a write that fails at the first frame: nothing to do, the program
// ends by itself.
void nothing(PtySession& /*session*/) {}

ExitStatus exited(int code) { return ExitStatus{ExitStatus::Kind::exited, code, 0}; }
ExitStatus killed_by(int signal_number) { return ExitStatus{ExitStatus::Kind::signalled, -1, signal_number}; }

enum class Bar {
  // Blanked on black: after "ВЫХОД" in white, after a break in the
  // highlight's yellow, which the "^C" and the line end were written in;
  // this terminal keeps an erased cell's foreground, and a terminal that
  // draws its cursor in the colours of the cell under it shows it.
  blanked,
  // Nothing was drawn after the menu came up.
  first_item_highlighted,
  // Nothing was drawn at all: every cell shows what it showed before.
  nothing_drawn,
  // The terminal went away: nothing more can be seen.
  unseen,
};

enum class Launch {
  directly,
  // As a shell's foreground job: a hang-up signals the session leader, the
  // stand-in shell, and the program only finds its input at an end.
  as_a_job,
  // Under strace, which makes the write(2) call of the first frame, or of
  // the second, fail with EIO; and with a break signal that comes as the
  // write fails.
  write_fails_at_the_first_frame,
  write_fails_at_the_second_frame,
  write_fails_at_the_second_frame_with_a_break,
};

struct Ending {
  const char* name;
  void (*act)(PtySession&);
  ExitStatus status;
  Bar bar;
  int columns = 80;
  int rows = 25;
  Launch launch = Launch::directly;
  // A pattern standard output must match in full; empty: nothing at all.
  const char* standard_output = "";
  // From the act to the end of the process.
  Milliseconds ends_within = 5000ms;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// The run-time error report of a failed output check.
constexpr const char* write_failure_report = "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n";

const Ending endings[] = {
    {"exit_item", choose_exit, exited(0), Bar::blanked},
    {"exit_item_on_24_rows", choose_exit, exited(0), Bar::blanked, 80, 24},
    {"ctrl_backslash", ctrl_break_on_first_item, exited(255), Bar::blanked},
    {"ctrl_backslash_on_the_second_item", ctrl_break_on_second_item, exited(255), Bar::blanked},
    // On the last row of the terminal a line feed sent as such would scroll
    // the whole screen; the bar's own scroll must not.
    {"ctrl_backslash_on_24_rows", ctrl_break_on_first_item, exited(255), Bar::blanked, 80, 24},
    {"ctrl_backslash_reported_with_its_modifiers", ctrl_break_reported_by_modify_other_keys, exited(255), Bar::blanked},
    {"ctrl_backslash_in_kittys_keyboard_protocol", ctrl_break_in_kittys_protocol, exited(255), Bar::blanked},
    {"exit_item_in_kittys_keyboard_protocol", exit_in_kittys_protocol, exited(0), Bar::blanked},
    {"ctrl_backslash_typed_ahead", ctrl_break_typed_after_right_and_enter, exited(255), Bar::blanked},
    {"sigint", send_signal<SIGINT>, exited(255), Bar::blanked},
    {"sigterm", send_signal<SIGTERM>, exited(255), Bar::blanked},
    {"sigquit", send_signal<SIGQUIT>, exited(255), Bar::blanked},
    // Sent from outside, the terminal still there: a break like the others.
    {"sighup", send_signal<SIGHUP>, exited(255), Bar::blanked, 80, 25, Launch::directly, "", 1000ms},
    // The terminal hung up: the kernel sends SIGHUP, and from then on reads
    // return nothing and writes fail. Nothing may block or spin then.
    {"terminal_hung_up", hang_up, exited(255), Bar::unseen, 80, 25, Launch::directly, "", 1000ms},
    // The same without the signal: the end of keyboard input.
    {"keyboard_input_ends", hang_up, exited(255), Bar::unseen, 80, 25, Launch::as_a_job, "", 1000ms},
    // A frame that cannot be written ends the program at once, before it
    // waits for a key: the first, which would have shown the title and the
    // menu, or a later one.
    {"write_failure_at_the_first_frame", nothing, exited(5), Bar::nothing_drawn, 80, 25,
     Launch::write_fails_at_the_first_frame, write_failure_report, 1000ms},
    {"write_failure", right_for_the_second_frame, exited(5), Bar::first_item_highlighted, 80, 25,
     Launch::write_fails_at_the_second_frame, write_failure_report, 1000ms},
    // A break that comes as the write fails: the report, then the break's
    // "^C" (the frame after the failed one is written) and status 255.
    {"write_failure_with_a_break", right_for_the_second_frame, exited(255), Bar::blanked, 80, 25,
     Launch::write_fails_at_the_second_frame_with_a_break, write_failure_report, 1000ms},
    // Every other signal that ends a process: the terminal is put back, then
    // the signal ends the process as it would have.
    {"sigsegv", send_signal<SIGSEGV>, killed_by(SIGSEGV), Bar::first_item_highlighted},
    {"sigabrt", send_signal<SIGABRT>, killed_by(SIGABRT), Bar::first_item_highlighted},
    {"sigbus", send_signal<SIGBUS>, killed_by(SIGBUS), Bar::first_item_highlighted},
    {"sigfpe", send_signal<SIGFPE>, killed_by(SIGFPE), Bar::first_item_highlighted},
    {"sigill", send_signal<SIGILL>, killed_by(SIGILL), Bar::first_item_highlighted},
    {"sigtrap", send_signal<SIGTRAP>, killed_by(SIGTRAP), Bar::first_item_highlighted},
    {"sigsys", send_signal<SIGSYS>, killed_by(SIGSYS), Bar::first_item_highlighted},
    {"sigxcpu", send_signal<SIGXCPU>, killed_by(SIGXCPU), Bar::first_item_highlighted},
    {"sigxfsz", send_signal<SIGXFSZ>, killed_by(SIGXFSZ), Bar::first_item_highlighted},
    {"sigusr1", send_signal<SIGUSR1>, killed_by(SIGUSR1), Bar::first_item_highlighted},
    {"sigusr2", send_signal<SIGUSR2>, killed_by(SIGUSR2), Bar::first_item_highlighted},
    {"sigalrm", send_signal<SIGALRM>, killed_by(SIGALRM), Bar::first_item_highlighted},
    {"sigvtalrm", send_signal<SIGVTALRM>, killed_by(SIGVTALRM), Bar::first_item_highlighted},
    {"sigprof", send_signal<SIGPROF>, killed_by(SIGPROF), Bar::first_item_highlighted},
    {"sigio", send_signal<SIGIO>, killed_by(SIGIO), Bar::first_item_highlighted},
    {"sigpwr", send_signal<SIGPWR>, killed_by(SIGPWR), Bar::first_item_highlighted},
    {"sigstkflt", send_signal<SIGSTKFLT>, killed_by(SIGSTKFLT), Bar::first_item_highlighted},
    {"sigrtmin", send_first_real_time_signal, killed_by(SIGRTMIN), Bar::first_item_highlighted},
    {"sigrtmax", send_last_real_time_signal, killed_by(SIGRTMAX), Bar::first_item_highlighted},
};

// How many write(2) calls lab6 makes up to its first frame: one, or more
// where a sanitizer's run-time writes on its own account. Counted on a run
// of its own, which is sure to make the same calls.
std::optional<long long> writes_up_to_the_first_frame(SessionOptions options) {
  options.record_frames = false;  // the calls of lab6 itself, which strace then runs
  PtySession session(options);
  if (!lab6::wait_for_menu(session, 1).empty()) return std::nullopt;
  // Waiting for a key, it makes no calls at all.
  session.settle(20ms);
  const std::optional<ProcessIo> io = process_io(session.program_pid());
  if (!io) return std::nullopt;
  return io->write_calls;
}

class Lab6End : public testing::TestWithParam<Ending> {};

// Runs the program under strace with the write of its first or second frame
// made to fail, and `signal` (if any) sent as it fails; the injection needs
// the call traced, the trace itself goes nowhere. Returns what went wrong, if
// anything.
std::string fail_a_frame_write(SessionOptions& options, const std::string& strace, int frame,
                               const std::string& signal = "") {
  const std::optional<long long> first_frame = writes_up_to_the_first_frame(options);
  if (!first_frame) return "cannot count the write calls of a run";
  const std::string when = std::to_string(*first_frame + frame - 1);
  run_under_strace(options, strace,
                   {"-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                    "inject=write:error=EIO" + (signal.empty() ? "" : ":signal=" + signal) + ":when=" + when});
  return {};
}

bool write_fails(Launch launch) {
  return launch == Launch::write_fails_at_the_first_frame || launch == Launch::write_fails_at_the_second_frame ||
         launch == Launch::write_fails_at_the_second_frame_with_a_break;
}

TEST_P(Lab6End, EndsAsExpectedKeepsTheScreenAndRestoresTheTerminal) {
  const Ending& ending = GetParam();
  SessionOptions options;
  options.columns = ending.columns;
  options.rows = ending.rows;
  options.prefill = patterned_prefill(ending.columns, ending.rows, Position{5, 10});
  // The crashes are sent on purpose: no core files.
  options.dump_core = false;
  options.as_job = ending.launch == Launch::as_a_job;
  if (write_fails(ending.launch)) {
    const std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const int frame = ending.launch == Launch::write_fails_at_the_first_frame ? 1 : 2;
    const std::string signal = ending.launch == Launch::write_fails_at_the_second_frame_with_a_break ? "SIGINT" : "";
    ASSERT_EQ(fail_a_frame_write(options, strace, frame, signal), "");
  }
  PtySession session(options);
  if (ending.bar != Bar::nothing_drawn) wait_for_item(session, 1);
  if (HasFatalFailure()) return;

  const auto act_time = Clock::now();
  ending.act(session);
  if (HasFatalFailure()) return;
  const ExitStatus status = session.wait_exit(5s);
  const auto took = std::chrono::duration_cast<Milliseconds>(Clock::now() - act_time);
  ASSERT_EQ(status, ending.status) << session.standard_error() << "\n" << session.screen_dump();
  EXPECT_LE(took.count(), ending.ends_within.count()) << "ms to end";

  switch (ending.bar) {
    case Bar::blanked: {
      // The bar: columns 25 to 55 of row 24 blank on black, the cursor on its
      // left edge.
      const Colour pen = Colour::palette(ending.status == exited(0) ? lab6::white : lab6::yellow);
      for (int column = lab6::menu_first_column; column <= lab6::menu_last_column; ++column) {
        Cell cell = session.cell(column, lab6::menu_row);
        EXPECT_EQ(cell.text, " ") << "bar column " << column;
        EXPECT_EQ(cell.background, Colour::palette(lab6::black)) << "bar column " << column;
        EXPECT_EQ(cell.foreground, pen) << "bar column " << column;
      }
      EXPECT_EQ(session.cursor(), (Position{25, 24}));
      break;
    }
    case Bar::first_item_highlighted:
      EXPECT_TRUE(lab6::menu_shows(session.screen(), 1)) << lab6::describe_menu(session.screen());
      break;
    case Bar::nothing_drawn:
      for (int row = 1; row <= ending.rows; ++row) {
        EXPECT_EQ(prefill_differences(session.screen(), 1, ending.columns, row), "") << "row " << row;
      }
      break;
    case Bar::unseen:
      break;
  }
  EXPECT_TRUE(session.cursor_visible());

  // Everything else as it was: the title and the earlier screen.
  if (ending.bar != Bar::nothing_drawn) {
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
  }

  // The terminal as it was before the start, unless it is gone.
  if (ending.bar != Bar::unseen) {
    EXPECT_EQ(lab6::restoration_problems(session), "");
  }

  EXPECT_TRUE(std::regex_match(session.standard_output(), std::regex(ending.standard_output)))
      << testing::PrintToString(session.standard_output());
  EXPECT_EQ(session.standard_error(), "");
  if (write_fails(ending.launch) && session.standard_output().size() > 30) {
    // The location is an offset into the executable, not an address in memory.
    const std::string location = session.standard_output().substr(21, 4) + session.standard_output().substr(26, 4);
    struct stat file {};
    ASSERT_EQ(stat(lab6_binary().c_str(), &file), 0);
    EXPECT_LT(std::stoul(location, nullptr, 16), static_cast<unsigned long>(file.st_size)) << location;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Lab6End, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// SIGINT sent again and again until lab6 is gone: the first is a break, and
// none of those that follow may change the end it began, nor the terminal
// it gives back. The window is narrow, so many runs: 50, or as many as
// LAB6_E2E_BREAK_RUNS says.
TEST(Lab6RepeatedBreak, SigintInATightLoopEndsWith255EveryTime) {
  const char* asked = std::getenv("LAB6_E2E_BREAK_RUNS");
  const int runs = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 50;
  std::map<std::string, int> ends;
  long long signals_sent = 0;
  for (int run = 0; run < runs; ++run) {
    PtySession session;
    wait_for_item(session, 1);
    if (HasFatalFailure()) return;
    while (!session.has_exited()) {
      session.send_signal(SIGINT);
      ++signals_sent;
    }
    const ExitStatus status = session.wait_exit(5s);
    ++ends[testing::PrintToString(status)];
    EXPECT_EQ(status, exited(255)) << "run " << run;
    EXPECT_EQ(lab6::restoration_problems(session), "") << "run " << run;
  }
  std::string summary;
  for (const auto& [end, count] : ends) summary += " " + std::to_string(count) + " " + end + ";";
  std::printf("%d runs, %lld SIGINT sent:%s\n", runs, signals_sent, summary.c_str());
  EXPECT_EQ(ends[testing::PrintToString(exited(255))], runs) << summary;
}

// Right, Enter and Ctrl-\\ in one burst: the break is seen with the first
// key, so its read ends the program before the highlight moves. No label is
// drawn again after the burst, as it would be for a highlight on ПРОЦЕДУРА,
// nor the break's "^C", which the line end blanks with the bar.
TEST(Lab6BreakTypedAhead, EndsTheReadOfTheFirstKeyBeforeTheHighlightMoves) {
  PtySession session;
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;
  const std::size_t before = session.output_size();
  ctrl_break_typed_after_right_and_enter(session);
  ASSERT_EQ(session.wait_exit(5s), exited(255)) << session.screen_dump();
  const std::string after = session.output_since(before);
  for (const lab6::MenuLabel& label : lab6::menu_labels) {
    EXPECT_EQ(after.find(label.text), std::string::npos) << label.text << " drawn after the burst";
  }
  EXPECT_EQ(after.find("^C"), std::string::npos) << "the break's ^C is blanked with the bar before any frame";
}

// A break discards every key typed and not yet read, also what the program
// has not taken from the terminal yet: nothing is left for the shell to
// read. The keys are typed while lab6 is stopped, so that all of them wait
// in the terminal when it is continued: Ctrl-\\, then more than one read
// takes.
TEST(Lab6BreakDiscardsKeys, NoKeyTypedBeforeTheEndIsLeftForTheShell) {
  PtySession session;
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;
  session.send_signal(SIGSTOP);
  ASSERT_TRUE(session.wait_for_state('T'));
  const std::string typed = std::string(keys::ctrl_backslash) + std::string(1000, 'x') + "\r";
  session.send(typed);
  session.send_signal(SIGCONT);
  ASSERT_EQ(session.wait_exit(5s), exited(255)) << session.screen_dump();

  // What the shell would read next: the terminal's input, seen from its side.
  const int terminal = ::open(::ptsname(session.master_fd()), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int waiting = -1;
  EXPECT_EQ(::ioctl(terminal, FIONREAD, &waiting), 0);
  ::close(terminal);
  EXPECT_EQ(waiting, 0) << "bytes of the keys typed ahead left for the shell";
  EXPECT_EQ(lab6::restoration_problems(session), "");
}

// The terminal stops reading while lab6 draws: Right and Left typed over
// and over, each pair two frames that nobody takes, until its output and
// then its keys are stuck. A break signal must end lab6 within a second all
// the same, with status 255 and the terminal modes put back; what the
// terminal never read of the frames is dropped, so that autowrap and the
// colours can still be put back once it reads again.
TEST(Lab6StalledTerminal, ABreakSignalEndsItWithinASecond) {
  SessionOptions options;
  options.prefill = patterned_prefill(80, 25, Position{5, 10});
  PtySession session(options);
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;

  // Straight to the terminal, its output never read: until the keys have
  // stayed stuck for a while, lab6 no longer reads them.
  std::string moves;
  for (int i = 0; i < 512; ++i) moves += std::string(keys::right) + std::string(keys::left);
  std::size_t sent = 0;
  auto stuck_since = Clock::now();
  const auto give_up = Clock::now() + 20s;
  while (Clock::now() - stuck_since < 300ms) {
    ASSERT_LT(Clock::now(), give_up) << "the terminal's output never filled up";
    const ssize_t n =
        write(session.master_fd(), moves.data() + sent % moves.size(), moves.size() - sent % moves.size());
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      stuck_since = Clock::now();
    } else {
      usleep(10000);
    }
  }

  const auto signalled = Clock::now();
  session.send_signal(SIGTERM);
  // Still without reading the terminal: the end must not wait for it.
  auto took = Milliseconds(0);
  for (;;) {
    const std::optional<ProcessStatus> now = session.process_status();
    took = std::chrono::duration_cast<Milliseconds>(Clock::now() - signalled);
    if (!now || now->state == 'Z' || took > 3s) break;
    usleep(5000);
  }
  EXPECT_LE(took.count(), 1000) << "ms to end after SIGTERM, " << sent << " bytes of keys typed";
  std::printf("ended %lld ms after SIGTERM, %zu bytes of keys typed\n", static_cast<long long>(took.count()), sent);
  EXPECT_TRUE(holds(lab6::end_problems(session, 255)));
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

// The terminal stops reading while lab6 draws, as an XOFF-ed screen or a
// frozen pane does: Right and Left typed, few enough that the keys still
// fit in the terminal's input, many enough that a frame's write waits for
// the terminal. Ctrl-\\ typed then is a break at once: lab6 ends within a
// second with status 255 and the modes put back, while the terminal still
// does not read, or once it reads again, slowly. What reaches a terminal
// that reads holds no character cut in two: a frame given up part way is
// ended on a character's boundary before the end's sequences.
struct StalledBreak {
  const char* name;
  // Once Ctrl-\\ is typed, the terminal reads 16 bytes every 20 ms;
  // otherwise nothing until lab6 has ended.
  bool reads_slowly;
};

void PrintTo(const StalledBreak& stalled, std::ostream* out) { *out << stalled.name; }

class Lab6StalledTerminalBreak : public testing::TestWithParam<StalledBreak> {};

// Where `bytes` holds a lead byte of UTF-8 without all of its continuation
// bytes after it; npos when nowhere.
std::size_t cut_character(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t rest = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (std::size_t k = 1; k <= rest; ++k)
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
  }
  return std::string_view::npos;
}

TEST_P(Lab6StalledTerminalBreak, CtrlBackslashEndsItWithinASecond) {
  SessionOptions options;
  options.prefill = patterned_prefill(80, 25, Position{5, 10});
  options.record_frames = false;
  PtySession session(options);
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;
  const std::size_t read_before = session.output_size();
  const pid_t program = session.program_pid();

  // Straight to the terminal, its output never read: 800 moves, about 28 KB
  // of frames, until the program's writes stop.
  std::string moves;
  for (int i = 0; i < 400; ++i) moves += std::string(keys::right) + std::string(keys::left);
  ASSERT_EQ(write(session.master_fd(), moves.data(), moves.size()), static_cast<ssize_t>(moves.size()));
  long long written = -1;
  auto still_since = Clock::now();
  const auto give_up = Clock::now() + 20s;
  while (Clock::now() - still_since < 300ms) {
    ASSERT_LT(Clock::now(), give_up) << "the program's writes never stopped";
    const long long now = process_io(program).value_or(ProcessIo{}).bytes_written;
    if (now != written) {
      written = now;
      still_since = Clock::now();
    }
    usleep(10000);
  }
  int unread_output = 0;
  ASSERT_EQ(ioctl(session.master_fd(), FIONREAD, &unread_output), 0);
  ASSERT_GT(unread_output, 4000) << "the program did not wait for the terminal";

  ASSERT_EQ(write(session.master_fd(), keys::ctrl_backslash.data(), 1), 1);
  const auto typed = Clock::now();
  std::string read_slowly;
  auto took = Milliseconds(0);
  for (;;) {
    const std::optional<ProcessStatus> now = session.process_status();
    took = std::chrono::duration_cast<Milliseconds>(Clock::now() - typed);
    if (!now || now->state == 'Z' || took > 3s) break;
    if (GetParam().reads_slowly) {
      char bytes[16];
      const ssize_t n = read(session.master_fd(), bytes, sizeof bytes);
      if (n > 0) read_slowly.append(bytes, static_cast<std::size_t>(n));
    }
    usleep(20000);
  }
  EXPECT_LE(took.count(), 1000) << "ms to end after Ctrl-\\";
  std::printf("ended %lld ms after Ctrl-\\\n", static_cast<long long>(took.count()));
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(255)) << status;
  ASSERT_TRUE(session.termios_at_exit());
  EXPECT_EQ(termios_difference(session.termios_at_start(), *session.termios_at_exit()), "");
  // Everything the terminal got: what was read before it stopped, what it
  // read slowly, the rest.
  const std::string got = session.output().substr(0, read_before) + read_slowly + session.output_since(read_before);
  EXPECT_EQ(last_private_mode(got, 7), true) << "autowrap not put back";
  // Of a terminal that read nothing meanwhile, the kernel keeps, when the
  // program drops what is not read, the piece it had taken in already (on
  // Linux the first 4095 bytes not read), cut wherever that was full; the
  // program cannot know where, and nothing it sends mends it. Where the
  // terminal reads, every byte is as the program sent it.
  if (GetParam().reads_slowly) {
    const std::size_t cut = cut_character(got);
    EXPECT_EQ(cut, std::string::npos) << "a character cut in two, before: "
                                      << testing::PrintToString(got.substr(cut, 16));
  }
  EXPECT_EQ(session.standard_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, Lab6StalledTerminalBreak,
                         testing::Values(StalledBreak{"reading_nothing", false},
                                         StalledBreak{"reading_slowly_again", true}),
                         [](const testing::TestParamInfo<StalledBreak>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// A break signal during start-up, once the break hook is in place.
//
// In the foreground it comes while lab6 takes the terminal (strace delivers
// it as the raw-mode ioctl is entered): lab6 ends at its first break check,
// the title's, with "^C" after the title and status 255. In the background,
// as after `lab6 &`, taking the terminal stops lab6 before it has drawn
// anything; sent the signal and continued, as a shell's `kill %1` does, it
// ends with 255 and leaves the terminal untouched.

struct StartBreak {
  const char* name;
  int signal;
  bool in_background;
};

void PrintTo(const StartBreak& start_break, std::ostream* out) { *out << start_break.name; }

const StartBreak start_breaks[] = {
    {"sigint_while_taking_the_terminal", SIGINT, false}, {"sigterm_while_taking_the_terminal", SIGTERM, false},
    {"sighup_while_taking_the_terminal", SIGHUP, false}, {"sigquit_while_taking_the_terminal", SIGQUIT, false},
    {"sigint_in_the_background", SIGINT, true},          {"sigterm_in_the_background", SIGTERM, true},
    {"sighup_in_the_background", SIGHUP, true},          {"sigquit_in_the_background", SIGQUIT, true},
};

// Which ioctl call of a run sets the raw mode: the first TCSETS, counted
// from 1 among all the run's ioctl calls (a sanitizer's run time may make
// some of its own). Nothing if the count fails.
std::optional<int> raw_mode_ioctl(const std::string& strace) {
  const TemporaryDirectory directory;
  const std::string log = directory.file("ioctl.log");
  {
    PtySession session(lab6_under_strace(strace, {"-f", "-qq", "-o", log, "-e", "trace=ioctl"}));
    if (!lab6::wait_for_menu(session, 1).empty()) return std::nullopt;
    session.send(std::string(keys::right) + std::string(keys::right) + std::string(keys::enter));
    if (!session.wait_exit(5s).exited_with(0)) return std::nullopt;
  }
  int index = 0;
  for (const TracedCall& call : parse_strace_log(read_whole_file(log))) {
    if (call.name != "ioctl") continue;
    ++index;
    if (call.arguments.size() > 1 && call.arguments[1].find("TCSETS") != std::string::npos) return index;
  }
  return std::nullopt;
}

class Lab6StartBreak : public testing::TestWithParam<StartBreak> {};

TEST_P(Lab6StartBreak, EndsWith255AtTheFirstBreakCheck) {
  const StartBreak& start_break = GetParam();
  SessionOptions options;
  options.prefill = patterned_prefill(80, 25, Position{5, 10});
  if (start_break.in_background) {
    options.as_job = true;
    options.in_background = true;
  } else {
    const std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const std::optional<int> raw_mode = raw_mode_ioctl(strace);
    ASSERT_TRUE(raw_mode.has_value()) << "cannot find the raw-mode ioctl of a run";
    run_under_strace(
        options, strace,
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=ioctl", "-e",
         "inject=ioctl:signal=" + std::to_string(start_break.signal) + ":when=" + std::to_string(*raw_mode)});
  }
  PtySession session(options);
  if (start_break.in_background) {
    ASSERT_TRUE(session.wait_for_state('T')) << "not stopped for the terminal in the background";
    session.send_signal(start_break.signal);
    session.send_signal(SIGCONT);
  }
  const ExitStatus status = session.wait_exit(5s);
  ASSERT_EQ(status, exited(255)) << session.standard_error() << "\n" << session.screen_dump();
  if (start_break.in_background) {
    EXPECT_EQ(session.output(), "") << "the terminal was written from the background";
    ASSERT_TRUE(session.termios_at_exit().has_value());
    EXPECT_EQ(termios_difference(session.termios_at_start(), *session.termios_at_exit()), "");
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(prefill_differences(session.screen(), 1, 80, row), "") << "row " << row;
    }
  } else {
    EXPECT_EQ(session.text(1, 1, lab6::title_length + 2), std::string(lab6::title) + "^C");
    EXPECT_EQ(session.cursor(), (Position{1, 2}));
    EXPECT_EQ(prefill_differences(session.screen(), lab6::title_length + 3, 80, 1), "");
    for (int row = 2; row <= 25; ++row) {
      EXPECT_EQ(prefill_differences(session.screen(), 1, 80, row), "") << "row " << row;
    }
    EXPECT_EQ(lab6::restoration_problems(session), "");
  }
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Lab6StartBreak, testing::ValuesIn(start_breaks),
                         [](const testing::TestParamInfo<StartBreak>& info) { return std::string(info.param.name); });

TEST(Lab6Streams, StandardOutputRedirectedToAFileStaysEmpty) {
  const TemporaryDirectory directory;
  const std::string path = directory.file("output");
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
  const int stat_result = stat(path.c_str(), &file);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(status.exited_with(0)) << status;
  ASSERT_EQ(stat_result, 0);
  EXPECT_EQ(file.st_size, 0);
  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.standard_error(), "");
}

// Started with standard input, output and error all closed: they are opened
// on /dev/null before anything else, so neither the terminal nor the wake-up
// pipe takes their numbers (a run-time error report would go into the pipe).
TEST(Lab6Streams, ClosedStandardStreamsAreOpenedOnTheNullDeviceFirst) {
  SessionOptions options;
  options.standard_input = Stream::closed();
  options.standard_output = Stream::closed();
  options.standard_error = Stream::closed();
  options.record_frames = false;  // lab6's own descriptors
  PtySession session(options);
  wait_for_item(session, 1);
  if (HasFatalFailure()) return;
  const std::string descriptors = "/proc/" + std::to_string(session.program_pid()) + "/fd";
  std::map<int, std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator(descriptors)) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) open[std::stoi(entry.path().filename().string())] = target.string();
  }
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(open[fd], "/dev/null") << "descriptor " << fd;
  int terminals = 0;
  int pipes = 0;
  for (const auto& [fd, target] : open) {
    if (fd <= 2) continue;
    if (target == "/dev/tty") ++terminals;
    if (target.starts_with("pipe:")) ++pipes;
  }
  EXPECT_EQ(terminals, 1) << "the terminal above the standard descriptors";
  EXPECT_EQ(pipes, 2) << "the wake-up pipe above the standard descriptors";
  choose_exit(session);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));
}

// Too few descriptors to start (as under `ulimit -n 4`): status 1 and one
// line on standard error that says why.
TEST(Lab6Streams, TooFewFileDescriptorsEndWithStatus1AndOneLine) {
  if (built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's run time needs descriptors of its own";
  SessionOptions options;
  options.open_file_limit = 4;
  PtySession session(options);
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_EQ(status, exited(1));
  EXPECT_EQ(session.standard_error(), "lab6: cannot start: Too many open files\n");
  EXPECT_EQ(session.output(), "") << "written to the terminal it could not start on";
  ASSERT_TRUE(session.termios_at_exit().has_value());
  EXPECT_EQ(termios_difference(session.termios_at_start(), *session.termios_at_exit()), "");
}

// No terminal at all, as under setsid or in a detached job: /dev/tty cannot
// be opened. Neither a terminal on standard input nor none there changes
// that: the program says so in one line and touches nothing.
struct Detached {
  const char* name;
  Stream standard_input;
};

void PrintTo(const Detached& detached, std::ostream* out) { *out << detached.name; }

class Lab6WithoutTerminal : public testing::TestWithParam<Detached> {};

TEST_P(Lab6WithoutTerminal, SaysSoInOneLineAndEndsWithStatus1) {
  SessionOptions options;
  options.controlling_terminal = false;
  options.standard_input = GetParam().standard_input;
  PtySession session(options);
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(1)) << status;
  const std::string& message = session.standard_error();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_TRUE(message.ends_with('\n')) << message;
  EXPECT_NE(message.find("terminal"), std::string::npos) << message;
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.output(), "") << "written to the terminal it does not have";
  EXPECT_EQ(termios_difference(session.termios_at_start(), session.current_termios()), "");
}

INSTANTIATE_TEST_SUITE_P(StandardInput, Lab6WithoutTerminal,
                         testing::Values(Detached{"a_terminal", Stream::terminal()},
                                         Detached{"nothing", Stream::null_device()}),
                         [](const testing::TestParamInfo<Detached>& info) { return std::string(info.param.name); });

// The location the run-time error report gives names a line of the program:
// addr2line reads it in the executable, or, where that is stripped, in its
// debugging file, named by LAB6_DEBUG_FILE (CI runs the packaged program
// so, with LAB6_PROGRAM, against the packaged debugging file).
std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// The statement a failed frame is reported at: the first whose output the
// frame carried, in a file of its own.
struct FailedFrame {
  const char* name;
  int frame;
  void (*act)(PtySession&);
  // The file of the statement: the title's for the first frame, the menu's
  // for the one Right makes.
  const char* file;
};

void PrintTo(const FailedFrame& failed, std::ostream* out) { *out << failed.name; }

class Lab6ErrorLocation : public testing::TestWithParam<FailedFrame> {};

TEST_P(Lab6ErrorLocation, Addr2lineNamesTheFirstStatementTheFailedFrameCarried) {
  const FailedFrame& failed = GetParam();
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::string addr2line = find_program({"/usr/bin/addr2line", "/usr/local/bin/addr2line"});
  if (addr2line.empty()) GTEST_SKIP() << "addr2line is not installed";
  SessionOptions options;
  options.dump_core = false;
  ASSERT_EQ(fail_a_frame_write(options, strace, failed.frame), "");
  PtySession session(options);
  if (failed.frame > 1) wait_for_item(session, 1);
  if (HasFatalFailure()) return;
  failed.act(session);
  ASSERT_TRUE(session.wait_exit(5s).exited_with(5)) << *session.exit_status() << "\n" << session.standard_error();

  std::smatch report;
  const std::string output = session.standard_output();
  ASSERT_TRUE(std::regex_match(output, report, std::regex("Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n")))
      << output;
  const std::string offset = "0x" + report[1].str() + report[2].str();
  const char* debug_file = std::getenv("LAB6_DEBUG_FILE");
  const std::string file = debug_file != nullptr ? debug_file : lab6_binary();
  const std::string lookup = command_output(addr2line + " -f -C -e '" + file + "' " + offset);

  // Two lines: the function, then file:line.
  std::smatch found;
  ASSERT_TRUE(std::regex_match(lookup, found, std::regex("([^\n]+)\n([^\n]+)\n"))) << "addr2line: " << lookup;
  EXPECT_NE(found[1].str(), "??") << "no symbols in " << file;
  const std::string line = found[2].str();
  std::printf("%s in %s: %s, %s\n", offset.c_str(), file.c_str(), found[1].str().c_str(), line.c_str());
  if (line.starts_with("??:")) {
    // Without debugging information (a build without -g) there is no line
    // to name; with it, there must be one.
    if (command_output("grep -c -a -F .debug_line '" + file + "'") == "0\n") {
      GTEST_SKIP() << file << " has no line information";
    }
  }
  std::smatch named;
  ASSERT_TRUE(std::regex_search(line, named, std::regex(std::string("(/.*") + failed.file + "):([1-9][0-9]*)")))
      << "addr2line names " << line << " for " << offset << " in " << file;
  // The line named is the check that closes the statement, not one near it.
  std::ifstream source(named[1].str());
  ASSERT_TRUE(source) << "cannot read " << named[1].str();
  std::string text;
  for (int number = std::stoi(named[2].str()); number > 0 && std::getline(source, text);) --number;
  EXPECT_NE(text.find("check_output()"), std::string::npos) << line << " is: " << text;
}

const FailedFrame failed_frames[] = {
    {"first_frame", 1, nothing, "app/program\\.cpp"},
    {"second_frame", 2, right_for_the_second_frame, "app/menu\\.cpp"},
};

INSTANTIATE_TEST_SUITE_P(Frames, Lab6ErrorLocation, testing::ValuesIn(failed_frames),
                         [](const testing::TestParamInfo<FailedFrame>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
