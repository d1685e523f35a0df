// The console on the controlling terminal: the one place that talks to it.
//
// The display and the keyboard are /dev/tty, so standard output stays free
// for the run-time error report. The terminal runs in raw mode with autowrap
// off while the program runs; every way out puts it back as it was found.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace console {

// The output status of a write to the terminal that failed.
inline constexpr std::uint16_t terminal_write_failed = 5;

// The terminal as a console host.
ConsoleHost& terminal_host();

// Puts the terminal back as it was found: termios, autowrap, colours for what
// follows. Safe to call twice and from a signal handler.
void restore_terminal();

}  // namespace console
