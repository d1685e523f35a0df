// A look at a running program from outside: its input and output counters,
// the system call it sleeps in, and the log strace keeps of its calls. With
// them a test can cut what the program writes into frames (everything written
// between two waits for a key) and count the calls that carried each frame.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.h"

namespace e2e {

// /proc/<pid>/io: every read and write call the process has made, to any file.
struct ProcessIo {
  long long bytes_read = 0;     // rchar
  long long bytes_written = 0;  // wchar
  long long read_calls = 0;     // syscr
  long long write_calls = 0;    // syscw
};
std::optional<ProcessIo> process_io(pid_t pid);

// The system call a process is sleeping in, from /proc/<pid>/syscall; nothing
// while it runs, after it has ended, or where the kernel does not tell.
struct BlockedCall {
  long number = -1;
  std::array<std::uint64_t, 6> arguments{};
};
std::optional<BlockedCall> blocked_call(pid_t pid);

// Whether the process sleeps in poll or ppoll with no time-out: it waits for
// input and for nothing else, no timer, no partly typed key.
bool waits_for_input_only(pid_t pid);

// Types `key` (nothing when empty) and returns everything `program` writes to
// the terminal from this call until it waits for its next key again: the
// frame the key brings. The key counts as taken once the program has read as
// many bytes as the key has. When the program ends instead, returns what it
// wrote up to its end (the session is then drained). Throws
// std::runtime_error when neither happens within `timeout`.
std::string next_frame(PtySession& session, pid_t program, std::string_view key, Milliseconds timeout);

// Waits as next_frame does with no key, for the first wait for a key, and
// returns everything the terminal got since the session started: the frame
// the start brings, however much of it the session had read before this
// call. A session that runs the program under a tracer reads the terminal
// while it looks for the program's pid, and the program may have written its
// whole start-up frame by the time it is found. (The tracer itself writes
// nothing to the terminal.)
std::string first_frame(PtySession& session, pid_t program, Milliseconds timeout);

// One call in a log written by strace with -f, -ttt, -T and -xx (each of the
// last three optional): a line, or an <unfinished ...> line joined with its
// <... resumed> one.
struct TracedCall {
  pid_t pid = 0;         // 0 without -f
  double time = -1;      // start, seconds since the epoch (-ttt); -1 without
  double duration = -1;  // seconds spent in the call (-T); -1 without
  std::string name;
  std::vector<std::string> arguments;  // as strace printed them
  long long result = 0;                // 0 when strace printed "?"
  std::string error;                   // "EINTR", ... when the call failed

  bool failed() const { return !error.empty(); }
  // Argument `index` as an integer (a file descriptor, a length); nothing if
  // it is not one.
  std::optional<long long> integer_argument(std::size_t index) const;
  // Argument `index` as the bytes of a string literal, escapes decoded;
  // nothing if it is not a complete literal (strace cut it short, say).
  std::optional<std::string> string_argument(std::size_t index) const;
};

// Every call in the log, in order; signal and exit notices are skipped.
// Throws std::runtime_error naming the first line it cannot read.
std::vector<TracedCall> parse_strace_log(std::string_view log);

// Whether this test program, and so lab6 built beside it, has
// AddressSanitizer: its run time makes calls of its own before main, and
// valgrind cannot run it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool built_with_address_sanitizer = true;
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif

// Makes `options` run their program under strace with `arguments` (the log
// file among them). LeakSanitizer, in a build that has it, cannot work under
// a tracer and is turned off there.
void run_under_strace(SessionOptions& options, const std::string& strace, std::vector<std::string> arguments);
// Default options that run lab6 under strace so.
SessionOptions lab6_under_strace(const std::string& strace, std::vector<std::string> arguments);

// The first absolute path among `candidates` that can be executed; "" if none.
std::string find_program(std::initializer_list<std::string_view> candidates);
// strace, where it is installed; "" if it is not.
std::string find_strace();

// The lab6 that `session` runs under strace, once it runs. When it never
// does, `skip` says why strace cannot trace here (no ptrace allowed, say), or
// else `failure` what went wrong.
struct TracedLab6 {
  std::optional<pid_t> pid;
  std::string skip;
  std::string failure;
};
TracedLab6 wait_for_traced_lab6(PtySession& session, Milliseconds timeout);

}  // namespace e2e
