#include "app/program.h"

#include "app/menu.h"
#include "console/console.h"
#include "console/cp866.h"
#include "tasks/statistics.h"
#include "tasks/zero_count.h"

namespace app {

std::uint16_t menu_choice;

namespace {

constexpr auto title = console::cp866_text<"Лабораторная работа - 6, вариант - 13.">();

}  // namespace

void run_program() { run_program(console::platform_host()); }

void run_program(console::ConsoleHost& host) {
  using namespace console;

  start_console(host);
  // The title keeps the colours found at start; the rest of row 1 and every
  // other row keep what the screen showed.
  go_to(1, 1);
  write_text(title);
  check_output();

  for (;;) {
    menu_choice = run_menu();
    set_text_colour(app::colour_plain);
    if (menu_choice == 3) break;
    if (menu_choice == 2) tasks::count_zeros_in_random_matrices();
    if (menu_choice == 1) tasks::show_statistics();
  }
  // The menu's window is still the active one, so only the bar is blanked.
  clear_window();
  end_program(0);
}

}  // namespace app
