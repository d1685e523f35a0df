// SCRTEST.COM: the console on the DOS host with windows that scroll over
// cells the program never wrote, which the display must move as the model
// does. Two waits for a key: after one window has scrolled, and after five
// windows in turn, more than the record of scrolls between two frames holds.
#include "console/console.h"

int main() {
  using namespace console;
  start_console(platform_host());
  set_window(10, 10, 30, 14);
  go_to(1, 5);
  end_line();
  check_output();
  read_key();
  for (int i = 0; i < 5; ++i) {
    set_window(static_cast<std::uint8_t>(40 + 2 * i), static_cast<std::uint8_t>(3 + i),
               static_cast<std::uint8_t>(50 + 2 * i), static_cast<std::uint8_t>(6 + i));
    go_to(1, 4);
    end_line();
    check_output();
  }
  read_key();
  end_program(0);
}
