// The console on the controlling terminal: the one place that talks to it.
//
// The display and the keyboard are /dev/tty, so standard output stays free
// for the run-time error report. The terminal runs in raw mode with autowrap
// off while the program runs; every way out puts it back as it was found.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace console {

// Sent before the first frame and after every return from a stop: autowrap off.
inline constexpr std::string_view terminal_enter_modes = "\x1b[?7l";
// Sent at every end: autowrap on, colours reset for whatever runs next.
inline constexpr std::string_view terminal_leave_modes = "\x1b[?7h\x1b[0m";

// The output status of a write to the terminal that failed.
inline constexpr std::uint16_t terminal_write_failed = 5;

// The terminal as a console host.
ConsoleHost& terminal_host();

// Puts the terminal back as it was found: termios, autowrap, colours for what
// follows. Safe to call twice and from a signal handler.
void restore_terminal();

}  // namespace console
