#include "tasks/statistics.h"

#include "console/console.h"
#include "console/cp866.h"

namespace tasks {

console::Real mean_x;
console::Real mean_y;
console::Real deviation_x;
console::Real deviation_y;

namespace {

constexpr auto caption = console::cp866_text<"Средние значения массивов X и Y и их отклонения равны: ">();
constexpr auto separator = console::cp866_text<"; ">();

}  // namespace

void show_statistics() {
  using namespace console;

  set_window(1, 5, 75, 7);
  clear_window();
  // Row 6 is outside the three-row window, so the line starts at its top-left.
  go_to(3, 6);
  write_text(caption);
  write_fixed(mean_x, 3, 3);
  write_text(separator);
  write_fixed(mean_y, 3, 3);
  write_text(separator);
  write_fixed(deviation_x, 3, 3);
  write_text(separator);
  write_fixed(deviation_y, 3, 3);
  check_output();
  clear_to_line_end();
}

}  // namespace tasks
