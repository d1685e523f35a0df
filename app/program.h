// The program's whole life: the console, the title, the menu loop and the end.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace app {

// The item chosen last.
extern std::uint16_t menu_choice;

// Runs the program on this machine's terminal or console; never returns.
[[noreturn]] void run_program();
// The same on another console host.
[[noreturn]] void run_program(console::ConsoleHost& host);

}  // namespace app
