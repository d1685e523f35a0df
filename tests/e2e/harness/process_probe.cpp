/*
 * Watches a running program through /proc and reads the logs strace writes about it. For frames,
 * it sends a key, then alternates between reading the terminal and looking at the process until
 * the key's bytes have been read and the process sleeps in a poll without a time-out. What was
 * output in between is the program's answer to that key. For logs, each line is stripped of its
 * pid and time, calls cut in two are joined again, and the text is split into name, arguments,
 * result, error and duration. The remaining helpers start a session under strace and find the
 * traced process beneath it.
 */
#include "process_probe.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::string proc_path(pid_t pid, std::string_view file) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(file);
}

bool starts_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// -1 marks a character that is no hex digit; the callers turn it into "no value".
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal or 0x-prefixed hexadecimal integer, perhaps negative.
std::optional<long long> parse_integer(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const bool hex = text.starts_with("0x");
  if (hex) text.remove_prefix(2);
  // A lone "-" or "0x" has no digits left and is no number.
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    // Anything but digits makes the whole text no number, so a symbolic argument such as NULL or
    // O_RDONLY gives nothing. "0x1f" goes 1, then 1 * 16 + 15 = 31.
    const int digit = hex ? hex_digit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
  }
  return negative ? -value : value;
}

// The bytes of a C string literal as strace prints it.
std::optional<std::string> decode_literal(std::string_view text) {
  // The closing quote must be the last character, so a string strace has shortened, printed as
  // "abc"..., is refused and not returned in part.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      // A bare quote inside means the text is more than one literal.
      if (text[i] == '"') return std::nullopt;
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    const char c = text[i];
    // Each escape letter, then the byte it stands for.
    static constexpr std::string_view letters = "n\nt\tr\rf\fv\v\\\\\"\"";
    // Steps in pairs, so c is compared with the letters at even places only: 't' is found at 2 and
    // its byte, the tab, is at 3.
    std::size_t letter = 0;
    while (letter < letters.size() && letters[letter] != c) letter += 2;
    if (letter < letters.size()) {
      bytes += letters[letter + 1];
    } else if (c == 'x') {
      // Exactly two hex digits must follow the x; i stands on the x here.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      if (c < '0' || c > '7') return std::nullopt;
      int value = 0;
      std::size_t digits = 0;
      // Reads one to three octal digits: \33 gives 3 * 8 + 3 = 27, and \1012 gives byte 65
      // followed by the character 2.
      while (digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
        value = value * 8 + (text[i] - '0');
        ++i;
        ++digits;
      }
      // The inner loop stopped one past the last digit, and the outer loop's ++i would otherwise
      // skip a character.
      --i;
      bytes += static_cast<char>(value);
    }
  }
  return bytes;
}

// Splits "a, {b, c}, "d, e"" at the commas outside brackets and literals.
// `end` receives the position of the bracket closing the list (or npos).
std::vector<std::string> split_arguments(std::string_view text, std::size_t& end) {
  std::vector<std::string> arguments;
  std::string current;
  int depth = 0;
  bool in_literal = false;
  end = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_literal) {
      current += c;
      // The character after a backslash is copied along with it, so an escaped quote does not end
      // the literal.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        in_literal = false;
      }
      continue;
    }
    if (c == '"') {
      in_literal = true;
      current += c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
      current += c;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      // Brackets are only counted, not matched by kind. A ")" at depth 0 is therefore the one that
      // closes the call.
      --depth;
      current += c;
    } else if (c == ')') {
      end = i;
      break;
    } else if (c == ',' && depth == 0) {
      arguments.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    } else {
      current += c;
    }
  }
  // An empty list "()" gives no arguments, while text after a last comma counts as one even when
  // empty.
  if (!current.empty() || !arguments.empty()) arguments.push_back(current);
  return arguments;
}

// "name(arguments) = result [ERROR (text)] [<duration>]" after the pid and
// the time stamp.
TracedCall parse_call(std::string_view text, const std::string& line) {
  auto fail = [&line](const char* why) { return std::runtime_error(std::string("strace log: ") + why + ": " + line); };
  TracedCall call;
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || open == 0) throw fail("no call");
  call.name = std::string(text.substr(0, open));
  std::size_t close = 0;
  call.arguments = split_arguments(text.substr(open + 1), close);
  if (close == std::string_view::npos) throw fail("no closing parenthesis");
  // close counts from just after the opening parenthesis. In "close(3) = 0" open is 5 and close is
  // 1, so rest starts at 5 + 1 + 1 + 1 = 8, on the space before "=".
  std::string_view rest = text.substr(open + 1 + close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!rest.starts_with("= ")) throw fail("no result");
  rest.remove_prefix(2);
  // -T appends " <seconds>".
  if (!rest.empty() && rest.back() == '>') {
    // Searches from the right, as the duration comes last. The 3 is for " <" and ">": in "0 <0.5>"
    // start is 1 and the number has 7 - 1 - 3 = 3 characters.
    const std::size_t start = rest.rfind(" <");
    if (start == std::string_view::npos) throw fail("unreadable duration");
    call.duration = std::strtod(std::string(rest.substr(start + 2, rest.size() - start - 3)).c_str(), nullptr);
    rest = rest.substr(0, start);
  }
  const std::size_t space = rest.find(' ');
  const std::string_view value = rest.substr(0, space);
  // strace prints "?" when a call did not return a value; result then keeps the value TracedCall
  // starts with.
  if (value != "?") {
    const std::optional<long long> number = parse_integer(value);
    if (!number) throw fail("unreadable result");
    call.result = *number;
  }
  // For "-1 ENOENT (No such file or directory)" only the name ENOENT is kept. Text after a result
  // that is not negative is no error and is ignored.
  if (call.result < 0 && space != std::string_view::npos) {
    std::string_view error = rest.substr(space + 1);
    call.error = std::string(error.substr(0, error.find(' ')));
  }
  return call;
}

// The children of a process.
std::vector<pid_t> children_of(pid_t pid) {
  // The kernel lists children per thread; the main thread's id equals the pid. If the file cannot
  // be opened the list is empty.
  std::ifstream file(proc_path(pid, "task/" + std::to_string(pid) + "/children"));
  std::vector<pid_t> children;
  long child = 0;
  while (file >> child) children.push_back(static_cast<pid_t>(child));
  return children;
}

// Where /proc/<pid>/exe points; empty once the process has gone.
std::string executable_of(pid_t pid) {
  std::error_code error;
  // The process may go away at any moment, so the error_code form is used and no exception is
  // thrown.
  const std::filesystem::path target = std::filesystem::read_symlink(proc_path(pid, "exe"), error);
  return error ? std::string() : target.string();
}

// The process under a tracer started by `session`: the first descendant (up
// to two levels down) that runs `program`. Reads the session's output
// meanwhile. Nothing if none appears within `timeout`.
std::optional<pid_t> wait_for_descendant_running(PtySession& session, const std::string& program,
                                                 Milliseconds timeout) {
  std::error_code error;
  // The exe link shows a path with symbolic links resolved, so the wanted path is resolved the
  // same way.
  const std::string wanted = std::filesystem::weakly_canonical(program, error).string();
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (const pid_t child : children_of(session.child_pid())) {
      // A forked child still has its parent's executable until it calls exec, so the path is
      // compared and the mere presence of a child is not enough.
      if (executable_of(child) == wanted) return child;
      for (const pid_t grandchild : children_of(child)) {
        if (executable_of(grandchild) == wanted) return grandchild;
      }
    }
    // Tested after the search, so the processes are looked at once even with a time-out of zero.
    if (session.has_exited() || Clock::now() >= deadline) return std::nullopt;
    session.pump(Milliseconds(2));
  }
}

}  // namespace

std::optional<ProcessIo> process_io(pid_t pid) {
  std::ifstream file(proc_path(pid, "io"));
  if (!file) return std::nullopt;
  ProcessIo io;
  bool any = false;
  std::string key;
  long long value = 0;
  while (file >> key >> value) {
    any = true;
    // Reading by white space leaves the colon on the key. The counters are totals since the
    // process started, so callers need the difference of two readings.
    if (key == "rchar:") io.bytes_read = value;
    if (key == "wchar:") io.bytes_written = value;
    if (key == "syscr:") io.read_calls = value;
    if (key == "syscw:") io.write_calls = value;
  }
  // The file can open and still yield nothing, for instance when the process ends in between; that
  // counts as no answer, not as zeros.
  if (!any) return std::nullopt;
  return io;
}

std::optional<BlockedCall> blocked_call(pid_t pid) {
  std::ifstream file(proc_path(pid, "syscall"));
  std::string first;
  // A sleep outside a system call is shown as -1, which the digit test turns away as well.
  if (!(file >> first) || !starts_with_digit(first)) return std::nullopt;  // "running", or nothing
  BlockedCall call;
  call.number = std::stol(first);
  for (std::uint64_t& argument : call.arguments) {
    std::string text;
    if (!(file >> text)) return std::nullopt;
    // The arguments are in hex; base 16 accepts the 0x in front.
    argument = std::strtoull(text.c_str(), nullptr, 16);
  }
  return call;
}

bool waits_for_input_only(pid_t pid) {
  const std::optional<ProcessStatus> status = process_status_of(pid);
  // Only an interruptible sleep counts. A poll with a finite time-out is refused below, because
  // the program would wake by itself and might write more.
  if (!status || status->state != 'S') return false;
  const std::optional<BlockedCall> call = blocked_call(pid);
  if (!call) return false;
#ifdef SYS_poll
  // poll(fds, count, timeout): a negative int timeout waits for ever.
  if (call->number == SYS_poll) return static_cast<std::int32_t>(call->arguments[2] & 0xFFFFFFFFu) < 0;
#endif
#ifdef SYS_ppoll
  // ppoll(fds, count, timespec, mask): no timespec waits for ever.
  if (call->number == SYS_ppoll) return call->arguments[2] == 0;
#endif
  return false;
}

namespace {

// Types `key` and reads the terminal until `program` has taken it and waits
// for its next key, or has ended (next_frame).
void await_frame(PtySession& session, pid_t program, std::string_view key, Milliseconds timeout) {
  // Counted before the key is sent; afterwards the program might have read it already, and the
  // wait for its bytes would never be met.
  const std::optional<ProcessIo> before = process_io(program);
  if (!before) throw std::runtime_error("next_frame: process " + std::to_string(program) + " is not running");
  if (!key.empty()) session.send(key);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::optional<ProcessStatus> status = process_status_of(program);
    if (!status || status->state == 'Z' || status->state == 'X') {
      // Even with the deadline reached, the session gets at least a second to take in the exit.
      session.wait_exit(std::chrono::duration_cast<Milliseconds>(
          std::max(deadline - Clock::now(), Clock::duration(Milliseconds(1000)))));
      break;
    }
    const std::optional<ProcessIo> now = process_io(program);
    // Both conditions are needed. Before the key arrives the program already sleeps in its poll,
    // and after reading it the program may still be drawing. With 40 bytes read before and a
    // 3-byte key, the count must reach 43. An empty key adds nothing, so only the sleep is
    // awaited.
    if (now && now->bytes_read >= before->bytes_read + static_cast<long long>(key.size()) &&
        waits_for_input_only(program)) {
      // Everything it wrote before it went to sleep is on its way to the
      // master side; reading there waits for what is still being moved.
      while (session.pump(Milliseconds(0))) {
      }
      break;
    }
    if (Clock::now() >= deadline) {
      std::string doing = "state " + std::string(1, status->state);
      if (const std::optional<BlockedCall> call = blocked_call(program)) {
        // Three 64-bit values of at most 18 characters each, with brackets and separators, make 60
        // characters plus the final zero.
        char arguments[64];
        std::snprintf(
            arguments, sizeof arguments, "(%#llx, %#llx, %#llx)", static_cast<unsigned long long>(call->arguments[0]),
            static_cast<unsigned long long>(call->arguments[1]), static_cast<unsigned long long>(call->arguments[2]));
        doing += ", in system call " + std::to_string(call->number) + arguments;
      }
      if (now) doing += ", " + std::to_string(now->bytes_read - before->bytes_read) + " bytes read";
      throw std::runtime_error("next_frame: process " + std::to_string(program) +
                               " neither waited for a key with no time-out nor ended: " + doing);
    }
    // Reading between the checks keeps the terminal's buffer from filling, which would block the
    // program in a write.
    session.pump(Milliseconds(1));
  }
}

}  // namespace

std::string next_frame(PtySession& session, pid_t program, std::string_view key, Milliseconds timeout) {
  // Taken before the key is sent, so the first bytes of the answer belong to the frame.
  const std::size_t offset = session.output_size();
  await_frame(session, program, key, timeout);
  return session.output_since(offset);
}

std::string first_frame(PtySession& session, pid_t program, Milliseconds timeout) {
  await_frame(session, program, "", timeout);
  // Returns the session's whole output, including what was read before this call, for example
  // while looking for the process.
  return session.output();
}

std::optional<long long> TracedCall::integer_argument(std::size_t index) const {
  if (index >= arguments.size()) return std::nullopt;
  return parse_integer(arguments[index]);
}

std::optional<std::string> TracedCall::string_argument(std::size_t index) const {
  if (index >= arguments.size()) return std::nullopt;
  return decode_literal(arguments[index]);
}

std::vector<TracedCall> parse_strace_log(std::string_view log) {
  std::vector<TracedCall> calls;
  // Per process, the first half of a call cut by another process's line.
  struct Half {
    double time;
    std::string text;
  };
  // Without -f the lines carry no pid, and they share the entry for pid 0.
  std::map<pid_t, Half> unfinished;
  std::size_t line_start = 0;
  while (line_start < log.size()) {
    std::size_t line_end = log.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = log.size();
    const std::string line(log.substr(line_start, line_end - line_start));
    line_start = line_end + 1;
    std::string_view text = line;
    if (text.empty()) continue;

    pid_t pid = 0;
    double time = -1;
    // "1234 " with -f, then "1700000000.123456 " with -ttt.
    auto take_number = [&text]() -> std::optional<std::string> {
      // On failure text is left as it was, so a line with neither pid nor time goes on whole to
      // the call's name.
      std::size_t i = 0;
      while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
      if (i == 0 || i >= text.size() || text[i] != ' ') return std::nullopt;
      std::string number(text.substr(0, i));
      text.remove_prefix(i);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      return number;
    };
    std::optional<std::string> first = take_number();
    // The dot tells the two numbers apart: "1234" is a pid, "1700000000.123456" a time. Without a
    // time stamp, time stays -1.
    if (first && first->find('.') == std::string::npos) {
      pid = static_cast<pid_t>(std::stol(*first));
      first = take_number();
    }
    if (first) time = std::strtod(first->c_str(), nullptr);

    // These lines report signals and process ends, not calls.
    if (text.starts_with("---") || text.starts_with("+++")) continue;
    std::string joined;
    if (text.starts_with("<... ")) {
      const std::size_t resumed = text.find(" resumed>");
      auto half = unfinished.find(pid);
      if (resumed == std::string_view::npos || half == unfinished.end()) {
        throw std::runtime_error("strace log: a resumed call never started: " + line);
      }
      // " resumed>" has 9 characters. "read(3, <unfinished ...>" and "<... read resumed>"a", 1) =
      // 1" become "read(3,"a", 1) = 1"; the splitter does not need the space after the comma.
      joined = half->second.text + std::string(text.substr(resumed + 9));
      time = half->second.time;
      unfinished.erase(half);
      // text now views joined, which is declared outside this branch so that it lives until
      // parse_call has run.
      text = joined;
    } else if (const std::size_t cut = text.find(" <unfinished ...>"); cut != std::string_view::npos) {
      unfinished[pid] = Half{time, std::string(text.substr(0, cut))};
      continue;
    }
    TracedCall call = parse_call(text, line);
    call.pid = pid;
    call.time = time;
    // A joined call is added where it finished but keeps the time it started, so times in the
    // result need not ascend.
    calls.push_back(std::move(call));
  }
  if (!unfinished.empty()) {
    // The process ended inside the call (exit_group is the usual one).
    for (const auto& [pid, half] : unfinished) {
      // Such exit calls are accepted but do not appear in the result; any other call without its
      // second half is an error.
      if (!half.text.starts_with("exit")) throw std::runtime_error("strace log: a call never finished: " + half.text);
    }
  }
  return calls;
}

void run_under_strace(SessionOptions& options, const std::string& strace, std::vector<std::string> arguments) {
  // The program's path goes last, after strace's own options, and must be taken before
  // options.program is overwritten. Arguments already in options are replaced.
  arguments.push_back(options.program);
  options.program = strace;
  options.arguments = std::move(arguments);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // The leak check does not work under ptrace, so it is switched off. It goes last because a later
  // option overrides an earlier one: "a=1" becomes "a=1:detect_leaks=0".
  options.environment.push_back(std::string("ASAN_OPTIONS=") +
                                (sanitizer != nullptr && *sanitizer != '\0' ? sanitizer : "") +
                                (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") + "detect_leaks=0");
}

SessionOptions lab6_under_strace(const std::string& strace, std::vector<std::string> arguments) {
  SessionOptions options;
  // The program traced is the one a default SessionOptions names.
  run_under_strace(options, strace, std::move(arguments));
  return options;
}

std::string find_program(std::initializer_list<std::string_view> candidates) {
  for (const std::string_view candidate : candidates) {
    std::string path(candidate);
    // The first match in the given order wins. Relative paths are passed over, and an empty result
    // means none was found.
    if (!path.empty() && path.front() == '/' && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::string find_strace() { return find_program({"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}); }

TracedLab6 wait_for_traced_lab6(PtySession& session, Milliseconds timeout) {
  TracedLab6 traced;
  traced.pid = wait_for_descendant_running(session, lab6_binary(), timeout);
  if (traced.pid) return traced;
  // Waits for the end first, as the exit status and the full error text are needed below.
  session.wait_exit(Milliseconds(5000));
  std::ostringstream why;
  // A complaint about ptrace means the system forbids tracing, which is a reason to skip the test;
  // any other early end is a failure.
  if (session.standard_error().find("ptrace") != std::string::npos) {
    traced.skip = "strace cannot trace here: " + session.standard_error();
  } else {
    why << "lab6 never ran under strace: " << *session.exit_status() << "\n" << session.standard_error();
    traced.failure = why.str();
  }
  return traced;
}

}  // namespace e2e
