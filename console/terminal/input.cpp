// The terminal's input: keys, a break and the answers, decoded from the
// bytes read from the terminal.
#include "console/terminal/input.h"

#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigprocmask, POSIX
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "console/console.h"
#include "console/terminal/terminal.h"
#include "console/terminal/tty.h"

namespace console {

using tty::shared;

namespace {

// Takes note of the terminal's answers to the start-up queries; returns
// whether `event` was one. Async-signal-safe.
bool note_answer(const TerminalInput& event) {
  if (event.kind == TerminalInput::Kind::device_attributes) {
    // The answer to the last query: every answer is in.
    shared.answers_due_at = 0;
    return true;
  }
  if (event.kind != TerminalInput::Kind::mode_report) return false;
  // Only the answer to the program's own query counts: one while the
  // answers are due, before the device attributes' answer. A report later
  // than that (pasted, or another program's late answer) is dropped whole.
  const std::int64_t due = shared.answers_due_at;
  if (due == 0 || tty::now_ms() >= due) return true;
  // Autowrap (DEC private mode 7) reported reset, or reset for good.
  if (event.mode == 7) shared.autowrap_found_off = event.setting == 2 || event.setting == 4;
  return true;
}

// The decoder of a signal handler that reads the answers: the program's own
// may be half-way through a sequence when the signal comes.
KeyDecoder handler_decoder;

}  // namespace

void note_break() {
  shared.break_seen = true;
  screen.break_flag = true;
}

void take_answers_in_handler(bool hand_over) {
  // One handler at a time: a stop signal that comes while another handler
  // waits stops the program without waiting again.
  static std::atomic<bool> awaiting = false;
  if (shared.fd < 0 || !shared.in_raw_mode || shared.answers_due_at == 0 || awaiting.exchange(true)) return;
  struct Done {
    ~Done() { awaiting = false; }
  } done;
  handler_decoder.reset();
  handler_decoder.expect_reports_until(shared.answers_due_at);
  char scratch[256];
  for (;;) {
    const std::int64_t due = shared.answers_due_at;
    const std::int64_t left = due - tty::now_ms();
    if (due == 0 || left <= 0) return;
    struct pollfd fd = {shared.fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // Past the room for them, keys go with the answers.
    const std::size_t kept = shared.handed_over_length;
    char* const bytes = hand_over && kept < shared.handed_over.size() ? shared.handed_over.data() + kept : scratch;
    const std::size_t room = bytes == scratch ? sizeof scratch : shared.handed_over.size() - kept;
    const ssize_t n = ::read(shared.fd, bytes, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    if (bytes != scratch) shared.handed_over_length = kept + static_cast<std::size_t>(n);
    for (ssize_t i = 0; i < n; ++i)
      for (const TerminalInput& event : handler_decoder.feed(static_cast<std::uint8_t>(bytes[i]), tty::now_ms()))
        note_answer(event);
  }
}

void TerminalReader::expect_answers() {
  // From here on the answers may be on their way: the terminal may answer
  // before the write that carries the queries has returned.
  shared.answers_due_at = tty::now_ms() + terminal_answer_wait_ms;
  decoder_.expect_reports_until(shared.answers_due_at);
}

void TerminalReader::answers_lost() {
  shared.answers_due_at = 0;
  decoder_.expect_reports_until(0);
}

void TerminalReader::await_answers(std::int64_t wait_ms) {
  const std::int64_t until = tty::now_ms() + std::max<std::int64_t>(wait_ms, 0);
  for (;;) {
    while (shared.answers_due_at != 0 && decode_next(Keys::dropped)) {
    }
    if (shared.answers_due_at == 0 || shared.hung_up || keyboard_gone_) break;
    if (take_handed_over()) continue;
    struct pollfd fd = {shared.fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(until - tty::now_ms(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    read_input();
  }
  // The keys a break dropped go with the terminal's input once no answer
  // can come any more.
  const std::int64_t due = shared.answers_due_at;
  if (input_to_drop_ && (due == 0 || tty::now_ms() >= due || shared.hung_up || keyboard_gone_)) drop_input();
}

bool TerminalReader::wait_key(KeyStroke& key) {
  for (;;) {
    // Whatever was typed after this key too: a Ctrl-Break among it is
    // noticed before the key is handed on.
    if (!queue_.empty()) poll_keys();
    if (queue_.pop(key)) return true;
    if (screen.break_flag) return false;
    // Resized, or taken back after a stop: the next frame draws it again.
    // Continued while another program had the terminal: the next frame
    // waits for it.
    if (shared.in_raw_mode && (shared.repaint_requested || shared.resized)) return false;
    if (shared.terminal_wanted) return false;
    if (decode_next(Keys::taken)) continue;
    if (take_handed_over()) continue;
    if (keyboard_gone_ || shared.hung_up) {
      // No more keys will come: the end of input acts as Ctrl-Break.
      note_break();
      return false;
    }
    const std::int64_t deadline = decoder_.deadline();
    const int timeout = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - tty::now_ms()));
    struct pollfd fds[2] = {{shared.fd, POLLIN, 0}, {shared.wake_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      keyboard_gone_ = true;
      continue;
    }
    if (ready == 0) {
      take(decoder_.expire(tty::now_ms()));
      continue;
    }
    if (fds[1].revents & POLLIN) tty::drain_wake_pipe();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
  }
}

void TerminalReader::poll_keys() {
  // Keys typed while the terminal is not ours are not ours either.
  if (!shared.in_raw_mode) return;
  while (!screen.break_flag && queue_.room() >= TerminalInputs::capacity) {
    if (decode_next(Keys::taken)) continue;
    const std::int64_t deadline = decoder_.deadline();
    if (deadline >= 0 && tty::now_ms() >= deadline) {
      take(decoder_.expire(tty::now_ms()));
      continue;
    }
    if (take_handed_over()) continue;
    if (keyboard_gone_ || shared.hung_up) return;
    struct pollfd fd = {shared.fd, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    read_input();
    if (next_ == length_) return;
  }
}

void TerminalReader::discard_keys() {
  queue_.clear();
  // The answers to the queries may be among what is waiting: they are still
  // read, and only the keys dropped. Those still on their way, one of them
  // perhaps cut in two by the break, come while the end waits for them: the
  // decoder keeps the part it has, and the terminal's input is flushed
  // only once they are in.
  input_to_drop_ = true;
  await_answers(0);
}

void TerminalReader::drop_input() {
  input_to_drop_ = false;
  next_ = length_ = 0;
  decoder_.reset();
  if (!shared.hung_up && shared.in_raw_mode) ::tcflush(shared.fd, TCIFLUSH);
}

bool TerminalReader::room() {
  return shared.in_raw_mode && !screen.break_flag && !keyboard_gone_ && !shared.hung_up && next_ == length_ &&
         queue_.room() >= TerminalInputs::capacity;
}

bool TerminalReader::decode_next(Keys keys) {
  if (next_ >= length_) return false;
  take(decoder_.feed(static_cast<std::uint8_t>(bytes_[next_++]), tty::now_ms()), keys);
  return true;
}

void TerminalReader::take(const TerminalInputs& events, Keys keys) {
  for (const TerminalInput& event : events) {
    if (note(event) || keys == Keys::dropped) continue;
    if (event.kind == TerminalInput::Kind::ctrl_break)
      note_break();
    else
      queue_.push(event.key);
  }
}

bool TerminalReader::note(const TerminalInput& event) {
  if (!note_answer(event)) return false;
  if (shared.answers_due_at == 0) decoder_.expect_reports_until(0);
  return true;
}

bool TerminalReader::take_handed_over() {
  if (shared.handed_over_length == 0) return false;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  const std::size_t length = shared.handed_over_length.exchange(0);
  std::copy_n(shared.handed_over.begin(), length, bytes_.begin());
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  next_ = 0;
  length_ = length;
  return true;
}

void TerminalReader::read_input() {
  const ssize_t n = ::read(shared.fd, bytes_.data(), bytes_.size());
  if (n > 0) {
    next_ = 0;
    length_ = static_cast<std::size_t>(n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    keyboard_gone_ = true;
  }
}

}  // namespace console
