// A program of the page's host that rings the bell, which lab6 itself never
// does: three bells in one statement, a line that says so, then it reads
// keys for ever. The page's tests run it in the page in place of lab6.
#include "console/console.h"

int main() {
  using namespace console;
  start_console(platform_host());
  write_char(7);
  write_char(7);
  write_char(7);
  write_text("three bells");
  check_output();
  for (;;) read_key();
}
