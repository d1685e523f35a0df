#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "frame_reader.h"
#include "frame_record.h"
#include "recording.h"

namespace e2e {

namespace {

// Closes every descriptor from `first` on. Async-signal-safe.
void close_from(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
  for (int fd = first; fd < 1024; ++fd) close(fd);
}

// No core dumps from this process. Async-signal-safe.
void dump_no_core() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// The stand-in shell of SessionOptions::as_job, in the forked child: it
// tells the harness the program's pid, keeps nothing of the harness's open
// (the master above all, whose last close is the hang-up), ignores the
// signals an interactive shell ignores, and ends as the program ends.
// Async-signal-safe calls only.
[[noreturn]] void stand_in_shell(pid_t program, int job_report) {
  setpgid(program, program);  // the program does so too: whichever runs first
  ssize_t ignored = write(job_report, &program, sizeof program);
  (void)ignored;
  close_from(3);
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::signal(signal_number, SIG_IGN);
  }
  int raw = 0;
  while (waitpid(program, &raw, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  if (WIFEXITED(raw)) _exit(WEXITSTATUS(raw));
  const int signal_number = WTERMSIG(raw);
  // A copy of the test process must not dump core on the program's behalf.
  dump_no_core();
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signal_number);
  _exit(128 + signal_number);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 1000LL * 1000));
}

struct FlagName {
  tcflag_t bit;
  const char* name;
};

const FlagName input_flags[] = {
    {IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"},   {PARMRK, "PARMRK"}, {INPCK, "INPCK"},
    {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},     {ICRNL, "ICRNL"},   {IXON, "IXON"},
    {IXANY, "IXANY"},   {IXOFF, "IXOFF"},   {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"},
};
const FlagName output_flags[] = {
    {OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"},
};
const FlagName control_flags[] = {
    {CSIZE, "CSIZE"}, {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"}, {PARENB, "PARENB"}, {HUPCL, "HUPCL"}, {CLOCAL, "CLOCAL"},
};
const FlagName local_flags[] = {
    {ISIG, "ISIG"},       {ICANON, "ICANON"}, {ECHO, "ECHO"},     {ECHOE, "ECHOE"},
    {ECHOK, "ECHOK"},     {ECHONL, "ECHONL"}, {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"},
    {ECHOCTL, "ECHOCTL"}, {ECHOKE, "ECHOKE"}, {IEXTEN, "IEXTEN"},
};

struct ControlCharacter {
  int index;
  const char* name;
};
const ControlCharacter control_characters[] = {
    {VINTR, "VINTR"},       {VQUIT, "VQUIT"},     {VERASE, "VERASE"}, {VKILL, "VKILL"},
    {VEOF, "VEOF"},         {VTIME, "VTIME"},     {VMIN, "VMIN"},     {VSTART, "VSTART"},
    {VSTOP, "VSTOP"},       {VSUSP, "VSUSP"},     {VEOL, "VEOL"},     {VREPRINT, "VREPRINT"},
    {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}, {VEOL2, "VEOL2"},
};

template <std::size_t count>
void compare_flags(std::ostream& out, const char* field, tcflag_t before, tcflag_t after,
                   const FlagName (&names)[count]) {
  if (before == after) return;
  out << field << ": 0" << std::oct << before << " -> 0" << after << std::dec;
  tcflag_t changed = before ^ after;
  for (const FlagName& flag : names) {
    if (changed & flag.bit) {
      out << (after & flag.bit ? " +" : " -") << flag.name;
      changed &= ~flag.bit;
    }
  }
  if (changed) out << " other bits 0" << std::oct << changed << std::dec;
  out << '\n';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  switch (status.kind) {
    case ExitStatus::Kind::exited:
      return out << "exited with status " << status.code;
    case ExitStatus::Kind::signalled:
      return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
    case ExitStatus::Kind::timed_out:
      return out << "timed out (killed by the harness)";
  }
  return out;
}

std::string termios_difference(const termios& before, const termios& after) {
  std::ostringstream out;
  compare_flags(out, "c_iflag", before.c_iflag, after.c_iflag, input_flags);
  compare_flags(out, "c_oflag", before.c_oflag, after.c_oflag, output_flags);
  compare_flags(out, "c_cflag", before.c_cflag, after.c_cflag, control_flags);
  compare_flags(out, "c_lflag", before.c_lflag, after.c_lflag, local_flags);
  for (const ControlCharacter& character : control_characters) {
    unsigned a = before.c_cc[character.index];
    unsigned b = after.c_cc[character.index];
    if (a != b) out << "c_cc[" << character.name << "]: " << a << " -> " << b << '\n';
  }
  for (int i = 0; i < NCCS; ++i) {
    bool named = std::any_of(std::begin(control_characters), std::end(control_characters),
                             [i](const ControlCharacter& c) { return c.index == i; });
    if (!named && before.c_cc[i] != after.c_cc[i]) {
      out << "c_cc[" << i << "]: " << unsigned(before.c_cc[i]) << " -> " << unsigned(after.c_cc[i]) << '\n';
    }
  }
  if (before.c_line != after.c_line) {
    out << "c_line: " << unsigned(before.c_line) << " -> " << unsigned(after.c_line) << '\n';
  }
  if (cfgetispeed(&before) != cfgetispeed(&after)) out << "input speed differs\n";
  if (cfgetospeed(&before) != cfgetospeed(&after)) out << "output speed differs\n";
  return out.str();
}

namespace {

// Another build of lab6, say a packaged one, to run the tests against (it
// is not recorded); nothing for the one built here.
const char* other_lab6() {
  const char* program = std::getenv("LAB6_PROGRAM");
  return program != nullptr && *program != 0 ? program : nullptr;
}

}  // namespace

std::string lab6_binary() { return other_lab6() != nullptr ? other_lab6() : LAB6_BINARY; }

SessionOptions interactive_shell() {
  const std::string program = lab6_binary();
  SessionOptions options;
  options.program = "/bin/bash";
  options.arguments = {"--norc", "--noprofile", "-i"};
  options.environment = {"TERM=xterm", "PS1=$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null",
                         "PATH=" + program.substr(0, program.rfind('/')) + ":/usr/bin:/bin"};
  options.standard_output = Stream::terminal();
  options.standard_error = Stream::terminal();
  options.record_frames = false;
  return options;
}

// ------------------------------------------------------------------ PtySession

PtySession::PtySession(const SessionOptions& options)
    : emulator_(std::make_unique<Emulator>(options.columns, options.rows)),
      prefill_(options.prefill),
      start_columns_(options.columns),
      start_rows_(options.rows) {
  // A write to a pipe whose reader is gone must fail, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  emulator_->feed(prefill_);
  if (options.answer_queries) {
    emulator_->on_reply([this](std::string_view bytes) {
      // A real terminal answers without blocking; a full queue drops it.
      while (master_.is_open() && !bytes.empty()) {
        ssize_t written = write(master_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(written));
      }
    });
  }
  // Whatever start() opened before it threw closes with its owner.
  start(options);
}

// Everything the child does between fork and exec, prepared before the fork:
// after it, the child only makes async-signal-safe calls.
struct PtySession::ChildPlan {
  CStrings arguments;
  CStrings environment;
  // What the child gets as 0, 1 and 2 (none: closed); the harness's
  // copies close once the child has them.
  Fd streams[3];
  bool stream_is_terminal[3] = {false, false, false};
  int terminal = -1;  // the slave side, the harness's
  Pipe report;        // the errno of the step that failed, if one did
  Pipe job_report;    // with as_job: the program's pid, from the stand-in shell
  const SessionOptions* options = nullptr;

  int stream(int target) const { return stream_is_terminal[target] ? terminal : streams[target].get(); }
};

// One step after the other, each throwing what went wrong; the descriptors
// are owned, so that whatever was opened closes on the way out.
void PtySession::start(const SessionOptions& options) {
  open_terminal(options);
  ChildPlan plan = plan_child(options);
  set_non_blocking(master_);
  pid_ = fork();
  if (pid_ < 0) throw system_error("fork");
  if (pid_ == 0) run_child(plan);
  // The child's ends are the child's alone now.
  for (Fd& stream : plan.streams) stream.reset();
  plan.report.write.reset();
  plan.job_report.write.reset();
  wait_for_start(options, plan.report.read, plan.job_report.read);
#ifdef SYS_pidfd_open
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Without one, the end of the child is asked after (pump).
  if (pid_fd >= 0) pid_fd_ = opened(pid_fd, "pidfd_open");
#endif
}

// The pty, at the size the terminal tells, in the termios asked for. The
// harness keeps a descriptor of the slave side open for the whole session:
// a child that has none open for a while (its standard streams elsewhere,
// /dev/tty opened and closed on demand) must not look to the master like a
// terminal that has gone away. The end of the output is instead the child's
// end followed by a drain of the master.
void PtySession::open_terminal(const SessionOptions& options) {
  master_ = opened(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
  if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) throw system_error("grantpt/unlockpt");
  char slave_name[128];
  if (ptsname_r(master_.get(), slave_name, sizeof slave_name) != 0) throw system_error("ptsname_r");
  winsize size{};
  if (options.size_known_at_start) {
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
  }
  if (ioctl(master_.get(), TIOCSWINSZ, &size) != 0) throw system_error("TIOCSWINSZ");
  slave_ = opened(open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC), std::string("open ") + slave_name);
  if (options.initial_termios && tcsetattr(slave_.get(), TCSANOW, &*options.initial_termios) != 0) {
    throw system_error("tcsetattr");
  }
  tcgetattr(master_.get(), &termios_at_start_);
}

PtySession::ChildPlan PtySession::plan_child(const SessionOptions& options) {
  std::vector<std::string> environment = environment_with(options.environment);
  std::vector<std::string> arguments{start_recording(options, environment)};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  ChildPlan plan;
  plan.arguments = CStrings(std::move(arguments));
  plan.environment = CStrings(std::move(environment));
  const Stream* streams[3] = {&options.standard_input, &options.standard_output, &options.standard_error};
  Fd* parent_ends[3] = {&input_pipe_, &output_pipe_, &error_pipe_};
  for (int target = 0; target < 3; ++target) {
    plan.stream_is_terminal[target] = streams[target]->kind == Stream::Kind::terminal;
    plan.streams[target] = open_stream(*streams[target], target == 0, *parent_ends[target]);
  }
  plan.terminal = slave_.get();
  plan.report = make_pipe();
  if (options.as_job) plan.job_report = make_pipe();
  plan.options = &options;
  return plan;
}

// The child's end of one standard stream, none for the terminal (the slave,
// which the harness keeps) or a closed stream; a pipe's other end, the
// harness's, goes to `parent_end`.
Fd PtySession::open_stream(const Stream& stream, bool input, Fd& parent_end) {
  switch (stream.kind) {
    case Stream::Kind::terminal:
    case Stream::Kind::closed:
      return Fd();
    case Stream::Kind::pipe: {
      Pipe pipe = make_pipe();
      if (input) {
        parent_end = std::move(pipe.write);
        return std::move(pipe.read);
      }
      parent_end = std::move(pipe.read);
      set_non_blocking(parent_end);
      return std::move(pipe.write);
    }
    case Stream::Kind::null_device:
      return opened(open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC), "open /dev/null");
    case Stream::Kind::file:
      return opened(input ? open(stream.path.c_str(), O_RDONLY | O_CLOEXEC)
                          : open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                    "open " + stream.path);
  }
  return Fd();
}

namespace {

// Reads one value the child writes before exec (or never, when the exec
// closes the pipe): whether it came whole.
template <typename Value>
bool read_report(const Fd& from, Value& value) {
  ssize_t got;
  do {
    got = read(from.get(), &value, sizeof value);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof value);
}

}  // namespace

// The exec closes the report pipe unread; a child that failed first writes
// its errno there. With as_job the stand-in shell tells the program's pid.
void PtySession::wait_for_start(const SessionOptions& options, const Fd& report, const Fd& job_report) {
  int child_error = 0;
  bool started = !read_report(report, child_error);
  program_pid_ = pid_;
  if (started && job_report.is_open()) {
    pid_t program = -1;
    started = read_report(job_report, program);
    if (started)
      program_pid_ = program;
    else
      child_error = ECHILD;
  }
  if (started) return;
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = ExitStatus{ExitStatus::Kind::exited, 127, 0};
  throw system_error("cannot start " + options.program, child_error);
}

// The child, from fork to exec: its own session, the pty as its controlling
// terminal, its standard streams, default signals, its limits; with as_job
// the stand-in shell's fork first. On failure it reports the errno and ends
// with 127. Async-signal-safe calls only.
void PtySession::run_child(const ChildPlan& plan) {
  const SessionOptions& options = *plan.options;
  int step_error = 0;
  if (setsid() < 0 || (options.controlling_terminal && ioctl(plan.terminal, TIOCSCTTY, 0) != 0)) step_error = errno;
  for (int target = 0; target < 3 && step_error == 0; ++target) {
    if (plan.stream(target) < 0) {
      close(target);
    } else if (dup2(plan.stream(target), target) < 0) {
      step_error = errno;
    }
  }
  sigset_t none;
  sigemptyset(&none);
  if (step_error == 0) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!options.dump_core) dump_no_core();
  }
  if (step_error == 0 && options.as_job) {
    const pid_t program = fork();
    if (program > 0) stand_in_shell(program, plan.job_report.write.get());
    if (program < 0) step_error = errno;
    // The program: a process group of its own, in the foreground. Asked
    // from outside the foreground, the terminal would stop us for it.
    sigset_t tty_output;
    sigemptyset(&tty_output);
    sigaddset(&tty_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &tty_output, nullptr);
    if (step_error == 0 && setpgid(0, 0) != 0) step_error = errno;
    if (step_error == 0 && !options.in_background && tcsetpgrp(plan.terminal, getpid()) != 0) step_error = errno;
    sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  if (step_error == 0 && options.open_file_limit) {
    const rlimit limit{*options.open_file_limit, *options.open_file_limit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) step_error = errno;
  }
  if (step_error == 0) {
#ifdef SYS_close_range
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
    execve(plan.arguments.get()[0], plan.arguments.get(), plan.environment.get());
    step_error = errno;
  }
  ssize_t ignored = write(plan.report.write.get(), &step_error, sizeof step_error);
  (void)ignored;
  _exit(127);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    kill_child();
    reap(true);
  }
  save_recording();
}

void PtySession::kill_child() {
  if (pid_ <= 0 || status_) return;
  if (program_pid_ > 0 && program_pid_ != pid_) {
    kill(-program_pid_, SIGKILL);
    kill(program_pid_, SIGKILL);
  }
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
}

bool PtySession::reap(bool block) {
  if (pid_ <= 0 || status_) return false;
  int raw = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  if (WIFEXITED(raw)) {
    status_ = ExitStatus{ExitStatus::Kind::exited, WEXITSTATUS(raw), 0};
  } else {
    status_ = ExitStatus{ExitStatus::Kind::signalled, -1, WTERMSIG(raw)};
  }
  termios now{};
  if (master_.is_open() && tcgetattr(master_.get(), &now) == 0) termios_at_exit_ = now;
  pid_fd_.reset();
  // Everything the child wrote is in the terminal's queues by now; a
  // non-blocking read empties them (it waits for data still being moved
  // from the slave side) and then there is nothing more to come.
  read_master();
  master_ended_ = true;
  return true;
}

namespace {

// Appends what the non-blocking `fd` holds now to `into`: true once it has
// ended (end of file, or an error such as the master's EIO once every slave
// descriptor is closed).
bool read_available(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return got == 0 || errno != EAGAIN;
    }
  }
}

}  // namespace

bool PtySession::read_master() {
  if (!master_.is_open() || master_ended_) return false;
  std::string bytes;
  master_ended_ = read_available(master_.get(), bytes);
  const bool any = master_ended_ || !bytes.empty();
  if (!bytes.empty()) {
    output_ += bytes;
    emulator_->feed(bytes);
    chunks_.push_back(std::move(bytes));
  }
  if (any) take_recorded_frames();
  return any;
}

bool PtySession::read_pipe(Fd& fd, std::string& into) {
  if (!fd.is_open()) return false;
  const std::size_t before = into.size();
  if (!read_available(fd.get(), into)) return into.size() != before;
  fd.reset();
  return true;
}

bool PtySession::pump(Milliseconds timeout) {
  pollfd fds[4];
  int count = 0;
  // Its place in fds, or -1 when it is not watched.
  auto watch = [&fds, &count](const Fd& fd, bool wanted) {
    if (!wanted || !fd.is_open()) return -1;
    fds[count] = pollfd{fd.get(), POLLIN, 0};
    return count++;
  };
  const int master_at = watch(master_, !master_ended_);
  const int output_at = watch(output_pipe_, true);
  const int error_at = watch(error_pipe_, true);
  const int pid_at = watch(pid_fd_, !status_);
  long long wait_ms = std::max<long long>(0, timeout.count());
  // Without a pidfd the end of the child can only be noticed by asking.
  if (!status_ && !pid_fd_.is_open()) wait_ms = std::min<long long>(wait_ms, 10);
  if (count == 0 && status_) return false;
  int ready = poll(count ? fds : nullptr, static_cast<nfds_t>(count), static_cast<int>(wait_ms));
  if (ready < 0 && errno != EINTR) throw system_error("poll");
  bool activity = false;
  if (ready > 0) {
    if (master_at >= 0 && fds[master_at].revents) activity |= read_master();
    if (output_at >= 0 && fds[output_at].revents) activity |= read_pipe(output_pipe_, captured_output_);
    if (error_at >= 0 && fds[error_at].revents) activity |= read_pipe(error_pipe_, captured_error_);
    if (pid_at >= 0 && fds[pid_at].revents) activity |= reap(false);
  }
  if (!status_ && !pid_fd_.is_open()) activity |= reap(false);
  return activity;
}

bool PtySession::drained() const {
  return status_ && (!master_.is_open() || master_ended_) && !output_pipe_.is_open() && !error_pipe_.is_open();
}

bool PtySession::has_exited() {
  while (pump(Milliseconds(0))) {
  }
  return status_.has_value();
}

bool PtySession::wait_until(const std::function<bool(const Emulator&)>& condition, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition(*emulator_)) return true;
    if (drained() || Clock::now() >= deadline) return false;
    pump(Milliseconds(remaining_ms(deadline)));
  }
}

ExitStatus PtySession::wait_exit(Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!drained() && Clock::now() < deadline) pump(Milliseconds(remaining_ms(deadline)));
  if (!status_) {
    kill_child();
    reap(true);
    status_ = ExitStatus{ExitStatus::Kind::timed_out, -1, SIGKILL};
    // What it wrote before it was killed, for the failure message.
    const auto grace = Clock::now() + Milliseconds(500);
    while (!drained() && Clock::now() < grace) pump(Milliseconds(remaining_ms(grace)));
  }
  return *status_;
}

std::string PtySession::settle(Milliseconds quiet, Milliseconds limit) {
  const std::size_t offset = output_.size();
  const auto start = Clock::now();
  auto last = start;
  while (master_.is_open() && !master_ended_) {
    const auto now = Clock::now();
    const auto quiet_end = last + quiet;
    const auto limit_end = start + limit;
    if (now >= quiet_end || now >= limit_end) break;
    const std::size_t before = output_.size();
    pump(Milliseconds(remaining_ms(std::min(quiet_end, limit_end))));
    if (output_.size() != before) last = Clock::now();
  }
  return output_since(offset);
}

std::string PtySession::send_and_settle(std::string_view bytes, Milliseconds quiet, Milliseconds limit) {
  const std::size_t offset = output_.size();
  send(bytes, limit);
  settle(quiet, limit);
  return output_since(offset);
}

void PtySession::send(std::string_view bytes, Milliseconds limit) {
  if (!master_.is_open()) throw std::runtime_error("send: the terminal has been hung up");
  events_.push_back(RecordedEvent{RecordedEvent::Kind::key, output_.size(), std::string(bytes), 0, 0});
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t written = write(master_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) throw system_error("send");
    // The program is not reading: take its output meanwhile, so that it is
    // never stuck writing while we are stuck writing.
    if (Clock::now() >= deadline) {
      throw std::runtime_error("send: " + std::to_string(bytes.size()) + " bytes could not be written in time");
    }
    pollfd fds[3];
    int count = 0;
    fds[count++] = pollfd{master_.get(), static_cast<short>(master_ended_ ? POLLOUT : POLLIN | POLLOUT), 0};
    if (output_pipe_.is_open()) fds[count++] = pollfd{output_pipe_.get(), POLLIN, 0};
    if (error_pipe_.is_open()) fds[count++] = pollfd{error_pipe_.get(), POLLIN, 0};
    int ready = poll(fds, static_cast<nfds_t>(count), std::min(remaining_ms(deadline), 100));
    if (ready <= 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_master();
    // Both are non-blocking: reading one with nothing there costs a call.
    read_pipe(output_pipe_, captured_output_);
    read_pipe(error_pipe_, captured_error_);
  }
}

// Not const, though it changes no member: it writes to the child.
// NOLINTNEXTLINE(readability-make-member-function-const)
void PtySession::write_standard_input(std::string_view bytes) {
  if (!input_pipe_.is_open()) throw std::runtime_error("standard input is not an open pipe");
  write_all(input_pipe_, bytes, "standard input");
}

void PtySession::close_standard_input() { input_pipe_.reset(); }

std::string PtySession::output_since(std::size_t offset) const {
  return offset >= output_.size() ? std::string() : output_.substr(offset);
}

termios PtySession::current_termios() const {
  termios now{};
  if (!master_.is_open()) throw std::runtime_error("current_termios: the terminal has been hung up");
  if (tcgetattr(master_.get(), &now) != 0) throw system_error("tcgetattr");
  return now;
}

std::unique_ptr<Emulator> PtySession::replay() const {
  auto copy = std::make_unique<Emulator>(start_columns_, start_rows_);
  copy->feed(prefill_);
  std::size_t fed = 0;
  for (const RecordedEvent& event : events_) {
    copy->feed(std::string_view(output_).substr(fed, event.offset - fed));
    fed = event.offset;
    if (event.kind == RecordedEvent::Kind::resize) copy->resize(event.columns, event.rows);
    if (event.kind == RecordedEvent::Kind::overdraw) copy->feed(event.bytes);
  }
  copy->feed(std::string_view(output_).substr(fed));
  return copy;
}

bool PtySession::emulator_autowraps() const { return replay()->probe_autowrap(); }

bool PtySession::emulator_autowrapped_at_start() const {
  Emulator before(start_columns_, start_rows_);
  before.feed(prefill_);
  return before.probe_autowrap();
}

std::optional<ProcessStatus> process_status_of(pid_t pid) {
  const std::string directory = "/proc/" + std::to_string(pid);
  std::ifstream stat(directory + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return std::nullopt;
  ProcessStatus result;
  std::istringstream after_name(line.substr(line.rfind(')') + 1));
  after_name >> result.state;
  std::ifstream status(directory + "/status");
  bool voluntary = false;
  bool involuntary = false;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) {
      result.voluntary_switches = std::stol(line.substr(24));
      voluntary = true;
    }
    if (line.starts_with("nonvoluntary_ctxt_switches:")) {
      result.involuntary_switches = std::stol(line.substr(27));
      involuntary = true;
    }
  }
  if (!voluntary || !involuntary) return std::nullopt;
  return result;
}

std::optional<ProcessStatus> PtySession::process_status() const {
  if (pid_ <= 0 || status_) return std::nullopt;
  return process_status_of(program_pid_);
}

bool PtySession::wait_for_state(char state, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    std::optional<ProcessStatus> now = process_status();
    if (now && now->state == state) return true;
    if (status_ || Clock::now() >= deadline) return false;
    pump(Milliseconds(std::min(5, remaining_ms(deadline))));
  }
}

void PtySession::send_signal(int signal) {
  if (pid_ > 0 && !status_) kill(program_pid_, signal);
}

void PtySession::resize(int columns, int rows) {
  if (!master_.is_open()) throw std::runtime_error("resize: the terminal has been hung up");
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_.get(), TIOCSWINSZ, &size) != 0) throw system_error("TIOCSWINSZ");
  emulator_->resize(columns, rows);
  events_.push_back(RecordedEvent{RecordedEvent::Kind::resize, output_.size(), {}, columns, rows});
}

void PtySession::hang_up() {
  master_.reset();
  slave_.reset();
  master_ended_ = true;
}

void PtySession::draw_over(std::string_view bytes) {
  emulator_->feed(bytes);
  events_.push_back(RecordedEvent{RecordedEvent::Kind::overdraw, output_.size(), std::string(bytes), 0, 0});
}

// ------------------------------------------------------------- the recording

namespace {

std::function<std::string()> recording_namer;
std::vector<std::string> unwritten_recordings;

// The namer's name, and "#2", "#3" for the later sessions of one name.
std::string scenario_name() {
  std::string name = recording_namer ? recording_namer() : "session";
  static std::map<std::string, int> sessions;
  const int count = ++sessions[name];
  if (count > 1) name += "#" + std::to_string(count);
  return name;
}

}  // namespace

std::string PtySession::start_recording(const SessionOptions& options, std::vector<std::string>& environment) {
  const char* folder = std::getenv("LAB6_E2E_RECORDINGS");
  if (folder == nullptr || *folder == '\0' || !options.record_frames || options.program != lab6_binary() ||
      other_lab6() != nullptr) {
    return options.program;
  }
  recording_folder_ = folder;
  recording_ = std::make_unique<Recording>();
  recording_->scenario = scenario_name();
  recording_->columns = start_columns_;
  recording_->rows = start_rows_;
  recording_->prefill = prefill_;

  // Room for frames the program may store ahead of the harness: a frame is
  // taken as soon as its bytes arrive, so only frames still in the
  // terminal's queue are ever waiting. The program's screen is the
  // terminal's size at start, up to the largest it holds, or 80 x 25 when
  // the terminal does not tell.
  constexpr std::size_t frames_ahead = 1024;
  const std::size_t cells =
      static_cast<std::size_t>(std::clamp(std::max(start_columns_, 80), 1, console::max_screen_side)) *
      static_cast<std::size_t>(std::clamp(std::max(start_rows_, 25), 1, console::max_screen_side));
  frame_reader_ = std::make_unique<FrameReader>(sizeof(RecordHeader) + frames_ahead * record_slot_bytes(cells));
  environment.push_back("LAB6_FRAME_RECORDING=" + frame_reader_->path());
  return LAB6_RECORDING_BINARY;
}

void PtySession::take_recorded_frames() {
  if (!frame_reader_ || !recording_) return;
  FrameReader::Taken taken = frame_reader_->take();
  for (ModelFrame& frame : taken.frames) recording_->frames.push_back(std::move(frame));
  recording_->frames_lost += taken.lost;
  if (!taken.problem.empty()) throw std::runtime_error(taken.problem);
}

const Recording* PtySession::recording() {
  take_recorded_frames();
  if (recording_) {
    recording_->output = output_;
    recording_->events = events_;
  }
  return recording_.get();
}

void PtySession::save_recording() noexcept {
  if (!recording_) return;
  try {
    // The last frames, the output and the events; kept even without any
    // frames: it shows that lab6 ran.
    recording();
    std::string file = recording_->scenario;
    for (char& c : file) {
      if (c == '/' || c == ' ') c = '_';
    }
    std::filesystem::create_directories(recording_folder_);
    std::ofstream out(std::filesystem::path(recording_folder_) / (file + ".rec"), std::ios::binary | std::ios::trunc);
    write_recording(out, *recording_);
    out.flush();
    if (!out) unwritten_recordings.push_back("the recording of " + recording_->scenario + " could not be written");
  } catch (const std::exception& error) {
    unwritten_recordings.push_back("the recording of " + recording_->scenario +
                                   " could not be written: " + error.what());
  }
}

void name_recordings(std::function<std::string()> namer) { recording_namer = std::move(namer); }

std::vector<std::string> recording_problems() { return unwritten_recordings; }

}  // namespace e2e
