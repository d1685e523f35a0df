// The Windows console host on a console that shrinks under the program
// before the host has heard of it: the program's text lies beyond the
// console's new edge, and the end's frame cannot be written there. The
// host's tests run this on their console (and put it back afterwards), then
// read what it left on standard output and standard error, and its exit
// status.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "console/console.h"

int main() {
  using namespace console;
  start_console(platform_host());
  if (screen.screen_columns < 40 || screen.screen_rows < 12) return 101;
  go_to(30, 10);
  write_text("beyond the edge");
  check_output();
  // The console's window and buffer become 20 x 5 cells; the host is told
  // only by an input record, which it reads at its next wait for a key.
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  const SMALL_RECT small{0, 0, 19, 4};
  if (SetConsoleWindowInfo(out, TRUE, &small) == 0 || SetConsoleScreenBufferSize(out, COORD{20, 5}) == 0) return 100;
  end_program(0);
}
