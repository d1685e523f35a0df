// The console model: windows, cursor, colours, the output stream and the
// Ctrl-Break check, over one `Screen`. The host behind it shows the screen and
// supplies the keys; nothing here talks to the machine directly.
#include "console/console.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console/appender.h"
#include "console/image.h"

// The failing statement is the one that called the check: its return address.
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define LAB6_NOINLINE __declspec(noinline)
#define LAB6_RETURN_ADDRESS() _ReturnAddress()
#else
#define LAB6_NOINLINE [[gnu::noinline]]
#define LAB6_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace console {

Screen::Screen() { cells.fill(Cell{}); }

Screen screen;
ConsoleOutput console_output;

namespace {

ConsoleHost* host = nullptr;

// The first output statement since the display was last brought up to date:
// the first whose output a failed frame kept from the user. Null when the
// display shows every statement's output.
const void* first_unshown_statement = nullptr;

// Status codes are 8 bits to the shell: a failure must never read as success.
int failure_status(std::uint16_t io_status) {
  const int status = io_status & 0xFF;
  return status != 0 ? status : 255;
}

void blank_cell(int x, int y) {
  const std::size_t i = screen.index(x, y);
  screen.cells[i] = Cell{' ', screen.text_attribute};
  screen.written[i] = true;
}

// Notes that the active window scrolled by one row, for the host to repeat.
void note_scroll() {
  const int height = screen.window_bottom - screen.window_top + 1;
  if (height == 1) return;
  const WindowScroll window{screen.window_left, screen.window_top, screen.window_right, screen.window_bottom, 1};
  Scrolls& scrolls = screen.scrolls;
  WindowScroll* last = scrolls.count > 0 ? &scrolls.windows[scrolls.count - 1] : nullptr;
  if (last != nullptr && !scrolls.overflowed && last->left == window.left && last->top == window.top &&
      last->right == window.right && last->bottom == window.bottom) {
    if (last->rows < height) ++last->rows;
  } else if (scrolls.count < Scrolls::capacity) {
    scrolls.windows[scrolls.count++] = window;
  } else {
    scrolls.overflowed = true;
    last->left = std::min(last->left, window.left);
    last->top = std::min(last->top, window.top);
    last->right = std::max(last->right, window.right);
    last->bottom = std::max(last->bottom, window.bottom);
  }
}

// Brings the display up to date. A failed write becomes the output status;
// returns false then.
bool present_screen() {
  const std::uint16_t failure = host->present(screen);
  screen.bells = 0;
  screen.scrolls = Scrolls{};
  if (failure == 0) {
    first_unshown_statement = nullptr;
    return true;
  }
  if (console_output.io_status == 0) console_output.io_status = failure;
  return false;
}

// Where a frame that could not be shown failed: at the first statement whose
// output it carried, or, for a frame that carried none (a redraw after a
// resize or a stop, the blanking at the end), at the call that needed it.
const void* unshown_location(const void* call) {
  return first_unshown_statement != nullptr ? first_unshown_statement : call;
}

// A host never returns from ending the process; should one do so, the
// program must not run on.
[[noreturn]] void end_on_host(int status, std::string_view report) {
  host->end_process(status, report);
  std::abort();
}

// The break check without a look at the keyboard: a break already noticed
// ends the program here, after `report` if an output check failed first.
void act_on_break(std::string_view report = {}) {
  if (!screen.break_checking || !screen.break_flag.exchange(false)) return;
  host->discard_keys();
  for (const std::uint8_t c : {'^', 'C', '\r', '\n'}) show_char(c);
  present_screen();
  end_on_host(255, report);
}

// The break check: looks through the keys typed ahead for a Ctrl-Break, then
// acts on a break.
void check_for_break(std::string_view report = {}) {
  if (screen.break_checking && !screen.break_flag) host->poll_keys();
  act_on_break(report);
}

// Shows what waits in the buffer, without the break check.
void show_waiting() {
  for (std::size_t i = 0; i < console_output.waiting; ++i) show_char(console_output.buffer[i]);
  console_output.waiting = 0;
}

// Shows what waits in the buffer, then the break check.
void flush_output() {
  show_waiting();
  check_for_break();
}

void append(std::uint8_t character) {
  console_output.buffer[console_output.waiting++] = character;
  if (console_output.waiting == output_buffer_size) flush_output();
}

void append_spaces(int count) {
  for (int i = 0; i < count; ++i) append(' ');
}

// "Runtime error NNN at SSSS:OOOO." followed by CR LF. The location is the
// failing statement's code address as an offset into the executable, split
// into two 16-bit halves, so that `addr2line` can name the line.
[[noreturn]] void fail_with_report(const void* location) {
  // The call's own last byte, not the instruction after it: that one may
  // already belong to the next statement.
  const auto offset =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(location) - 1 - image_start(location));
  const int status = failure_status(console_output.io_status);
  std::array<char, 40> text{};
  Appender report{text};
  report.put("Runtime error ");
  report.put_decimal(status, 3);
  report.put(" at ");
  report.put_hex(offset >> 16, 4);
  report.put(':');
  report.put_hex(offset & 0xFFFF, 4);
  report.put(".\r\n");
  // Every end closes the output, which shows what is still waiting and runs
  // a last break check: a break pending then ends the run after the report,
  // as a break.
  show_waiting();
  check_for_break(report.view());
  end_on_host(status, report.view());
}

}  // namespace

void start_console(ConsoleHost& chosen_host) {
  host = &chosen_host;
  // Before the host hooks Ctrl-Break: a break that comes from then on counts.
  screen.break_flag = false;
  screen.break_checking = true;
  const ScreenSize size = host->start();
  screen.screen_columns = static_cast<std::uint8_t>(std::clamp(size.columns, 1, max_screen_side));
  screen.screen_rows = static_cast<std::uint8_t>(std::clamp(size.rows, 1, max_screen_side));
  // No cell is the program's yet: each keeps what the display showed.
  const std::size_t cell_count = std::size_t{screen.screen_columns} * screen.screen_rows;
  std::fill_n(screen.written.begin(), cell_count, false);
  screen.window_left = 0;
  screen.window_top = 0;
  screen.window_right = static_cast<std::uint8_t>(screen.screen_columns - 1);
  screen.window_bottom = static_cast<std::uint8_t>(screen.screen_rows - 1);
  int cursor_x = 0;
  int cursor_y = 0;
  if (host->read_display(std::span(screen.cells).first(cell_count), cursor_x, cursor_y)) {
    // The display's own cells and cursor; the colours are those of the cell
    // under the cursor, without blinking.
    screen.cursor_x = static_cast<std::uint8_t>(std::clamp(cursor_x, 0, screen.screen_columns - 1));
    screen.cursor_y = static_cast<std::uint8_t>(std::clamp(cursor_y, 0, screen.screen_rows - 1));
    screen.text_attribute = screen.cell(screen.cursor_x, screen.cursor_y).attribute & 127;
  } else {
    // A terminal cannot tell us what it shows, so every cell starts as a
    // blank in light grey on black that is never drawn; nor where its cursor
    // is, and the first positioning moves it.
    std::fill_n(screen.cells.begin(), cell_count, Cell{});
    screen.cursor_x = 0;
    screen.cursor_y = 0;
    screen.text_attribute = 7;
  }
  screen.pending_scan_code = 0;
  screen.bells = 0;
  screen.scrolls = Scrolls{};
  console_output = ConsoleOutput{};
  first_unshown_statement = nullptr;
}

void set_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
  if (x1 < 1 || x1 > x2 || x2 > screen.screen_columns) return;
  if (y1 < 1 || y1 > y2 || y2 > screen.screen_rows) return;
  screen.window_left = static_cast<std::uint8_t>(x1 - 1);
  screen.window_top = static_cast<std::uint8_t>(y1 - 1);
  screen.window_right = static_cast<std::uint8_t>(x2 - 1);
  screen.window_bottom = static_cast<std::uint8_t>(y2 - 1);
  screen.cursor_x = screen.window_left;
  screen.cursor_y = screen.window_top;
}

void go_to(std::uint8_t x, std::uint8_t y) {
  if (x < 1 || x > screen.window_right - screen.window_left + 1) return;
  if (y < 1 || y > screen.window_bottom - screen.window_top + 1) return;
  screen.cursor_x = static_cast<std::uint8_t>(screen.window_left + x - 1);
  screen.cursor_y = static_cast<std::uint8_t>(screen.window_top + y - 1);
}

void clear_window() {
  for (int y = screen.window_top; y <= screen.window_bottom; ++y)
    for (int x = screen.window_left; x <= screen.window_right; ++x) blank_cell(x, y);
  screen.cursor_x = screen.window_left;
  screen.cursor_y = screen.window_top;
}

void clear_to_line_end() {
  for (int x = screen.cursor_x; x <= screen.window_right; ++x) blank_cell(x, screen.cursor_y);
}

void set_text_colour(std::uint8_t colour) {
  if (colour > 15) colour = static_cast<std::uint8_t>((colour & 15) | 128);
  screen.text_attribute = static_cast<std::uint8_t>((screen.text_attribute & 112) | colour);
}

namespace {

// The cursor one row down, the window scrolled up a row at its bottom.
void line_feed() {
  if (screen.cursor_y < screen.window_bottom) {
    ++screen.cursor_y;
    return;
  }
  for (int y = screen.window_top; y < screen.window_bottom; ++y) {
    for (int x = screen.window_left; x <= screen.window_right; ++x) {
      const std::size_t to = screen.index(x, y);
      const std::size_t from = screen.index(x, y + 1);
      screen.cells[to] = screen.cells[from];
      screen.written[to] = screen.written[from];
    }
  }
  for (int x = screen.window_left; x <= screen.window_right; ++x) blank_cell(x, screen.window_bottom);
  note_scroll();
}

}  // namespace

void show_char(std::uint8_t character) {
  switch (character) {
    case 7:
      ++screen.bells;
      return;
    case 8:
      if (screen.cursor_x > screen.window_left) --screen.cursor_x;
      return;
    case 13:
      screen.cursor_x = screen.window_left;
      return;
    case 10:
      line_feed();
      return;
    default:
      break;
  }
  const std::size_t i = screen.index(screen.cursor_x, screen.cursor_y);
  screen.cells[i] = Cell{character, screen.text_attribute};
  screen.written[i] = true;
  if (screen.cursor_x < screen.window_right) {
    ++screen.cursor_x;
    return;
  }
  screen.cursor_x = screen.window_left;
  line_feed();
}

LAB6_NOINLINE std::uint8_t read_key() {
  std::uint8_t result = 0;
  if (screen.pending_scan_code != 0) {
    result = screen.pending_scan_code;
    screen.pending_scan_code = 0;
  } else {
    KeyStroke key;
    for (;;) {
      // Output the user cannot see ends the program before the wait.
      if (!present_screen()) fail_with_report(unshown_location(LAB6_RETURN_ADDRESS()));
      if (host->wait_key(key)) break;
      // Woken without a key: a break ends the program here, anything else
      // (a resize, say) just means waiting again.
      act_on_break();
    }
    if (key.character != 0) {
      result = key.character;
    } else if (key.scan != 0) {
      screen.pending_scan_code = key.scan;
    } else {
      result = 3;
    }
  }
  // A break typed before this key was read, with it or after it ends the
  // program here: the key and those typed after it are discarded unread.
  check_for_break();
  return result;
}

void write_text(std::string_view text, std::int16_t width) {
  if (console_output.io_status != 0) return;
  append_spaces(width - static_cast<int>(text.size()));
  for (const char c : text) append(static_cast<std::uint8_t>(c));
}

void write_char(std::uint8_t character, std::int16_t width) {
  if (console_output.io_status != 0) return;
  append_spaces(width - 1);
  append(character);
}

void write_integer(std::int32_t value, std::int16_t width) {
  if (console_output.io_status != 0) return;
  std::array<char, 11> digits{};
  std::size_t count = 0;
  // Work on the magnitude as unsigned, so the most negative value has one too.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int length = static_cast<int>(count) + (value < 0 ? 1 : 0);
  append_spaces(width - length);
  if (value < 0) append('-');
  while (count > 0) append(static_cast<std::uint8_t>(digits[--count]));
}

void write_fixed(const Real& value, std::int16_t width, std::int16_t decimals) {
  if (console_output.io_status != 0) return;
  const auto text = real_text(value, decimals);
  const std::string_view view = text;
  append_spaces(width - static_cast<int>(view.size()));
  for (const char c : view) append(static_cast<std::uint8_t>(c));
}

void end_line() {
  if (console_output.io_status != 0) return;
  append('\r');
  append('\n');
  flush_output();
}

LAB6_NOINLINE void check_output() {
  const void* location = LAB6_RETURN_ADDRESS();
  if (first_unshown_statement == nullptr) first_unshown_statement = location;
  if (console_output.io_status == 0) flush_output();
  if (console_output.io_status != 0) fail_with_report(location);
}

LAB6_NOINLINE void end_program(int status) {
  const void* location = LAB6_RETURN_ADDRESS();
  if (console_output.io_status != 0) fail_with_report(location);
  flush_output();
  if (!present_screen()) fail_with_report(unshown_location(location));
  end_on_host(status, {});
}

}  // namespace console
