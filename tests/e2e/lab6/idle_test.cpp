// lab6 at rest costs the machine nothing: while it waits for a key it sleeps
// in one poll with no time-out, is never woken, and makes no system call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto idle_time = 2s;

// Reads the terminal (nothing should come) for `time`.
void stay_idle(PtySession& session, Clock::duration time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) {
    session.pump(std::chrono::duration_cast<Milliseconds>(end - Clock::now()) + 1ms);
  }
}

TEST(Lab6Idle, IsNeverWokenWhileWaitingForAKey) {
  SessionOptions options;
  options.record_frames = false;  // lab6 itself
  PtySession session(options);
  const pid_t program = session.child_pid();
  first_frame(session, program, 5s);
  // An arrow is an escape sequence: no part of it may leave a timer behind.
  next_frame(session, program, keys::right, 5s);
  ASSERT_TRUE(lab6::menu_shows(session.screen(), 2)) << lab6::describe_menu(session.screen());

  const std::optional<ProcessStatus> before = process_status_of(program);
  const std::optional<ProcessIo> io_before = process_io(program);
  const std::optional<BlockedCall> call_before = blocked_call(program);
  ASSERT_TRUE(before && io_before && call_before);
  ASSERT_TRUE(waits_for_input_only(program)) << "sleeps in call " << call_before->number;
  const std::size_t output_before = session.output_size();

  stay_idle(session, idle_time);

  const std::optional<ProcessStatus> after = process_status_of(program);
  const std::optional<ProcessIo> io_after = process_io(program);
  const std::optional<BlockedCall> call_after = blocked_call(program);
  ASSERT_TRUE(after && io_after && call_after);
  std::printf(
      "context switches over %.1f s of waiting: voluntary %ld -> %ld, involuntary %ld -> %ld; "
      "read calls %lld -> %lld, write calls %lld -> %lld\n",
      std::chrono::duration<double>(idle_time).count(), before->voluntary_switches, after->voluntary_switches,
      before->involuntary_switches, after->involuntary_switches, io_before->read_calls, io_after->read_calls,
      io_before->write_calls, io_after->write_calls);
  EXPECT_EQ(after->voluntary_switches, before->voluntary_switches) << "woken while waiting";
  EXPECT_EQ(after->involuntary_switches, before->involuntary_switches) << "ran while waiting";
  EXPECT_EQ(after->state, 'S');
  EXPECT_EQ(io_after->read_calls, io_before->read_calls);
  EXPECT_EQ(io_after->write_calls, io_before->write_calls);
  EXPECT_EQ(call_after->number, call_before->number);
  EXPECT_EQ(call_after->arguments, call_before->arguments) << "not the same call as before";
  EXPECT_EQ(session.output_since(output_before), "") << "written while waiting";

  // It still answers at once.
  next_frame(session, program, keys::left, 5s);
  EXPECT_TRUE(lab6::menu_shows(session.screen(), 1)) << lab6::describe_menu(session.screen());
}

TEST(Lab6Idle, MakesNoSystemCallWhileWaitingForAKey) {
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TemporaryDirectory directory;
  const std::string log = directory.file("strace.log");
  // Every call, with its start and its time inside.
  PtySession session(lab6_under_strace(strace, {"-f", "-qq", "-ttt", "-T", "-xx", "-o", log}));
  const TracedLab6 traced = wait_for_traced_lab6(session, 10s);
  if (!traced.skip.empty()) GTEST_SKIP() << traced.skip;
  ASSERT_TRUE(traced.pid) << traced.failure;
  const pid_t program = *traced.pid;
  first_frame(session, program, 20s);
  ASSERT_TRUE(lab6::menu_shows(session.screen(), 1)) << lab6::describe_menu(session.screen());
  stay_idle(session, idle_time);
  for (const std::string_view key : {keys::right, keys::right, keys::enter}) next_frame(session, program, key, 20s);
  ASSERT_TRUE(session.wait_exit(10s).exited_with(0)) << *session.exit_status() << "\n" << session.standard_error();

  std::vector<TracedCall> calls;
  for (TracedCall& call : parse_strace_log(read_whole_file(log))) {
    if (call.pid == program) calls.push_back(std::move(call));
  }
  // The first key read from the terminal, and the last write to it before
  // (or the last read of the terminal's answers to the start-up frame's
  // queries, which come at once).
  auto answers_only = [](const TracedCall& read) {
    const std::string bytes = read.string_argument(1).value_or("");
    return bytes.starts_with("\x1b[?") && (bytes.ends_with("c") || bytes.ends_with("$y"));
  };
  long long terminal = -1;
  std::size_t last_write = calls.size();
  std::size_t first_read = calls.size();
  for (std::size_t i = 0; i < calls.size() && first_read == calls.size(); ++i) {
    const TracedCall& call = calls[i];
    if (call.name == "openat" && call.string_argument(1) == "/dev/tty" && !call.failed()) terminal = call.result;
    if (terminal < 0 || call.integer_argument(0) != terminal) continue;
    if (call.name == "write" || (call.name == "read" && answers_only(call))) {
      last_write = i;
    } else if (call.name == "read") {
      first_read = i;
    }
  }
  ASSERT_LT(last_write, calls.size()) << "no start-up frame written to /dev/tty";
  ASSERT_LT(first_read, calls.size()) << "no key read from /dev/tty";

  // Between the start-up frame (and its answers) and the key: one poll that
  // lasts the whole idle time, and nothing else.
  std::string between;
  for (std::size_t i = last_write + 1; i < first_read; ++i) between += calls[i].name + " ";
  std::printf("between the start-up frame and the first key: %s\n", between.c_str());
  ASSERT_EQ(first_read, last_write + 2) << "calls between the start-up frame and the first key: " << between;
  const TracedCall& wait = calls[last_write + 1];
  EXPECT_TRUE(wait.name == "poll" || wait.name == "ppoll") << wait.name;
  std::printf("%s lasted %.3f s\n", wait.name.c_str(), wait.duration);
  // strace times the call from its own view of the entry and the exit, which
  // a loaded machine delays by a little: a poll woken early would have been
  // followed by other calls before the key.
  constexpr double strace_timing_slack = 0.1;
  EXPECT_GE(wait.duration, std::chrono::duration<double>(idle_time).count() - strace_timing_slack) << wait.name;
}

}  // namespace
}  // namespace e2e
