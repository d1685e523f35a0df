// The terminal as a device: raw mode, the writes, the wake-up pipe and the
// signal handlers.
#include "console/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction and the rest of POSIX
#include <sys/ioctl.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime, POSIX
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/terminal/input.h"
#include "console/terminal/terminal.h"

namespace console::tty {

Shared shared;

namespace {

// Ctrl-Break from outside: ends the program with status 255 at its next
// break check.
constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Every other signal that would end the process: the terminal is put back,
// then the signal ends it as it would have (the real-time ones are added at
// start, as their numbers are known only then). SIGPIPE is ignored instead,
// and SIGKILL cannot be caught.
constexpr int fatal_signals[] = {
    SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS, SIGXCPU,
    SIGXFSZ,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int resize_signals[] = {SIGWINCH};
constexpr int continue_signals[] = {SIGCONT};

// The signal mask the program started with, while it holds the stops back
// at start.
sigset_t signals_blocked_at_start;

// How long a write waits for a terminal that has stopped reading, once a
// break is pending, the end has begun or a signal handler writes: time
// enough for a slow line, and the break still ends the program within a
// second.
constexpr int stalled_write_wait_ms = 200;

// The pipe a signal handler wakes the key wait through: both ends
// non-blocking, so that a full pipe never stops a handler, and closed on exec.
// Made with pipe and fcntl, which every POSIX system has.
bool make_wake_end(int end) {
  const int status_flags = ::fcntl(end, F_GETFL);
  const int descriptor_flags = ::fcntl(end, F_GETFD);
  return status_flags >= 0 && descriptor_flags >= 0 && ::fcntl(end, F_SETFL, status_flags | O_NONBLOCK) == 0 &&
         ::fcntl(end, F_SETFD, descriptor_flags | FD_CLOEXEC) == 0;
}

bool open_wake_pipe() {
  return ::pipe(shared.wake_pipe.data()) == 0 && std::ranges::all_of(shared.wake_pipe, make_wake_end);
}

void wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(shared.wake_pipe[1], &byte, 1);
}

// Writes a few bytes from a signal handler or at the end: like a frame's
// write, but with no eye on the keys nor the wake-up pipe, and waiting for
// a terminal that does not read only until `give_up_at` (set on the first
// wait, stalled_write_wait_ms on), whatever came before. Async-signal-safe.
Written write_few(std::string_view bytes, std::int64_t& give_up_at) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(shared.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::failed;
    if (give_up_at < 0) give_up_at = now_ms() + stalled_write_wait_ms;
    const std::int64_t left = give_up_at - now_ms();
    if (left <= 0) return Written::given_up;
    struct pollfd fd = {shared.fd, POLLOUT, 0};
    if (::poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return Written::failed;
  }
  return Written::all;
}

// Autowrap as it was found and the colours reset, led by the rest of a
// character and the reset after a frame cut short. They get a wait of their
// own, even after a break; a terminal that reads none of them in that time
// has what it never read of the program's output dropped, so that these few
// bytes still get to it. Async-signal-safe.
void send_leave_modes() {
  const std::string_view leave =
      shared.autowrap_found_off ? terminal_leave_modes_without_autowrap : terminal_leave_modes;
  std::int64_t give_up_at = -1;
  char mend[CutMend::max_bytes];
  bool mended = true;
  if (shared.cut.pending()) mended = write_few({mend, shared.cut.take(mend)}, give_up_at) == Written::all;
  if (mended && write_few(leave, give_up_at) == Written::all) return;
  // What the terminal has not read is gone now, the start of a character
  // cut with it.
  ::tcflush(shared.fd, TCOFLUSH);
  write_few(terminal_cut_output_reset, give_up_at);
  write_few(leave, give_up_at);
}

// The lock on the terminal's device (see `open`): taken at once or not at
// all, or waited for until a break. A lock the system cannot give on this
// device is gone without. Async-signal-safe without `wait`.
bool lock_terminal(bool wait) {
  if (shared.lock_fd < 0) return true;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(shared.lock_fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return true;
    if (errno == EINTR && wait && !screen.break_flag) continue;
    return errno != EACCES && errno != EAGAIN && errno != EINTR;
  }
}

// Async-signal-safe.
void unlock_terminal() {
  if (shared.lock_fd < 0) return;
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(shared.lock_fd, F_SETLK, &lock);
}

// Back to the modes found at start, and the terminal free for another
// program of ours. Async-signal-safe.
void leave_raw_mode() {
  if (shared.fd < 0) return;
  if (shared.modes_sent.exchange(false) && !shared.hung_up) send_leave_modes();
  if (shared.in_raw_mode.exchange(false)) ::tcsetattr(shared.fd, TCSANOW, &shared.saved_modes);
  unlock_terminal();
}

// The terminal's own device, for its lock: the one a standard descriptor
// has as the process's controlling terminal, /dev/tty's, named (the lock
// belongs to a file, and /dev/tty itself is every terminal's). Only the
// controlling terminal has a foreground process group to tell.
int open_lock_device() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::tcgetpgrp(fd) < 0) continue;
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) != 0) continue;
    const int device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (device >= 0) return device;
  }
  return -1;
}

// Whether the program may take the terminal (again): not once it has been
// given back for good, and with a break pending only in the foreground. A
// program in the background would be stopped for it, and must end instead.
bool may_take_terminal() {
  if (shared.restored || shared.ending) return false;
  return !screen.break_flag || ::tcgetpgrp(shared.fd) == ::getpgrp();
}

// Back from a stop. Async-signal-safe.
void take_terminal_back() {
  if (!may_take_terminal()) return;
  enter_raw_mode();
  shared.continued = true;
}

void on_break_signal(int signal_number) {
  const int saved_errno = errno;
  // A hang-up takes the terminal away before it signals, and from then on
  // every call on it fails. SIGHUP sent with kill leaves the terminal
  // there, to be given back as it was found like any break.
  struct termios now {};
  if (signal_number == SIGHUP && ::tcgetattr(shared.fd, &now) != 0) shared.hung_up = true;
  note_break();
  wake();
  errno = saved_errno;
}

void on_resize(int /*signal_number*/) {
  const int saved_errno = errno;
  shared.resized = true;
  wake();
  errno = saved_errno;
}

// Job control, from outside or by the terminal's suspend character: hand the
// terminal back, stop as the signal would, and take it again when continued.
void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // Answers still on their way would reach the shell, which reads the
  // terminal while the program is stopped.
  take_answers_in_handler(true);
  leave_raw_mode();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  // Here the process has been continued, or was never stopped.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  // Continued, the program is sent SIGCONT too, whose handler clears the
  // screen for the repaint. Not stopped at all (the kernel discards a stop
  // sent to a process group no shell could continue, as when lab6 leads its
  // session), nothing else has written meanwhile: the terminal is taken
  // again and the program's cells drawn over themselves.
  if (may_take_terminal()) enter_raw_mode();
  wake();
  errno = saved_errno;
}

// Continued after any stop, SIGSTOP's too, which nobody sees coming:
// whatever ran meanwhile may have changed the modes and the screen.
void on_continue(int /*signal_number*/) {
  const int saved_errno = errno;
  take_terminal_back();
  wake();
  errno = saved_errno;
}

// A crash or any other signal that ends the process: put the terminal back,
// then let the signal end the process as it would have. Answers still on
// their way would reach whatever reads the terminal next, as typed input.
void on_fatal_signal(int signal_number) {
  take_answers_in_handler(false);
  restore();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// `mask_all`: no other signal comes in while the handler runs, so that it
// never cuts into another's work on the terminal.
void install(int signal_number, void (*handler)(int), int flags, bool mask_all) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  if (mask_all)
    sigfillset(&action.sa_mask);
  else
    sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

template <std::size_t N>
void install(const int (&signals)[N], void (*handler)(int), int flags = 0, bool mask_all = false) {
  for (const int signal_number : signals) install(signal_number, handler, flags, mask_all);
}

// Standard input, output and error must be open before anything else is, or
// the terminal and the wake-up pipe would take their numbers (and the
// run-time error report would go into the pipe). Those closed are opened on
// /dev/null.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int null_device = ::open("/dev/null", O_RDWR);
    if (null_device == fd) continue;
    std::fprintf(stderr, "lab6: cannot start: /dev/null: %s\n", std::strerror(errno));
    std::exit(1);
  }
}

}  // namespace

std::int64_t now_ms() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(shared.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

Written write_frame(const char* bytes, std::size_t length, KeysWhileWriting& keys, std::size_t& taken) {
  taken = 0;
  while (length > 0) {
    const ssize_t n = ::write(shared.fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::failed;
    if (shared.repaint_requested) return Written::given_up;
    int timeout = -1;
    if (shared.ending || shared.break_seen || screen.break_flag) {
      // After a break every frame's write shares one wait.
      std::int64_t none = -1;
      shared.break_writes_give_up_at.compare_exchange_strong(none, now_ms() + stalled_write_wait_ms);
      const std::int64_t left = shared.break_writes_give_up_at - now_ms();
      if (left <= 0) return Written::given_up;
      timeout = static_cast<int>(left);
    }
    // The terminal's output, the wake-up pipe, and the keys while there is
    // room for them: a Ctrl-Break typed meanwhile bounds this wait at once.
    struct pollfd fds[3] = {{shared.fd, POLLOUT, 0}, {shared.wake_pipe[0], POLLIN, 0}, {shared.fd, POLLIN, 0}};
    const nfds_t watched = keys.room() ? 3 : 2;
    if (::poll(fds, watched, timeout) < 0 && errno != EINTR) return Written::failed;
    if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
    if (watched == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) keys.take();
  }
  return Written::all;
}

void write_out(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR && !screen.break_flag) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void enter_raw_mode() {
  if (!lock_terminal(false)) {
    shared.terminal_wanted = true;
    return;
  }
  shared.terminal_wanted = false;
  shared.in_raw_mode = true;
  while (::tcsetattr(shared.fd, TCSANOW, &shared.raw_modes) != 0 && errno == EINTR) {
    if (!may_take_terminal()) {
      shared.in_raw_mode = false;
      unlock_terminal();
      return;
    }
  }
  shared.repaint_requested = true;
}

bool take_terminal_when_free() {
  if (!lock_terminal(true)) return false;
  if (!may_take_terminal()) {
    unlock_terminal();
    return false;
  }
  enter_raw_mode();
  // Whatever the other program drew is there: cleared, and all drawn again.
  shared.continued = true;
  return shared.in_raw_mode;
}

void restore() {
  if (shared.restored.exchange(true)) return;
  leave_raw_mode();
}

void open() {
  open_standard_descriptors();
  shared.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (shared.fd >= 0) {
    // A stop that comes while the program waits for another to give the
    // terminal back is held until the program has its handlers (see
    // install_signal_handlers): it might be granted the terminal in the very
    // moment its job is stopped, and run on while the others stop.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : stop_signals) sigaddset(&stops, signal_number);
    ::sigprocmask(SIG_BLOCK, &stops, &signals_blocked_at_start);
    shared.lock_fd = open_lock_device();
    lock_terminal(true);
  }
  if (shared.fd < 0 || ::tcgetattr(shared.fd, &shared.saved_modes) != 0) {
    std::fprintf(stderr, "lab6: no terminal to run on (/dev/tty: %s)\n", std::strerror(errno));
    std::exit(1);
  }
  if (!open_wake_pipe()) {
    std::fprintf(stderr, "lab6: cannot start: %s\n", std::strerror(errno));
    std::exit(1);
  }
  struct termios& raw = shared.raw_modes;
  raw = shared.saved_modes;
  // Every key reaches the program as typed: no echo, no line editing, no
  // signals from Ctrl-C or Ctrl-\, no flow control on Ctrl-S and Ctrl-Q,
  // and Enter as CR. The terminal's suspend character alone (Ctrl-Z, or
  // what `stty susp` made it; none when disabled) keeps its meaning, as in
  // every full-screen program: the terminal stops the job with SIGTSTP,
  // handled as a stop from outside. Its key, code 26, is one the program
  // ignores. NOFLSH: the stop drops neither keys typed ahead nor the rest
  // of a frame on its way. Where the program's process group is its
  // session's own (lab6 leads its session, as under `xterm -e lab6`, or a
  // shell without job control started it), nobody could continue a stop
  // and the kernel discards one: the suspend character is turned off as
  // well, so that Ctrl-Z never hands the terminal back for the moment the
  // handler takes, where keys typed after it would be echoed and Ctrl-C
  // would be a break.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (::getsid(0) == ::getpgrp()) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;  // the BSDs' delayed suspend
#endif
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
}

void install_signal_handlers() {
  install(break_signals, on_break_signal, 0, true);
  install(stop_signals, on_stop_signal);
  install(fatal_signals, on_fatal_signal, SA_RESETHAND, true);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    install(signal_number, on_fatal_signal, SA_RESETHAND, true);
#endif
  // Before the size is read: a change after the reading is then signalled.
  install(resize_signals, on_resize);
  install(continue_signals, on_continue);
  // A write to a terminal that has gone away reports an error instead.
  ::signal(SIGPIPE, SIG_IGN);
  // A stop held while the program waited for the terminal comes now.
  ::sigprocmask(SIG_SETMASK, &signals_blocked_at_start, nullptr);
}

ScreenSize size() {
  struct winsize window {};
  if (::ioctl(shared.fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return {0, 0};
  return {window.ws_col, window.ws_row};
}

}  // namespace console::tty
