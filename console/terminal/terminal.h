// The console on the controlling terminal: the one place that talks to it.
//
// The display and the keyboard are /dev/tty, so standard output stays free
// for the run-time error report. The terminal runs in raw mode with autowrap
// off while the program runs; every way out puts back the termios and the
// autowrap found at start.
#pragma once

#include <string_view>

namespace console {

// The queries: does the terminal autowrap (DECRQM for DEC private mode 7,
// DECAWM: CSI ? 7 $ p), and its primary device attributes (DA: CSI c), which
// every terminal answers, and answers last, so that once they are in no other
// answer is coming.
inline constexpr std::string_view terminal_queries = "\x1b[?7$p\x1b[c";
// Sent before the first frame and after every return from a stop: the modes
// the drawing relies on, whatever an earlier program left. Replace mode (IRM
// reset, CSI 4 l), origin mode off (DECOM reset, CSI ? 6 l), no scrolling
// region (DECSTBM, CSI r, which moves the cursor to the top left corner),
// autowrap off (DECAWM reset, CSI ? 7 l).
inline constexpr std::string_view terminal_enter_modes = "\x1b[4l\x1b[?6l\x1b[r\x1b[?7l";
// The start: the same modes, with the queries sent once the cursor is in the
// top left corner and before autowrap, which they ask about, is turned off.
// A terminal that does not know a query may print some of it there, where
// the first frame writes the title over it.
inline constexpr std::string_view terminal_start_modes = "\x1b[4l\x1b[?6l\x1b[r\x1b[?7$p\x1b[c\x1b[?7l";
static_assert([] {
  const std::size_t autowrap = terminal_enter_modes.find("\x1b[?7l");
  return terminal_start_modes.substr(0, autowrap) == terminal_enter_modes.substr(0, autowrap) &&
         terminal_start_modes.substr(autowrap, terminal_queries.size()) == terminal_queries &&
         terminal_start_modes.substr(autowrap + terminal_queries.size()) == terminal_enter_modes.substr(autowrap);
}());
// Sent at every end: autowrap back on (DECAWM set, CSI ? 7 h), colours reset
// for whatever runs next (SGR 0).
// Insert mode, origin mode and a scrolling region stay off.
inline constexpr std::string_view terminal_leave_modes = "\x1b[?7h\x1b[0m";
// The same for a terminal that said it did not autowrap when the program started.
inline constexpr std::string_view terminal_leave_modes_without_autowrap = "\x1b[?7l\x1b[0m";
// Sent before the frame that follows a change of the terminal's size: the
// terminal has moved or reflowed its text, so nobody knows what the cells
// the program did not write show, nor where copies of its own text went.
// The screen is cleared in the terminal's own colours (SGR 0, then ED 2,
// CSI 2 J), and the frame draws every cell the program has written again.
inline constexpr std::string_view terminal_clear_screen = "\x1b[0m\x1b[2J";
// How long after the queries their answers may still be on their way: a
// terminal answers at once, but over a far or slow link (ssh across the
// world, a satellite) the answers take the round trip and may come in pieces.
// Until they are in, or this long, an end and a stop wait for them, so that
// none reaches whatever reads the terminal next; a terminal that answers
// nothing costs this once, and only a run shorter than it.
inline constexpr int terminal_answer_wait_ms = 2000;

}  // namespace console
