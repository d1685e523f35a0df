// ERRTEST.COM: the console on the DOS host, with an output statement whose
// check finds the output failed (as a display that could not be written
// leaves it; the PC's text buffer never fails): the run-time error report
// goes to standard output and the status is the error's number.
#include "console/console.h"

int main() {
  using namespace console;
  start_console(platform_host());
  console_output.io_status = 7;
  write_text("never shown");
  check_output();  // the statement the report names
  return 0;
}
