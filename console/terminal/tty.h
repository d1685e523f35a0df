// The controlling terminal as a device: its descriptor, its modes, the
// writes to it, the wake-up pipe and the signal handlers, with the one record
// of what those handlers share with the rest of the program.
//
// Every operation marked async-signal-safe may run in a signal handler; the
// handlers themselves are installed by `install_signal_handlers`.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace console::tty {

// What the signal handlers and the program share. A handler may come at any
// moment, so every field the program changes after start-up is atomic.
struct Shared {
  // /dev/tty, open without blocking: a terminal that stops reading must not
  // hold up a break (see `write`).
  int fd = -1;
  // The pipe a signal handler wakes the program's waits through.
  std::array<int, 2> wake_pipe = {-1, -1};
  struct termios saved_modes {};
  struct termios raw_modes {};
  // The raw modes are set, or being set: whoever ends the run sets the saved
  // ones back. Also what says the terminal is ours to draw on and read from.
  std::atomic<bool> in_raw_mode = false;
  // A frame has gone out since then: autowrap is off and colours are set.
  std::atomic<bool> modes_sent = false;
  // Given back for good, at the end.
  std::atomic<bool> restored = false;
  // Taken back after a stop: the next frame sends the modes again and draws
  // everything.
  std::atomic<bool> repaint_requested = false;
  std::atomic<bool> resized = false;
  // Continued after a stop: whatever ran meanwhile may have scrolled the
  // program's text anywhere, so the next frame clears the screen first.
  std::atomic<bool> continued = false;
  std::atomic<bool> hung_up = false;
  // A break has come (the flag itself is cleared as the break is acted on),
  // or the end has begun: from then on a write waits only so long for a
  // terminal that does not read.
  std::atomic<bool> break_seen = false;
  std::atomic<bool> ending = false;
  // A write was given up part way: the terminal may be inside a sequence.
  std::atomic<bool> output_cut = false;
  // When the writes after a break stop waiting for a stalled terminal (on
  // the now_ms clock); -1 until one of them has had to wait.
  std::atomic<std::int64_t> break_writes_give_up_at = -1;
  // The answers to the start-up queries: until when they may still be on
  // their way (0 once they are in), and what they said.
  std::atomic<std::int64_t> answers_due_at = 0;
  // The terminal answered that autowrap was off before the program started.
  std::atomic<bool> autowrap_found_off = false;
  // What a signal handler read while it waited for the answers, keys and
  // answers alike, for the program to decode after what it had read itself:
  // everything it had read came before.
  std::array<char, 256> handed_over{};
  std::atomic<std::size_t> handed_over_length = 0;
};

extern Shared shared;

// A monotonic clock in milliseconds. Async-signal-safe.
std::int64_t now_ms();

// Opens the terminal: the standard descriptors first (those closed on
// /dev/null), then /dev/tty and the wake-up pipe; takes the modes found and
// works out the raw ones. Ends the process with a message on standard error
// when there is no terminal to run on.
void open();
// Installs the handlers of every signal the program takes: breaks, stops,
// continues, resizes, and every signal that would end the process.
void install_signal_handlers();

// Takes the terminal: raw mode, and autowrap off with the repaint that
// follows. In the background the kernel stops the program here until it is
// continued; should a break come meanwhile, the terminal is left as it is.
// Async-signal-safe.
void enter_raw_mode();
// Puts the terminal back as it was found: termios and autowrap (as the
// terminal reported it, on if it did not say); resets the colours for what
// follows. Safe to call twice. Async-signal-safe.
void restore();

// After a write given up part way: ends any control sequence it left open
// (CAN) and any scrolling region it had set (DECSTBM, CSI r, which homes the
// cursor).
inline constexpr std::string_view cut_output_reset = "\x18\x1b[r";

enum class Written : std::uint8_t { all, given_up, failed };
// Writes all of `bytes` to the terminal, across short writes and
// interrupted calls. While the terminal does not read, it waits: without
// limit in the normal run (a signal's wake-up ends the wait, to look again),
// a short while at most in all once a break is pending or the end has
// begun, and in a handler. Also gives up at once when the terminal is given
// back and taken again meanwhile (a stop), as the repaint that follows
// redraws everything. Async-signal-safe with `in_handler`, which leaves the
// wake-up pipe alone. `taken` (if given) counts the bytes the terminal took.
Written write(const char* bytes, std::size_t length, bool in_handler, std::size_t* taken = nullptr);
// Writes the whole of `bytes` to a descriptor that is not ours to make
// non-blocking (standard output). A break signal that interrupts a write
// stuck there gives it up, so that the break still ends the process.
void write_out(int fd, std::string_view bytes);

// Empties the wake-up pipe, once its end has been seen readable.
void drain_wake_pipe();

// The terminal's whole size, however large, or {0, 0} when it does not tell
// (some report 0 x 0 until their window has been laid out).
ScreenSize size();

}  // namespace console::tty
