// The terminal backend: raw mode, signals, one write per frame, and keys
// decoded from the bytes the terminal sends.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction and the rest of POSIX
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime, POSIX
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/shared/key_queue.h"
#include "console/terminal/frame.h"
#include "console/terminal/frame_observer.h"
#include "console/terminal/key_decoder.h"

namespace console {

namespace {

// What a signal handler may touch.
int tty = -1;
int wake_pipe[2] = {-1, -1};
struct termios saved_modes;
struct termios raw_modes;
// The raw modes are set, or being set: whoever ends the run sets the saved
// ones back. Also what says the terminal is ours to draw on and read from.
std::atomic<bool> in_raw_mode = false;
// A frame has gone out since then: autowrap is off and colours are set.
std::atomic<bool> modes_sent = false;
std::atomic<bool> restored = false;
std::atomic<bool> repaint_requested = false;
std::atomic<bool> resized = false;
// Continued after a stop: whatever ran meanwhile may have scrolled the
// program's text anywhere, so the next frame clears the screen first.
std::atomic<bool> continued = false;
std::atomic<bool> hung_up = false;
// The terminal answered that autowrap was off before the program started.
std::atomic<bool> autowrap_found_off = false;
// A break has come (the flag itself is cleared as the break is acted on),
// or the end has begun: from then on a write waits only so long for a
// terminal that does not read.
std::atomic<bool> break_seen = false;
std::atomic<bool> ending = false;
// A write was given up part way: the terminal may be inside a sequence.
std::atomic<bool> output_cut = false;
// Until when (on the now_ms clock) the terminal's answers to the start-up
// queries may still be on their way; 0 once they are in.
std::atomic<std::int64_t> answers_due_at = 0;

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

// How long a write waits for a terminal that has stopped reading, once a
// break is pending, the end has begun or a signal handler writes: time
// enough for a slow line, and the break still ends the program within a
// second.
constexpr int stalled_write_wait_ms = 200;
// When the writes after a break stop waiting for a stalled terminal; -1
// until one of them has had to wait.
std::atomic<std::int64_t> break_writes_give_up_at = -1;
// After a write given up part way: ends any control sequence it left open
// (CAN) and any scrolling region it had set (DECSTBM, CSI r, which homes the
// cursor).
constexpr std::string_view cut_output_reset = "\x18\x1b[r";

std::int64_t now_ms() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

enum class Written : std::uint8_t { all, given_up, failed };

// Writes all of `bytes` to the terminal, which is open without blocking,
// across short writes and interrupted calls. While the terminal does not
// read, it waits: without limit in the normal run (a signal's wake-up ends
// the wait, to look again), `stalled_write_wait_ms` at most in all once a
// break is pending or the end has begun, and in a handler. Also gives up at once when
// the terminal is given back and taken again meanwhile (a stop), as the
// repaint that follows redraws everything. Async-signal-safe with
// `in_handler`, which leaves the wake-up pipe alone. `taken` (if given)
// counts the bytes the terminal took.
Written write_to_terminal(const char* bytes, std::size_t length, bool in_handler, std::size_t* taken = nullptr) {
  std::int64_t handler_gives_up_at = -1;
  if (taken != nullptr) *taken = 0;
  while (length > 0) {
    const ssize_t n = ::write(tty, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      if (taken != nullptr) *taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::failed;
    if (!in_handler && repaint_requested) return Written::given_up;
    int timeout = -1;
    const bool after_break = ending || break_seen || screen.break_flag;
    if (after_break || in_handler) {
      // After a break every write shares one wait; a handler's write before
      // any break waits on its own.
      std::int64_t give_up_at = handler_gives_up_at;
      if (after_break) {
        std::int64_t none = -1;
        break_writes_give_up_at.compare_exchange_strong(none, now_ms() + stalled_write_wait_ms);
        give_up_at = break_writes_give_up_at;
      } else if (give_up_at < 0) {
        give_up_at = handler_gives_up_at = now_ms() + stalled_write_wait_ms;
      }
      const std::int64_t left = give_up_at - now_ms();
      if (left <= 0) return Written::given_up;
      timeout = static_cast<int>(left);
    }
    struct pollfd fds[2] = {{tty, POLLOUT, 0}, {wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, in_handler ? 1 : 2, timeout) < 0 && errno != EINTR) return Written::failed;
    if (!in_handler && (fds[1].revents & POLLIN) != 0) drain_wake_pipe();
  }
  return Written::all;
}

// Writes the whole of `bytes` to a descriptor that is not ours to make
// non-blocking (standard output). A break signal that interrupts a write
// stuck there gives it up, so that the break still ends the process.
void write_out(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR && !screen.break_flag) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The pipe a signal handler wakes the key wait through: both ends
// non-blocking, so that a full pipe never stops a handler, and closed on exec.
// Made with pipe and fcntl, which every POSIX system has.
bool make_wake_end(int end) {
  const int status_flags = ::fcntl(end, F_GETFL);
  const int descriptor_flags = ::fcntl(end, F_GETFD);
  return status_flags >= 0 && descriptor_flags >= 0 && ::fcntl(end, F_SETFL, status_flags | O_NONBLOCK) == 0 &&
         ::fcntl(end, F_SETFD, descriptor_flags | FD_CLOEXEC) == 0;
}

bool open_wake_pipe() { return ::pipe(wake_pipe) == 0 && std::ranges::all_of(wake_pipe, make_wake_end); }

void wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
}

// Autowrap as it was found and the colours reset. A terminal that reads
// none of it in time has what it never read of the program's output
// dropped, so that these few bytes still get to it, led by the reset after
// a frame cut short. Async-signal-safe.
void send_leave_modes() {
  const std::string_view leave = autowrap_found_off ? terminal_leave_modes_without_autowrap : terminal_leave_modes;
  if (output_cut.exchange(false) &&
      write_to_terminal(cut_output_reset.data(), cut_output_reset.size(), true) != Written::all) {
    output_cut = true;
  }
  if (!output_cut && write_to_terminal(leave.data(), leave.size(), true) == Written::all) return;
  ::tcflush(tty, TCOFLUSH);
  output_cut = false;
  write_to_terminal(cut_output_reset.data(), cut_output_reset.size(), true);
  write_to_terminal(leave.data(), leave.size(), true);
}

// Back to the modes found at start. Async-signal-safe.
void leave_raw_mode() {
  if (tty < 0) return;
  if (modes_sent.exchange(false) && !hung_up) send_leave_modes();
  if (in_raw_mode.exchange(false)) ::tcsetattr(tty, TCSANOW, &saved_modes);
}

// Whether the program may take the terminal (again): not once it has been
// given back for good, and with a break pending only in the foreground. A
// program in the background would be stopped for it, and must end instead.
bool may_take_terminal() {
  if (restored || ending) return false;
  return !screen.break_flag || ::tcgetpgrp(tty) == ::getpgrp();
}

// Takes the terminal: raw mode, and autowrap off with the repaint that
// follows. In the background the kernel stops the program here until it is
// continued; should a break come meanwhile, the terminal is left as it is.
// Async-signal-safe.
void enter_raw_mode() {
  in_raw_mode = true;
  while (::tcsetattr(tty, TCSANOW, &raw_modes) != 0 && errno == EINTR) {
    if (!may_take_terminal()) {
      in_raw_mode = false;
      return;
    }
  }
  repaint_requested = true;
}

// Back from a stop. Async-signal-safe.
void take_terminal_back() {
  if (!may_take_terminal()) return;
  enter_raw_mode();
  continued = true;
}

// Takes note of the terminal's answers to the start-up queries; returns
// whether `event` was one. Async-signal-safe.
bool note_answer(const TerminalInput& event) {
  if (event.kind == TerminalInput::Kind::device_attributes) {
    // The answer to the last query: every answer is in.
    answers_due_at = 0;
    return true;
  }
  if (event.kind != TerminalInput::Kind::mode_report) return false;
  // Autowrap (DEC private mode 7) reported reset, or reset for good.
  if (event.mode == 7) autowrap_found_off = event.setting == 2 || event.setting == 4;
  return true;
}

// The decoder of a signal handler that reads the answers: the program's own
// may be half-way through a sequence when the signal comes.
KeyDecoder handler_decoder;

// What a signal handler read while it waited for the answers, keys and
// answers alike, for the program to decode after what it had read itself:
// everything it had read came before.
std::array<char, 256> handed_over;
std::atomic<std::size_t> handed_over_length = 0;

// The answers to the start-up queries, read in a signal handler until the
// device attributes' answer, which comes last, or until the answers are due.
// With `hand_over` the bytes read are left for the program (a stop: it
// carries on afterwards); otherwise they go with the process.
// Async-signal-safe.
void await_answers_in_handler(bool hand_over) {
  // One handler at a time: a stop signal that comes while another handler
  // waits stops the program without waiting again.
  static std::atomic<bool> awaiting = false;
  if (tty < 0 || !in_raw_mode || answers_due_at == 0 || awaiting.exchange(true)) return;
  struct Done {
    ~Done() { awaiting = false; }
  } done;
  handler_decoder.reset();
  handler_decoder.expect_reports_until(answers_due_at);
  char scratch[256];
  for (;;) {
    const std::int64_t due = answers_due_at;
    const std::int64_t left = due - now_ms();
    if (due == 0 || left <= 0) return;
    struct pollfd fd = {tty, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // Past the room for them, keys go with the answers.
    const std::size_t kept = handed_over_length;
    char* const bytes = hand_over && kept < handed_over.size() ? handed_over.data() + kept : scratch;
    const std::size_t room = bytes == scratch ? sizeof scratch : handed_over.size() - kept;
    const ssize_t n = ::read(tty, bytes, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    if (bytes != scratch) handed_over_length = kept + static_cast<std::size_t>(n);
    for (ssize_t i = 0; i < n; ++i)
      for (const TerminalInput& event : handler_decoder.feed(static_cast<std::uint8_t>(bytes[i]), now_ms()))
        note_answer(event);
  }
}

void on_break_signal(int signal_number) {
  const int saved_errno = errno;
  // A hang-up takes the terminal away before it signals, and from then on
  // every call on it fails. SIGHUP sent with kill leaves the terminal
  // there, to be given back as it was found like any break.
  struct termios now {};
  if (signal_number == SIGHUP && ::tcgetattr(tty, &now) != 0) hung_up = true;
  break_seen = true;
  screen.break_flag = true;
  wake();
  errno = saved_errno;
}

void on_resize(int /*signal_number*/) {
  const int saved_errno = errno;
  resized = true;
  wake();
  errno = saved_errno;
}

// Job control, from outside or by the terminal's suspend character: hand the
// terminal back, stop as the signal would, and take it again when continued.
void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // Answers still on their way would reach the shell, which reads the
  // terminal while the program is stopped.
  await_answers_in_handler(true);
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
  await_answers_in_handler(false);
  restore_terminal();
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

// The terminal's whole size, however large (the screen takes as much of it
// as it can hold, and the frame writer must know whether a window spans the
// terminal), or {0, 0} when it does not tell (some report 0 x 0 until their
// window has been laid out).
ScreenSize terminal_size() {
  struct winsize size {};
  if (::ioctl(tty, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {0, 0};
  return {size.ws_col, size.ws_row};
}

bool operator==(const ScreenSize& a, const ScreenSize& b) { return a.columns == b.columns && a.rows == b.rows; }

// The frame being sent; static, so nothing is allocated while the program runs.
std::array<char, cut_output_reset.size() + std::max(terminal_start_modes.size(), terminal_enter_modes.size()) +
                     terminal_clear_screen.size() + max_frame_bytes>
    frame_buffer;

class Terminal final : public ConsoleHost {
 public:
  ScreenSize start() override {
    open_standard_descriptors();
    // Without blocking: a terminal that stops reading must not hold up a
    // break (see write_to_terminal).
    tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0 || ::tcgetattr(tty, &saved_modes) != 0) {
      std::fprintf(stderr, "lab6: no terminal to run on (/dev/tty: %s)\n", std::strerror(errno));
      std::exit(1);
    }
    if (!open_wake_pipe()) {
      std::fprintf(stderr, "lab6: cannot start: %s\n", std::strerror(errno));
      std::exit(1);
    }
    raw_modes = saved_modes;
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
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw_modes.c_lflag |= ISIG | NOFLSH;
    raw_modes.c_cc[VINTR] = _POSIX_VDISABLE;
    raw_modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (::getsid(0) == ::getpgrp()) raw_modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw_modes.c_cc[VDSUSP] = _POSIX_VDISABLE;  // the BSDs' delayed suspend
#endif
    raw_modes.c_cflag |= CS8;
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;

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

    enter_raw_mode();
    // A terminal that does not tell its size is taken as 80 x 25 until it
    // does; from then on it has been resized.
    size_ = terminal_size();
    const ScreenSize size = size_ == ScreenSize{0, 0} ? ScreenSize{80, 25} : size_;
    frames_.reset(size.columns, size.rows);
    return size;
  }

  std::uint16_t present(const Screen& screen) override {
    // Given back (stopped in the background with a break pending): nothing
    // is drawn on a terminal that is not ours.
    if (!in_raw_mode) return 0;
    std::size_t length = 0;
    auto send_first = [&length](std::string_view bytes) {
      std::copy(bytes.begin(), bytes.end(), frame_buffer.begin() + static_cast<std::ptrdiff_t>(length));
      length += bytes.size();
    };
    if (output_cut.exchange(false)) {
      // Nobody knows what the cut frame left: this one draws everything.
      send_first(cut_output_reset);
      frames_.forget();
    }
    // Where the queries end in this frame, if it carries them.
    std::size_t queries_end = 0;
    if (!queried_) {
      // The start: the modes, with the queries among them.
      queried_ = true;
      repaint_requested = false;
      frames_.forget();
      queries_end = length + terminal_start_modes.find(terminal_queries) + terminal_queries.size();
      send_first(terminal_start_modes);
      // From here on the answers may be on their way: the terminal may
      // answer before the write below has returned.
      answers_due_at = now_ms() + terminal_answer_wait_ms;
      decoder_.expect_reports_until(answers_due_at);
    } else if (repaint_requested.exchange(false)) {
      frames_.forget();
      send_first(terminal_enter_modes);
    }
    // After a stop or a resize nobody knows where the terminal has put the
    // text it showed: it is cleared, and everything the program drew is
    // drawn again, so that no copy of it stays anywhere else.
    bool cleared = continued.exchange(false);
    if (resized.exchange(false)) {
      const ScreenSize now = terminal_size();
      if (!(now == ScreenSize{0, 0}) && !(now == size_)) {
        size_ = now;
        frames_.set_visible_size(now.columns, now.rows);
        cleared = true;
      }
    }
    if (cleared) {
      frames_.forget();
      send_first(terminal_clear_screen);
    }
    length += frames_.render(screen, std::span(frame_buffer).subspan(length));
    if (length == 0) return 0;
    if (hung_up) return display_write_failed;
    modes_sent = true;
    std::size_t taken = 0;
    const Written written = write_to_terminal(frame_buffer.data(), length, false, &taken);
    if (written == Written::failed && taken < queries_end) {
      // The queries never got to the terminal: no answer will come, and
      // the end has none to wait for.
      answers_due_at = 0;
      decoder_.expect_reports_until(0);
    }
    frame_sent(SentFrame{screen, std::string_view(frame_buffer.data(), length), frames_.visible_columns(),
                         frames_.visible_rows(), cleared, written != Written::all});
    switch (written) {
      case Written::all:
        return 0;
      case Written::given_up:
        // A break ends the program next, or a repaint redraws everything.
        output_cut = true;
        return 0;
      case Written::failed:
        // The terminal shows none of the frame, or some of it: a frame after
        // this one (the break's, at the end) draws everything again, led by
        // the reset where it stopped part way.
        frames_.forget();
        if (taken > 0) output_cut = true;
        break;
    }
    return display_write_failed;
  }

  bool wait_key(KeyStroke& key) override {
    for (;;) {
      // Whatever was typed after this key too: a Ctrl-Break among it is
      // noticed before the key is handed on.
      if (!queue_.empty()) poll_keys();
      if (queue_.pop(key)) return true;
      if (screen.break_flag) return false;
      // Resized, or taken back after a stop: the next frame draws it again.
      if (in_raw_mode && (repaint_requested || resized)) return false;
      if (input_next_ < input_length_) {
        take(decoder_.feed(static_cast<std::uint8_t>(input_[input_next_++]), now_ms()));
        continue;
      }
      if (take_handed_over()) continue;
      if (keyboard_gone_ || hung_up) {
        // No more keys will come: the end of input acts as Ctrl-Break.
        break_seen = true;
        screen.break_flag = true;
        return false;
      }
      const std::int64_t deadline = decoder_.deadline();
      const int timeout = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - now_ms()));
      struct pollfd fds[2] = {{tty, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        keyboard_gone_ = true;
        continue;
      }
      if (ready == 0) {
        take(decoder_.expire(now_ms()));
        continue;
      }
      if (fds[1].revents & POLLIN) drain_wake_pipe();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
    }
  }

  // Takes in everything typed and not yet read, in order, as far as the
  // queue has room, and sets the break flag at a Ctrl-Break. What follows a
  // Ctrl-Break is left where it is: the break discards it with the keys
  // queued before.
  void poll_keys() override {
    // Keys typed while the terminal is not ours are not ours either.
    if (!in_raw_mode) return;
    while (!screen.break_flag && queue_.room() >= TerminalInputs::capacity) {
      if (input_next_ < input_length_) {
        take(decoder_.feed(static_cast<std::uint8_t>(input_[input_next_++]), now_ms()));
        continue;
      }
      const std::int64_t deadline = decoder_.deadline();
      if (deadline >= 0 && now_ms() >= deadline) {
        take(decoder_.expire(now_ms()));
        continue;
      }
      if (take_handed_over()) continue;
      if (keyboard_gone_ || hung_up) return;
      struct pollfd fd = {tty, POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      read_input();
      if (input_next_ == input_length_) return;
    }
  }

  void discard_keys() override {
    queue_.clear();
    // The answers to the queries may be among what is waiting: they are
    // still read, and only the keys dropped.
    if (answers_due_at != 0) read_answers(0);
    input_next_ = input_length_ = 0;
    decoder_.reset();
    if (!hung_up && in_raw_mode) ::tcflush(tty, TCIFLUSH);
  }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    ending = true;
    // Answers still on their way would reach whatever reads the terminal
    // next, and they say how to leave it.
    if (answers_due_at != 0 && in_raw_mode) read_answers(answers_due_at - now_ms());
    restore_terminal();
    // The break signals stay caught to the last: one that comes now only
    // sets a flag nobody reads, and the end keeps its status.
    if (!report.empty()) write_out(STDOUT_FILENO, report);
    std::exit(status);
  }

 private:
  // Reads and decodes input, keeping the answers and dropping the keys, until
  // every answer is in or `wait_ms` have passed without them (0: only what
  // is there already).
  void read_answers(std::int64_t wait_ms) {
    const std::int64_t until = now_ms() + std::max<std::int64_t>(wait_ms, 0);
    for (;;) {
      while (answers_due_at != 0 && input_next_ < input_length_) {
        for (const TerminalInput& event : decoder_.feed(static_cast<std::uint8_t>(input_[input_next_++]), now_ms()))
          note(event);
      }
      if (answers_due_at == 0 || hung_up || keyboard_gone_) return;
      if (take_handed_over()) continue;
      struct pollfd fd = {tty, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(until - now_ms(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      read_input();
    }
  }

  // Takes note of one of the terminal's answers; returns whether `event` was one.
  bool note(const TerminalInput& event) {
    if (!note_answer(event)) return false;
    if (answers_due_at == 0) decoder_.expect_reports_until(0);
    return true;
  }

  void take(const TerminalInputs& events) {
    for (const TerminalInput& event : events) {
      if (note(event)) continue;
      if (event.kind == TerminalInput::Kind::ctrl_break) {
        break_seen = true;
        screen.break_flag = true;
      } else {
        queue_.push(event.key);
      }
    }
  }

  // Takes what a signal handler read meanwhile as the next input; false when
  // it read nothing.
  bool take_handed_over() {
    if (handed_over_length == 0) return false;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    const std::size_t length = handed_over_length.exchange(0);
    std::copy_n(handed_over.begin(), length, input_.begin());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    input_next_ = 0;
    input_length_ = length;
    return true;
  }

  void read_input() {
    const ssize_t n = ::read(tty, input_.data(), input_.size());
    if (n > 0) {
      input_next_ = 0;
      input_length_ = static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      keyboard_gone_ = true;
    }
  }

  FrameWriter frames_;
  // The size the terminal last reported, {0, 0} while it has told none.
  ScreenSize size_{0, 0};
  KeyDecoder decoder_;
  // Whether the queries have been sent.
  bool queried_ = false;
  // Bytes read and not yet decoded: what the queue had no room for, or what
  // follows a Ctrl-Break.
  std::array<char, 256> input_{};
  std::size_t input_length_ = 0;
  std::size_t input_next_ = 0;
  // The keystrokes typed ahead and not yet read: room for a key for each
  // byte the terminal's own input buffer holds.
  KeyQueue<4096> queue_;
  bool keyboard_gone_ = false;
};

Terminal the_terminal;

}  // namespace

ConsoleHost& platform_host() { return the_terminal; }

void restore_terminal() {
  if (restored.exchange(true)) return;
  leave_raw_mode();
}

}  // namespace console
