// The Windows console backend: console modes, the control handler, cells
// written with WriteConsoleOutputW, windows scrolled by the console itself,
// and keys read as input records.
#include "console/windows/console.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/cp866.h"
#include "console/shared/key_queue.h"
#include "console/shared/shown_cells.h"
#include "console/windows/keys.h"

namespace console {

// The key translation names the console's constants itself, so that it
// builds and is tested everywhere; here they must agree with the system's.
static_assert(control_state::right_alt == RIGHT_ALT_PRESSED && control_state::left_alt == LEFT_ALT_PRESSED);
static_assert(control_state::right_ctrl == RIGHT_CTRL_PRESSED && control_state::left_ctrl == LEFT_CTRL_PRESSED);
static_assert(control_state::shift == SHIFT_PRESSED && control_state::num_lock == NUMLOCK_ON);
static_assert(control_state::scroll_lock == SCROLLLOCK_ON && control_state::caps_lock == CAPSLOCK_ON);
static_assert(control_state::enhanced == ENHANCED_KEY);
static_assert(virtual_key::back == VK_BACK && virtual_key::tab == VK_TAB && virtual_key::clear == VK_CLEAR);
static_assert(virtual_key::enter == VK_RETURN && virtual_key::shift == VK_SHIFT && virtual_key::control == VK_CONTROL);
static_assert(virtual_key::alt == VK_MENU && virtual_key::escape == VK_ESCAPE);
static_assert(virtual_key::page_up == VK_PRIOR && virtual_key::page_down == VK_NEXT && virtual_key::end == VK_END);
static_assert(virtual_key::home == VK_HOME && virtual_key::left == VK_LEFT && virtual_key::up == VK_UP);
static_assert(virtual_key::right == VK_RIGHT && virtual_key::down == VK_DOWN && virtual_key::insert == VK_INSERT);
static_assert(virtual_key::del == VK_DELETE && virtual_key::numpad_0 == VK_NUMPAD0 &&
              virtual_key::numpad_9 == VK_NUMPAD9);
static_assert(virtual_key::multiply == VK_MULTIPLY && virtual_key::add == VK_ADD &&
              virtual_key::subtract == VK_SUBTRACT);
static_assert(virtual_key::decimal == VK_DECIMAL && virtual_key::divide == VK_DIVIDE);
static_assert(virtual_key::f1 == VK_F1 && virtual_key::f12 == VK_F12);

namespace {

// What the control handler's thread may touch.
HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
HANDLE wake_event = nullptr;
std::atomic<bool> taken = false;

// The console as found.
DWORD saved_input_mode = 0;
DWORD saved_output_mode = 0;
CONSOLE_CURSOR_INFO saved_cursor{};
WORD saved_attribute = 7;

// Ctrl+Break, and a Ctrl+C sent from outside (typed, Ctrl+C is a key): a
// break, acted on at the next break check. Closing the window, logging off
// and shutting down are breaks too, but Windows ends the process as soon as
// the handler returns: it waits instead, while the main thread gives the
// console back and ends the process.
BOOL WINAPI on_control_event(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_C_EVENT:
      screen.break_flag = true;
      SetEvent(wake_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      screen.break_flag = true;
      SetEvent(wake_event);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

[[noreturn]] void fail_to_start(const char* what) {
  std::fprintf(stderr, "lab6: %s\n", what);
  std::exit(1);
}

// The code page 866 byte a console cell shows, the control-range glyphs
// included; a character the code page lacks reads as '?'.
std::uint8_t byte_of(WCHAR character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  if (character == 0) return ' ';
  for (int byte = 0x80; byte < 0x100; ++byte)
    if (cp866_to_unicode[byte] == character) return static_cast<std::uint8_t>(byte);
  for (int byte = 1; byte < 0x20; ++byte)
    if (cp866_to_unicode[byte] == character) return static_cast<std::uint8_t>(byte);
  return cp866_to_unicode[0x7F] == character ? 0x7F : '?';
}

// A console cell as the model holds it.
Cell cell_of(const CHAR_INFO& info) {
  return Cell{byte_of(info.Char.UnicodeChar), static_cast<std::uint8_t>(info.Attributes & 0xFF)};
}

CHAR_INFO char_info(Cell cell) {
  CHAR_INFO info{};
  info.Char.UnicodeChar = static_cast<WCHAR>(cp866_to_unicode[cell.character]);
  info.Attributes = cell.attribute;
  return info;
}

// At most this many cells go to the console in one call (an older console
// refuses buffers much above 64 KiB).
constexpr std::size_t max_cells_per_write = 8192;

// Cells on their way to or from the console; static, so nothing is allocated
// while the program runs.
std::array<CHAR_INFO, max_cells_per_write> cell_buffer;

class WindowsConsole final : public ConsoleHost {
 public:
  ScreenSize start() override {
    // Taken again after a restore (as the tests do): the handles are new.
    if (console_out != INVALID_HANDLE_VALUE) CloseHandle(console_out);
    if (console_in != INVALID_HANDLE_VALUE) CloseHandle(console_in);
    console_out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    console_in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console_out == INVALID_HANDLE_VALUE || console_in == INVALID_HANDLE_VALUE ||
        GetConsoleMode(console_in, &saved_input_mode) == 0 || GetConsoleMode(console_out, &saved_output_mode) == 0 ||
        GetConsoleScreenBufferInfo(console_out, &info) == 0 || GetConsoleCursorInfo(console_out, &saved_cursor) == 0)
      fail_to_start("no console to run on (CONIN$ and CONOUT$)");
    saved_attribute = info.wAttributes;
    if (wake_event == nullptr) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake_event == nullptr) fail_to_start("cannot start: no event to wait on");
    ResetEvent(wake_event);

    // Every key reaches the program as a record with its scan code: no line
    // editing, no echo, Ctrl+C as a key, no terminal sequences for keys; a
    // change of the window's size is reported too. The bell needs the
    // console's processing of output, which writes of cells do not use.
    if (!hooked_) hooked_ = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
    taken = true;
    SetConsoleMode(console_in, (saved_input_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                                       ENABLE_ECHO_INPUT | virtual_terminal_input)) |
                                   ENABLE_WINDOW_INPUT);
    SetConsoleMode(console_out, saved_output_mode | ENABLE_PROCESSED_OUTPUT);

    take_window(info);
    columns_ = visible_columns_;
    rows_ = visible_rows_;
    shown_.reset(columns_, rows_);
    queue_.clear();
    return {columns_, rows_};
  }

  bool read_display(std::span<Cell> cells, int& cursor_x, int& cursor_y) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console_out, &info) == 0) return false;
    for (int y = 0; y < rows_; ++y) {
      if (!read_row(y, columns_)) return false;
      for (int x = 0; x < columns_; ++x) {
        const std::size_t i = index(x, y);
        cells[i] = cell_of(cell_buffer[static_cast<std::size_t>(x)]);
        shown_.show(x, y, cells[i]);
      }
    }
    cursor_x = info.dwCursorPosition.X - origin_x_;
    cursor_y = info.dwCursorPosition.Y - origin_y_;
    // Where the console shows its cursor; outside the window it is moved in
    // with the first frame, to where the model has it.
    const bool inside = cursor_x >= 0 && cursor_x < columns_ && cursor_y >= 0 && cursor_y < rows_;
    shown_cursor_x_ = inside ? cursor_x : -1;
    shown_cursor_y_ = inside ? cursor_y : -1;
    return true;
  }

  std::uint16_t present(const Screen& screen) override {
    bool failed = false;
    if (resized_) {
      resized_ = false;
      // The window may have moved, and the console may have rewrapped or
      // moved its text, copies of the program's included: what it shows is
      // read again, as at start, and every cell unlike the screen's is
      // written. The scrolls since need no repeating.
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (GetConsoleScreenBufferInfo(console_out, &info) != 0) take_window(info);
      if (!read_shown()) shown_.forget();
      shown_cursor_x_ = shown_cursor_y_ = -1;
    } else if (!follow_scrolls(screen)) {
      failed = true;
    }
    int block_top = -1;
    int block_left = 0;
    int block_right = 0;
    const int visible_columns = std::min(visible_columns_, columns_);
    const int visible_rows = std::min(visible_rows_, rows_);
    for (int y = 0; y <= visible_rows; ++y) {
      int first = -1;
      int last = -1;
      for (CellRun run = y < visible_rows ? shown_.stale_run(screen, y, 0, visible_columns) : CellRun{}; !run.empty();
           run = shown_.stale_run(screen, y, run.end, visible_columns)) {
        if (first < 0) first = run.first;
        last = run.end - 1;
      }
      if (first >= 0) {
        // Rows that changed one after another go in one rectangle.
        if (block_top < 0) {
          block_top = y;
          block_left = first;
          block_right = last;
        } else {
          block_left = std::min(block_left, first);
          block_right = std::max(block_right, last);
        }
        continue;
      }
      if (block_top >= 0 && !write_block(screen, block_top, y - 1, block_left, block_right)) failed = true;
      block_top = -1;
    }
    const int cursor_x = std::min<int>(screen.cursor_x, visible_columns - 1);
    const int cursor_y = std::min<int>(screen.cursor_y, visible_rows - 1);
    if (cursor_x != shown_cursor_x_ || cursor_y != shown_cursor_y_) {
      if (SetConsoleCursorPosition(console_out, COORD{static_cast<SHORT>(origin_x_ + cursor_x),
                                                      static_cast<SHORT>(origin_y_ + cursor_y)}) == 0)
        failed = true;
      shown_cursor_x_ = cursor_x;
      shown_cursor_y_ = cursor_y;
    }
    // The console rings its bell for each BEL written as text.
    static constexpr std::wstring_view ring = L"\a\a\a\a\a\a\a\a";
    unsigned bells = screen.bells;
    while (bells > 0) {
      const auto count = static_cast<DWORD>(std::min<std::size_t>(bells, ring.size()));
      DWORD written = 0;
      if (WriteConsoleW(console_out, ring.data(), count, &written, nullptr) == 0) failed = true;
      bells -= count;
    }
    return failed ? display_write_failed : 0;
  }

  bool wait_key(KeyStroke& key) override {
    for (;;) {
      if (queue_.pop(key)) return true;
      if (screen.break_flag) return false;
      // The next frame draws the resized window.
      if (resized_) return false;
      const HANDLE handles[] = {wake_event, console_in};
      const DWORD ready = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (ready == WAIT_OBJECT_0) continue;
      if (ready != WAIT_OBJECT_0 + 1 || !read_input()) {
        // No more keys will come: the end of input acts as Ctrl-Break.
        screen.break_flag = true;
        return false;
      }
    }
  }

  // Ctrl+Break never waits in the console's input behind other keys: it comes
  // as a control event, which sets the break flag at once, as the PC's break
  // key does. There is nothing to look for.
  void poll_keys() override {}

  void discard_keys() override {
    queue_.clear();
    FlushConsoleInputBuffer(console_in);
  }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    restore_console();
    // The break hook goes with the console.
    if (hooked_) SetConsoleCtrlHandler(on_control_event, FALSE);
    hooked_ = false;
    if (!report.empty()) {
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    }
    std::exit(status);
  }

 private:
  // Not named by older headers.
  static constexpr DWORD virtual_terminal_input = 0x0200;

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
  }

  // Reads the first `columns` cells of row `y` into the cell buffer.
  bool read_row(int y, int columns) const {
    SMALL_RECT region{origin_x_, static_cast<SHORT>(origin_y_ + y), static_cast<SHORT>(origin_x_ + columns - 1),
                      static_cast<SHORT>(origin_y_ + y)};
    return ReadConsoleOutputW(console_out, cell_buffer.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0},
                              &region) != 0;
  }

  // Takes what the console shows in the screen's cells it shows. False when
  // it cannot be read.
  bool read_shown() {
    const int visible_columns = std::min(visible_columns_, columns_);
    const int visible_rows = std::min(visible_rows_, rows_);
    for (int y = 0; y < visible_rows; ++y) {
      if (!read_row(y, visible_columns)) return false;
      for (int x = 0; x < visible_columns; ++x) shown_.show(x, y, cell_of(cell_buffer[static_cast<std::size_t>(x)]));
    }
    return true;
  }

  // Repeats on the console the windows scrolled since the last frame, in
  // the order they scrolled: the rows that only move keep the console's own
  // cells, which the model may hold only in part (a character code page 866
  // lacks, the attribute's bits above the colours). A scroll the record
  // holds no exact count for (the last, when more windows scrolled than it
  // has room for) is not repeated: the frame writes from the model whatever
  // the console shows unlike it. False when the console refused a scroll.
  bool follow_scrolls(const Screen& screen) {
    const Scrolls& scrolls = screen.scrolls;
    bool ok = true;
    for (std::size_t i = 0; i < scrolls.count; ++i) {
      if (scrolls.overflowed && i + 1 == scrolls.count) break;
      const WindowScroll& window = scrolls.windows[i];
      // Only what the console's window shows is moved; rows from beyond its
      // bottom edge come in as blanks, and the frame writes what the screen
      // holds there.
      const int left = window.left;
      const int top = window.top;
      const int right = std::min(int{window.right}, std::min(visible_columns_, columns_) - 1);
      const int bottom = std::min(int{window.bottom}, std::min(visible_rows_, rows_) - 1);
      const int rows = window.rows;
      // Every row has been blanked since: nothing is left to move.
      if (left > right || top > bottom || rows > bottom - top) continue;
      const SMALL_RECT moved{static_cast<SHORT>(origin_x_ + left), static_cast<SHORT>(origin_y_ + top + rows),
                             static_cast<SHORT>(origin_x_ + right), static_cast<SHORT>(origin_y_ + bottom)};
      const SMALL_RECT clip{static_cast<SHORT>(origin_x_ + left), static_cast<SHORT>(origin_y_ + top),
                            static_cast<SHORT>(origin_x_ + right), static_cast<SHORT>(origin_y_ + bottom)};
      const Cell blank{' ', screen.text_attribute};
      const CHAR_INFO fill = char_info(blank);
      if (ScrollConsoleScreenBufferW(console_out, &moved, &clip,
                                     COORD{static_cast<SHORT>(origin_x_ + left), static_cast<SHORT>(origin_y_ + top)},
                                     &fill) == 0) {
        // A refused scroll is a failed write: what the console shows there
        // is not known.
        for (int y = top; y <= bottom; ++y)
          for (int x = left; x <= right; ++x) shown_.forget(x, y);
        ok = false;
        continue;
      }
      shown_.scroll(left, top, right, bottom, rows);
      for (int y = bottom - rows + 1; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) shown_.show(x, y, blank);
    }
    return ok;
  }

  void take_window(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    origin_x_ = info.srWindow.Left;
    origin_y_ = info.srWindow.Top;
    visible_columns_ = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, max_screen_side);
    visible_rows_ = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, max_screen_side);
  }

  // Writes rows `top` to `bottom`, columns `left` to `right`, in pieces the
  // console accepts.
  bool write_block(const Screen& screen, int top, int bottom, int left, int right) {
    const int width = right - left + 1;
    const int rows_per_write = std::max(1, static_cast<int>(max_cells_per_write) / width);
    bool ok = true;
    for (int y0 = top; y0 <= bottom; y0 += rows_per_write) {
      const int y1 = std::min(bottom, y0 + rows_per_write - 1);
      std::size_t n = 0;
      for (int y = y0; y <= y1; ++y) {
        for (int x = left; x <= right; ++x) {
          const std::size_t i = index(x, y);
          cell_buffer[n++] = char_info(screen.cells[i]);
          shown_.show(x, y, screen.cells[i]);
        }
      }
      SMALL_RECT region{static_cast<SHORT>(origin_x_ + left), static_cast<SHORT>(origin_y_ + y0),
                        static_cast<SHORT>(origin_x_ + right), static_cast<SHORT>(origin_y_ + y1)};
      if (WriteConsoleOutputW(console_out, cell_buffer.data(),
                              COORD{static_cast<SHORT>(width), static_cast<SHORT>(y1 - y0 + 1)}, COORD{0, 0},
                              &region) == 0)
        ok = false;
    }
    return ok;
  }

  // Reads what input is waiting: keys into the queue, a change of size as a
  // repaint to come. False when the keyboard is gone.
  bool read_input() {
    std::array<INPUT_RECORD, 16> records{};
    const DWORD room = static_cast<DWORD>(std::min(records.size(), queue_.room()));
    DWORD count = 0;
    if (ReadConsoleInputW(console_in, records.data(), std::max<DWORD>(room, 1), &count) == 0) return false;
    for (DWORD r = 0; r < count; ++r) {
      const INPUT_RECORD& record = records[r];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized_ = true;
        continue;
      }
      if (record.EventType != KEY_EVENT) continue;  // mouse, focus and menu records
      const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
      const KeyStroke key =
          key_of_record(KeyRecord{event.bKeyDown != 0, event.wVirtualKeyCode, event.wVirtualScanCode,
                                  static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState});
      if (key.character == 0 && key.scan == 0) continue;
      // A key held down comes once with a repeat count; a full queue drops
      // the rest, as the PC's keyboard buffer does.
      for (unsigned repeat = std::max<unsigned>(event.wRepeatCount, 1); repeat > 0; --repeat)
        if (!queue_.push(key)) break;
    }
    return true;
  }

  int columns_ = 80;
  int rows_ = 25;
  bool hooked_ = false;
  // The console's window: where the screen's top-left cell lies in the
  // screen buffer, and how much of the screen it shows.
  SHORT origin_x_ = 0;
  SHORT origin_y_ = 0;
  int visible_columns_ = 80;
  int visible_rows_ = 25;
  // What the console shows, for the cells it is known for: all of them
  // once read at start.
  ShownCells shown_{ShownCells::Likeness::exact};
  int shown_cursor_x_ = -1;
  int shown_cursor_y_ = -1;
  bool resized_ = false;
  KeyQueue<64> queue_;
};

WindowsConsole the_console;

}  // namespace

ConsoleHost& platform_host() { return the_console; }

void restore_console() {
  if (!taken.exchange(false)) return;
  SetConsoleMode(console_in, saved_input_mode);
  SetConsoleMode(console_out, saved_output_mode);
  SetConsoleCursorInfo(console_out, &saved_cursor);
  SetConsoleTextAttribute(console_out, saved_attribute);
}

}  // namespace console
