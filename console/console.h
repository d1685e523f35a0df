// The console services the program is written against: the text screen with
// its active window, cursor and colour; the keyboard; the output stream; the
// Ctrl-Break check.
//
// Positions handed to `set_window` are screen positions from 1; those handed
// to `go_to` are relative to the active window, also from 1. Invalid ones are
// ignored. Output is done in statements: item operations (`write_text`,
// `write_char`, `write_integer`, `write_fixed`), maybe `end_line`, and always
// `check_output` to close the statement.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/real.h"
#include "console/screen.h"

namespace console {

inline constexpr std::size_t output_buffer_size = 128;

struct ConsoleOutput {
  std::array<std::uint8_t, output_buffer_size> buffer{};
  std::size_t waiting = 0;
  // 0 while every output has succeeded; otherwise the failure's code, and
  // every item operation is skipped.
  std::uint16_t io_status = 0;
};

// The one console of the run.
extern Screen screen;
extern ConsoleOutput console_output;

// Brings up the console on `host`: the whole screen becomes the window, the
// cursor stays where it is, nothing is drawn. Comes before every other call.
void start_console(ConsoleHost& host);
// This machine's own display and keyboard: the controlling terminal, or the
// Windows console.
ConsoleHost& platform_host();

void set_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
void go_to(std::uint8_t x, std::uint8_t y);
void clear_window();
void clear_to_line_end();
void set_text_colour(std::uint8_t colour);

// The next key code; an extended key gives 0, then its scan code.
std::uint8_t read_key();

void write_text(std::string_view text, std::int16_t width = 0);
void write_char(std::uint8_t character, std::int16_t width = 0);
void write_integer(std::int32_t value, std::int16_t width = 0);
void write_fixed(const Real& value, std::int16_t width, std::int16_t decimals);
void end_line();
// Closes an output statement: shows what is still waiting, then ends the
// process with the run-time error report if any output failed.
void check_output();

// Ends the run with `status` after showing whatever is still waiting.
[[noreturn]] void end_program(int status);

// One character through the window as the output shows it (a control
// character acts: bell, backspace, carriage return, line feed), open to the
// model's fuzzer.
void show_char(std::uint8_t character);

}  // namespace console
