// The probe the frame and idle tests stand on: reading strace's log, and
// telling a process that waits for input alone from one that waits with a
// time-out or for something else.
#include "process_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <functional>

#include "checks.h"
#include "lab6_screen.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Seven log lines make five calls here, because the SIGWINCH and exit notices are dropped. So
// calls[3] is the interrupted read that follows the signal notice, and calls[4] is exit_group.
TEST(StraceLog, ReadsCallsWithPidsTimesDurationsAndResults) {
  const std::vector<TracedCall> calls = parse_strace_log(
      "4242  1700000000.250000 openat(AT_FDCWD, \"\\x2f\\x64\\x65\\x76\\x2f\\x74\\x74\\x79\", O_RDWR|O_NOCTTY) = 3 "
      "<0.000020>\n"
      "4242  1700000000.500000 write(3, \"\\x1b\\x5b\\x48\\x41\", 4) = 4 <0.000011>\n"
      "4242  1700000001.000000 poll([{fd=3, events=POLLIN}, {fd=4, events=POLLIN}], 2, -1) = 1 ([{fd=3, "
      "revents=POLLIN}]) <2.004000>\n"
      "4242  1700000003.000000 --- SIGWINCH {si_signo=SIGWINCH, si_code=SI_KERNEL} ---\n"
      "4242  1700000003.100000 read(3, 0x7ffd0, 256) = -1 EINTR (Interrupted system call) <0.000005>\n"
      "4242  1700000004.000000 exit_group(0) = ?\n"
      "4242  1700000004.000001 +++ exited with 0 +++\n");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].pid, 4242);
  EXPECT_EQ(calls[0].name, "openat");
  EXPECT_EQ(calls[0].string_argument(1), "/dev/tty");
  EXPECT_EQ(calls[0].result, 3);
  EXPECT_DOUBLE_EQ(calls[0].time, 1700000000.25);
  EXPECT_EQ(calls[1].integer_argument(0), 3);
  EXPECT_EQ(calls[1].string_argument(1), "\x1b[HA");
  EXPECT_EQ(calls[1].integer_argument(2), 4);
  EXPECT_EQ(calls[2].name, "poll");
  EXPECT_EQ(calls[2].arguments.size(), 3u) << "the brackets keep the poll list one argument";
  EXPECT_EQ(calls[2].integer_argument(2), -1);
  EXPECT_DOUBLE_EQ(calls[2].duration, 2.004);
  // After the 1, strace adds a parenthesised list of the ready descriptors. The result has to stop
  // before that list, and the duration behind it must still be found.
  EXPECT_EQ(calls[2].result, 1);
  EXPECT_TRUE(calls[3].failed());
  EXPECT_EQ(calls[3].error, "EINTR");
  EXPECT_EQ(calls[3].result, -1);
  EXPECT_EQ(calls[4].name, "exit_group");
  // exit_group never returns, so strace prints "?" for its result. That leaves the error empty,
  // which is all failed() looks at.
  EXPECT_FALSE(calls[4].failed());
}

// A joined call takes its place in the list where it resumes, not where it began: pid 101's write
// comes first although pid 100 started earlier. The arguments come from the unfinished line and
// the result from the resumed one.
TEST(StraceLog, JoinsACallCutByAnotherProcess) {
  const std::vector<TracedCall> calls = parse_strace_log(
      "100 write(3, \"\\x61\\x62\", 2 <unfinished ...>\n"
      "101 write(1, \"\\x7a\", 1) = 1\n"
      "100 <... write resumed>) = 2\n");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pid, 101);
  EXPECT_EQ(calls[1].pid, 100);
  EXPECT_EQ(calls[1].string_argument(1), "ab");
  EXPECT_EQ(calls[1].integer_argument(2), 2);
  EXPECT_EQ(calls[1].result, 2);
}

TEST(StraceLog, DecodesEveryEscapeAndRefusesALiteralCutShort) {
  const std::vector<TracedCall> calls = parse_strace_log(
      "write(3, \"a\\33[\\\"\\\\\\n\\t\\0b\", 9) = 9\n"
      "write(3, \"\\x1b\\x5b\"..., 300) = 300\n");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pid, 0);
  // The explicit length 9 is needed because the eighth byte is a NUL, at which a plain literal
  // would end. The octal \33 in the log is the same byte as \x1b here.
  EXPECT_EQ(calls[0].string_argument(1), std::string("a\x1b[\"\\\n\t\0b", 9));
  EXPECT_EQ(calls[1].string_argument(1), std::nullopt) << "strace printed only the start of the bytes";
  EXPECT_EQ(calls[1].integer_argument(2), 300);
}

// In order: a call with no closing parenthesis or result, a resumed line with no unfinished line
// to join, and a result that is not a number.
TEST(StraceLog, ThrowsOnALineItCannotRead) {
  EXPECT_THROW(parse_strace_log("write(3, \"\\x61\", 1\n"), std::runtime_error);
  EXPECT_THROW(parse_strace_log("100 <... write resumed>) = 2\n"), std::runtime_error);
  EXPECT_THROW(parse_strace_log("write(3, \"\\x61\", 1) = many\n"), std::runtime_error);
}

// A child that does `wait` until killed, its pid, and the pipe it may read.
class Child {
 public:
  // The child runs `wait` on the read end. It also inherits the write end, so a read there blocks
  // until feed() sends bytes and does not meet an end of file.
  explicit Child(const std::function<void(int)>& wait) {
    if (::pipe(pipe_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      wait(pipe_[0]);
      ::_exit(0);
    }
  }
  // The kill has to come before the wait: the children loop for ever, and waitpid would otherwise
  // block. Waiting then reaps the child, so that no zombie stays behind.
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  // A copy would kill the same pid and close the same descriptors a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void feed(std::string_view bytes) const {
    if (::write(pipe_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the child's pipe");
    }
  }
  // Waits until the child sleeps in a system call.
  bool asleep() const {
    // Up to 2000 tries with a pause of 1 ms, so at least two seconds before giving up.
    for (int i = 0; i < 2000; ++i) {
      const std::optional<ProcessStatus> status = process_status_of(pid_);
      if (status && status->state == 'S' && blocked_call(pid_)) return true;
      ::usleep(1000);
    }
    return false;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The loop puts the child back to sleep whenever poll returns, so it stays in the same kind of
// wait until it is killed.
void poll_for(int fd, int timeout_ms) {
  pollfd fds[1] = {{fd, POLLIN, 0}};
  for (;;) ::poll(fds, 1, timeout_ms);
}

TEST(WaitsForInputOnly, TellsAPollWithoutTimeOutFromOtherWaits) {
  struct Case {
    const char* name;
    std::function<void(int)> wait;
    bool input_only;
  };
  const Case cases[] = {
      {"poll with no time-out", [](int fd) { poll_for(fd, -1); }, true},
      {"poll with a time-out", [](int fd) { poll_for(fd, 60000); }, false},
      {"ppoll with no time-out",
       [](int fd) {
         pollfd fds[1] = {{fd, POLLIN, 0}};
         // For ppoll a null time-out means waiting for ever, where poll uses -1; the probe has to
         // tell both forms.
         for (;;) ::ppoll(fds, 1, nullptr, nullptr);
       },
       true},
      {"ppoll with a time-out",
       [](int fd) {
         pollfd fds[1] = {{fd, POLLIN, 0}};
         const timespec minute{60, 0};
         for (;;) ::ppoll(fds, 1, &minute, nullptr);
       },
       false},
      {"a read",
       [](int fd) {
         char byte;
         for (;;) [[maybe_unused]] const ssize_t got = ::read(fd, &byte, 1);
       },
       false},
      {"a sleep",
       [](int) {
         for (;;) ::sleep(60);
       },
       false},
  };
  for (const Case& c : cases) {
    Child child(c.wait);
    // Without this, a child still starting up would also give false, and the cases that expect
    // false would pass without testing anything.
    ASSERT_TRUE(child.asleep()) << c.name;
    EXPECT_EQ(waits_for_input_only(child.pid()), c.input_only) << c.name;
  }
}

TEST(ProcessIo, CountsTheReadsAndWritesOfAnotherProcess) {
  // Reads what comes down the pipe and writes it to /dev/null.
  Child child([](int fd) {
    const int sink = ::open("/dev/null", O_WRONLY);
    // Room for 16 bytes, so the five fed below arrive in one read and leave in one write.
    char bytes[16];
    for (;;) {
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n > 0) [[maybe_unused]]
        const ssize_t written = ::write(sink, bytes, static_cast<std::size_t>(n));
    }
  });
  // Once the child sleeps in its read, its open of /dev/null is behind it and cannot disturb the
  // counts taken next.
  ASSERT_TRUE(child.asleep());
  const std::optional<ProcessIo> before = process_io(child.pid());
  ASSERT_TRUE(before.has_value());
  child.feed("abcde");
  std::optional<ProcessIo> after;
  for (int i = 0; i < 2000; ++i) {
    after = process_io(child.pid());
    // The write is the last thing the child does with the bytes, so once it is counted the read
    // before it is counted too.
    if (after && after->write_calls > before->write_calls) break;
    ::usleep(1000);
  }
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->bytes_read - before->bytes_read, 5);
  EXPECT_EQ(after->read_calls - before->read_calls, 1);
  EXPECT_EQ(after->bytes_written - before->bytes_written, 5);
  EXPECT_EQ(after->write_calls - before->write_calls, 1);
}

// The first frame is everything the terminal got from the start, though the
// session has read it (as one running the program under a tracer does while
// it looks for the pid) before the frame is asked for; the next one starts
// where it ends.
TEST(Frames, TheFirstHoldsWhatWasReadBeforeItWasAskedFor) {
  SessionOptions options;
  // Runs the plain program even when the environment asks for recordings.
  options.record_frames = false;
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  // A copy, since the session's output goes on growing while first_frame waits.
  const std::string read_before = session.output();
  ASSERT_FALSE(read_before.empty());

  const std::string first = first_frame(session, session.child_pid(), 5s);
  // Only a prefix is asked for: the program may write more between the menu's appearance and its
  // first wait for a key.
  EXPECT_TRUE(first.starts_with(read_before)) << "the start-up frame lost what was read before";
  EXPECT_TRUE(waits_for_input_only(session.child_pid()));
  const std::string second = next_frame(session, session.child_pid(), keys::right, 5s);
  EXPECT_FALSE(second.empty()) << "Right moves the highlight";
  EXPECT_TRUE(lab6::menu_shows(session.screen(), 2)) << lab6::describe_menu(session.screen());
  // Equality shows that no byte is lost between the frames and none is returned twice.
  EXPECT_EQ(first + second, session.output()) << "the two frames are not the whole output";
}

}  // namespace
}  // namespace e2e
