// The Windows console host on a real console (under wine on Linux): what it
// reads at start, what it writes, the keys it reads, Ctrl+Break, and the
// console put back as it was found.
//
// The test program drives the console from outside the host: it writes
// cells and input records with the console API and reads the cells back.
#include "console/windows/console.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"

namespace {

using namespace console;

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attribute = 0;
};

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out_, INVALID_HANDLE_VALUE) << "the test needs a console";
    ASSERT_NE(in_, INVALID_HANDLE_VALUE);
    ASSERT_NE(GetConsoleScreenBufferInfo(out_, &info_), 0);
    window_ = info_.srWindow;
    FlushConsoleInputBuffer(in_);
    before_ = found_ = state();
  }

  void TearDown() override {
    restore_console();
    SetConsoleWindowInfo(out_, TRUE, &window_);
    set_state(found_);
    screen.break_flag = false;
    CloseHandle(out_);
    CloseHandle(in_);
  }

  ConsoleState state() const {
    ConsoleState s;
    GetConsoleMode(in_, &s.input_mode);
    GetConsoleMode(out_, &s.output_mode);
    GetConsoleCursorInfo(out_, &s.cursor);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    s.attribute = info.wAttributes;
    return s;
  }

  void set_state(const ConsoleState& s) const {
    SetConsoleMode(in_, s.input_mode);
    SetConsoleMode(out_, s.output_mode);
    SetConsoleCursorInfo(out_, &s.cursor);
    SetConsoleTextAttribute(out_, s.attribute);
  }

  // Screen positions below are the window's, counted from 0.
  void write_cells(int x, int y, const std::vector<CHAR_INFO>& cells) const {
    SMALL_RECT region{static_cast<SHORT>(info_.srWindow.Left + x), static_cast<SHORT>(info_.srWindow.Top + y),
                      static_cast<SHORT>(info_.srWindow.Left + x + static_cast<int>(cells.size()) - 1),
                      static_cast<SHORT>(info_.srWindow.Top + y)};
    ASSERT_NE(WriteConsoleOutputW(out_, cells.data(), COORD{static_cast<SHORT>(cells.size()), 1}, COORD{0, 0}, &region),
              0);
  }

  std::vector<CHAR_INFO> read_cells(int x, int y, int count) const {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(count));
    SMALL_RECT region{static_cast<SHORT>(info_.srWindow.Left + x), static_cast<SHORT>(info_.srWindow.Top + y),
                      static_cast<SHORT>(info_.srWindow.Left + x + count - 1),
                      static_cast<SHORT>(info_.srWindow.Top + y)};
    EXPECT_NE(ReadConsoleOutputW(out_, cells.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region), 0);
    return cells;
  }

  void put_cursor(int x, int y) const {
    ASSERT_NE(SetConsoleCursorPosition(
                  out_, COORD{static_cast<SHORT>(info_.srWindow.Left + x), static_cast<SHORT>(info_.srWindow.Top + y)}),
              0);
  }

  std::pair<int, int> console_cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    return {info.dwCursorPosition.X - info_.srWindow.Left, info.dwCursorPosition.Y - info_.srWindow.Top};
  }

  void type(const std::vector<INPUT_RECORD>& records) const {
    DWORD written = 0;
    ASSERT_NE(WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written), 0);
    ASSERT_EQ(written, records.size());
  }

  static INPUT_RECORD key(bool down, WORD virtual_key, WORD scan, wchar_t character, DWORD state = 0, WORD repeat = 1) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
  }

  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  CONSOLE_SCREEN_BUFFER_INFO info_{};
  // The console's window and state as found, put back after each test.
  SMALL_RECT window_{};
  ConsoleState found_;
  ConsoleState before_;
};

TEST_F(WindowsConsoleTest, StartTakesTheWindowsCellsCursorAndTheAttributeUnderTheCursor) {
  write_cells(5, 3, {{{L'Ж'}, 0x9E}, {{L'☺'}, 0x2F}, {{L'x'}, 0x07}, {{L'€'}, 0x07}});
  put_cursor(5, 3);
  start_console(platform_host());

  const int window_columns = info_.srWindow.Right - info_.srWindow.Left + 1;
  const int window_rows = info_.srWindow.Bottom - info_.srWindow.Top + 1;
  EXPECT_EQ(screen.screen_columns, std::min(window_columns, 255));
  EXPECT_EQ(screen.screen_rows, std::min(window_rows, 255));
  EXPECT_EQ(screen.cursor_x, 5);
  EXPECT_EQ(screen.cursor_y, 3);
  // The blink bit of the cell under the cursor is dropped.
  EXPECT_EQ(screen.text_attribute, 0x1E);
  EXPECT_EQ(screen.cell(5, 3), (Cell{0x86, 0x9E}));
  EXPECT_EQ(screen.cell(6, 3), (Cell{0x01, 0x2F}));
  EXPECT_EQ(screen.cell(7, 3), (Cell{'x', 0x07}));
  // A character code page 866 lacks.
  EXPECT_EQ(screen.cell(8, 3).character, '?');
  // Nothing is drawn and the cursor is not moved.
  EXPECT_EQ(platform_host().present(screen), 0);
  EXPECT_EQ(console_cursor(), std::make_pair(5, 3));
  EXPECT_EQ(read_cells(8, 3, 1)[0].Char.UnicodeChar, L'€');
}

TEST_F(WindowsConsoleTest, PresentWritesTheModelsCellsAndCursor) {
  write_cells(0, 1, std::vector<CHAR_INFO>(20, CHAR_INFO{{L'.'}, 0x17}));
  write_cells(0, 2, std::vector<CHAR_INFO>(20, CHAR_INFO{{L'-'}, 0x07}));
  write_cells(0, 0, {CHAR_INFO{{L' '}, 0x07}});
  put_cursor(0, 0);
  start_console(platform_host());
  go_to(3, 2);
  set_text_colour(14);
  write_text(cp866_text<"ВЫХОД">());
  write_char(1);
  write_char(0xDB);
  check_output();
  EXPECT_EQ(platform_host().present(screen), 0);

  const std::vector<CHAR_INFO> row = read_cells(0, 1, 12);
  const std::wstring expected_text = L"..ВЫХОД☺█...";
  const WORD background = 0x00;  // of the cell under the cursor at start
  for (std::size_t x = 0; x < row.size(); ++x) {
    EXPECT_EQ(row[x].Char.UnicodeChar, expected_text[x]) << "column " << x;
    const bool written = x >= 2 && x < 9;
    EXPECT_EQ(row[x].Attributes, written ? (background | 14) : 0x17) << "column " << x;
  }
  EXPECT_EQ(console_cursor(), std::make_pair(9, 1));

  // A window scrolled up moves the console's own text with it.
  set_window(1, 2, 12, 3);
  go_to(1, 2);
  end_line();
  check_output();
  EXPECT_EQ(platform_host().present(screen), 0);
  const std::vector<CHAR_INFO> moved = read_cells(0, 1, 12);
  for (std::size_t x = 0; x < moved.size(); ++x) EXPECT_EQ(moved[x].Char.UnicodeChar, L'-') << "column " << x;
  EXPECT_EQ(console_cursor(), std::make_pair(0, 2));
}

// The rows a window scroll only moves are moved by the console itself, so
// they keep what the model cannot hold: a character code page 866 lacks and
// the attribute's bits above the colours (here the underscore).
TEST_F(WindowsConsoleTest, AScrolledWindowsRowsKeepTheConsolesOwnCells) {
  constexpr WORD underscore = COMMON_LVB_UNDERSCORE;
  // Columns 2 to 11 and rows 2 to 5 are the window; around it, cells of the
  // same kind that nothing may touch.
  write_cells(1, 1, {{{L'€'}, underscore | 0x1E}, {{L'€'}, underscore | 0x2F}});
  write_cells(1, 3, {{{L'€'}, underscore | 0x3A}, {{L'€'}, underscore | 0x4B}, {{L'₴'}, underscore | 0x5C}});
  write_cells(11, 4, {{{L'€'}, underscore | 0x6D}, {{L'€'}, underscore | 0x1E}});
  put_cursor(0, 0);
  start_console(platform_host());
  set_window(3, 3, 12, 6);
  go_to(5, 3);
  write_text("ab");
  check_output();
  go_to(1, 4);
  end_line();
  check_output();
  EXPECT_EQ(platform_host().present(screen), 0);

  // Window row 3 moved up to row 2, row 4 (the program's "ab") to row 3.
  const std::vector<CHAR_INFO> moved = read_cells(2, 2, 2);
  EXPECT_EQ(moved[0].Char.UnicodeChar, L'€');
  EXPECT_EQ(moved[0].Attributes, underscore | 0x4B);
  EXPECT_EQ(moved[1].Char.UnicodeChar, L'₴');
  EXPECT_EQ(moved[1].Attributes, underscore | 0x5C);
  const std::vector<CHAR_INFO> last_column = read_cells(11, 3, 1);
  EXPECT_EQ(last_column[0].Char.UnicodeChar, L'€');
  EXPECT_EQ(last_column[0].Attributes, underscore | 0x6D);
  const std::vector<CHAR_INFO> program = read_cells(6, 3, 2);
  EXPECT_EQ(program[0].Char.UnicodeChar, L'a');
  EXPECT_EQ(program[1].Char.UnicodeChar, L'b');
  EXPECT_EQ(program[1].Attributes, screen.text_attribute);
  // The row brought in is blank, in the text's colours.
  for (const CHAR_INFO& cell : read_cells(2, 5, 10)) {
    EXPECT_EQ(cell.Char.UnicodeChar, L' ');
    EXPECT_EQ(cell.Attributes, screen.text_attribute);
  }
  // Outside the window nothing moved.
  const std::vector<CHAR_INFO> above = read_cells(1, 1, 2);
  EXPECT_EQ(above[0].Char.UnicodeChar, L'€');
  EXPECT_EQ(above[0].Attributes, underscore | 0x1E);
  EXPECT_EQ(above[1].Char.UnicodeChar, L'€');
  EXPECT_EQ(above[1].Attributes, underscore | 0x2F);
  const std::vector<CHAR_INFO> left = read_cells(1, 3, 1);
  EXPECT_EQ(left[0].Char.UnicodeChar, L'€');
  EXPECT_EQ(left[0].Attributes, underscore | 0x3A);
  const std::vector<CHAR_INFO> right = read_cells(12, 4, 1);
  EXPECT_EQ(right[0].Char.UnicodeChar, L'€');
  EXPECT_EQ(right[0].Attributes, underscore | 0x1E);
  EXPECT_EQ(console_cursor(), std::make_pair(2, 5));
}

TEST_F(WindowsConsoleTest, KeysComeBackAsPcCodes) {
  start_console(platform_host());
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  type({
      key(true, VK_RIGHT, 0x4D, 0, ENHANCED_KEY),
      key(false, VK_RIGHT, 0x4D, 0, ENHANCED_KEY),
      focus,
      key(true, VK_RETURN, 0x1C, L'\r'),
      mouse,
      key(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED),
      key(true, 'C', 0x2E, 3, LEFT_CTRL_PRESSED),
      key(true, 'Q', 0x10, L'й'),
      key(true, VK_F1, 0x3B, 0, 0, 2),
      key(true, 'K', 0x25, L'K', SHIFT_PRESSED),
  });
  std::vector<int> codes;
  for (int i = 0; i < 10; ++i) codes.push_back(read_key());
  // Ctrl+C is the key code 3: the program goes on.
  EXPECT_EQ(codes, (std::vector<int>{0, 77, 13, 3, 0xA9, 0, 59, 0, 59, 'K'}));
  EXPECT_FALSE(screen.break_flag);
}

// A break discards every key typed and not yet read: those the host has
// taken from the console and queued, and those still in the console.
TEST_F(WindowsConsoleTest, DiscardingKeysDropsTheQueuedOnesAndThoseInTheConsole) {
  start_console(platform_host());
  ConsoleHost& host = platform_host();
  type({key(true, VK_RIGHT, 0x4D, 0, ENHANCED_KEY), key(true, VK_RETURN, 0x1C, L'\r')});
  KeyStroke read;
  ASSERT_TRUE(host.wait_key(read));
  EXPECT_EQ(read, (KeyStroke{0, 77}));
  // Enter is queued now; another waits in the console.
  type({key(true, VK_RETURN, 0x1C, L'\r')});
  host.discard_keys();
  DWORD waiting = 0;
  ASSERT_NE(GetNumberOfConsoleInputEvents(in_, &waiting), 0);
  EXPECT_EQ(waiting, 0u) << "records left in the console";
  type({key(true, 'K', 0x25, L'K', SHIFT_PRESSED)});
  ASSERT_TRUE(host.wait_key(read));
  EXPECT_EQ(read, (KeyStroke{'K', 0})) << "a key typed before the discard came back";
}

// Registered before any host's handler, so called after it: a Ctrl+C or
// Ctrl+Break the host's handler lets through is counted here, where the
// system's default would end the test program (under wine, with status 0).
std::atomic<int> events_let_through = 0;
BOOL WINAPI count_event_let_through(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ++events_let_through;
  return TRUE;
}
const bool counting_events_let_through = SetConsoleCtrlHandler(count_event_let_through, TRUE) != 0;

// Delivers `event` to this process as the console delivers the real key's:
// a thread of the process runs the system's control routine, which calls the
// handlers registered, newest first. Wine's console will not send
// CTRL_BREAK_EVENT itself (GenerateConsoleCtrlEvent fails).
bool deliver_as_the_console_does(DWORD event) {
  const HMODULE system = GetModuleHandleW(L"kernelbase.dll");
  const FARPROC routine = system == nullptr ? nullptr : GetProcAddress(system, "CtrlRoutine");
  if (routine == nullptr) return false;
  const HANDLE thread =
      CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
                   reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// Sends `event` to the console's processes while the host waits for a key
// (through the control routine when the console refuses, as wine's does a
// Ctrl+Break); returns whether it went. Should it not, a key ends the wait.
bool wait_through_ctrl_event(DWORD event, HANDLE input, bool& got_key, std::chrono::nanoseconds& waited) {
  bool sent = false;
  std::atomic<bool> woken = false;
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sent = GenerateConsoleCtrlEvent(event, 0) != 0 || (event == CTRL_BREAK_EVENT && deliver_as_the_console_does(event));
    // A wait the event has not ended in 5 seconds ends with a key.
    for (int i = 0; sent && i < 250 && !woken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!woken) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent = {TRUE, 1, VK_RETURN, 0x1C, {L'\r'}, 0};
      DWORD written = 0;
      WriteConsoleInputW(input, &record, 1, &written);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  KeyStroke key;
  got_key = platform_host().wait_key(key);
  woken = true;
  waited = std::chrono::steady_clock::now() - start;
  sender.join();
  return sent;
}

TEST_F(WindowsConsoleTest, ACtrlCSentFromOutsideWakesAWaitingReadWithTheBreakFlagSet) {
  start_console(platform_host());
  bool got_key = true;
  std::chrono::nanoseconds waited{};
  ASSERT_TRUE(counting_events_let_through);
  ASSERT_TRUE(wait_through_ctrl_event(CTRL_C_EVENT, in_, got_key, waited));
  EXPECT_EQ(events_let_through, 0);
  EXPECT_FALSE(got_key);
  EXPECT_TRUE(screen.break_flag);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(WindowsConsoleTest, CtrlBreakWakesAWaitingReadWithTheBreakFlagSet) {
  start_console(platform_host());
  bool got_key = true;
  std::chrono::nanoseconds waited{};
  ASSERT_TRUE(counting_events_let_through);
  ASSERT_TRUE(wait_through_ctrl_event(CTRL_BREAK_EVENT, in_, got_key, waited));
  EXPECT_EQ(events_let_through, 0);
  EXPECT_FALSE(got_key);
  EXPECT_TRUE(screen.break_flag);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// A screen buffer taller and wider than its window, the window not at its
// top: the screen is the window, addressed through its place in the buffer.
TEST_F(WindowsConsoleTest, TheScreenIsTheWindowWhereverItLiesInTheBuffer) {
  const SMALL_RECT window{3, 40, 62, 59};
  ASSERT_NE(SetConsoleWindowInfo(out_, TRUE, &window), 0);
  ASSERT_NE(GetConsoleScreenBufferInfo(out_, &info_), 0);
  ASSERT_EQ(info_.srWindow.Left, 3);
  ASSERT_EQ(info_.srWindow.Top, 40);
  write_cells(5, 2, {{{L'Ж'}, 0x1E}});
  put_cursor(5, 2);
  start_console(platform_host());
  EXPECT_EQ(screen.screen_columns, 60);
  EXPECT_EQ(screen.screen_rows, 20);
  EXPECT_EQ(screen.cursor_x, 5);
  EXPECT_EQ(screen.cursor_y, 2);
  EXPECT_EQ(screen.cell(5, 2), (Cell{0x86, 0x1E}));
  go_to(1, 1);
  write_text("xy");
  check_output();
  EXPECT_EQ(platform_host().present(screen), 0);

  // The buffer's own cells, not the window's.
  std::array<CHAR_INFO, 2> cells{};
  SMALL_RECT region{3, 40, 4, 40};
  ASSERT_NE(ReadConsoleOutputW(out_, cells.data(), COORD{2, 1}, COORD{0, 0}, &region), 0);
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'x');
  EXPECT_EQ(cells[1].Char.UnicodeChar, L'y');
  EXPECT_EQ(console_cursor(), std::make_pair(2, 0));
}

// A change of the window's size may move and rewrap the console's text,
// copies of the program's included: the host reads the console's cells again
// and writes each one unlike the screen's, the program's and the ones it
// found there alike; a cell still as found keeps what the model cannot hold.
TEST_F(WindowsConsoleTest, AWindowSizeRecordRepaintsWhatTheConsoleShowsUnlikeTheScreen) {
  constexpr WORD found = 0x17;
  std::vector<CHAR_INFO> dots(12, CHAR_INFO{{L'.'}, found});
  write_cells(0, 6, dots);
  dots[9] = CHAR_INFO{{L'€'}, COMMON_LVB_UNDERSCORE | found};
  write_cells(0, 2, dots);
  put_cursor(0, 0);
  start_console(platform_host());
  const WORD yellow = (screen.text_attribute & 0x70) | 14;
  go_to(5, 3);
  set_text_colour(14);
  write_text("abc");
  check_output();
  EXPECT_EQ(platform_host().present(screen), 0);
  // The console changes itself: over and beside the program's cells, and a
  // copy of them where the program never wrote.
  write_cells(2, 2, std::vector<CHAR_INFO>(6, CHAR_INFO{{L'#'}, 0x4F}));
  write_cells(4, 6, std::vector<CHAR_INFO>(3, CHAR_INFO{{L'a'}, yellow}));

  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = info_.dwSize;
  type({resize});
  // The repaint comes while the program waits, with no key: another thread
  // watches the rows until they are repainted (5 seconds at most), then
  // types the key that ends the wait.
  const std::wstring expected_text = L"..abc..€";
  const std::vector<WORD> expected_attributes{found,  found, yellow, yellow,
                                              yellow, found, found,  static_cast<WORD>(COMMON_LVB_UNDERSCORE | found)};
  const auto text_of = [](const std::vector<CHAR_INFO>& cells) {
    std::wstring text;
    for (const CHAR_INFO& cell : cells) text += cell.Char.UnicodeChar;
    return text;
  };
  std::vector<CHAR_INFO> row;
  std::vector<CHAR_INFO> copy_row;
  std::thread watcher([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      row = read_cells(2, 2, 8);
      copy_row = read_cells(2, 6, 8);
      if ((text_of(row) == expected_text && text_of(copy_row) == L"........") ||
          std::chrono::steady_clock::now() > give_up)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const INPUT_RECORD k = key(true, 'K', 0x25, L'K', SHIFT_PRESSED);
    DWORD written = 0;
    WriteConsoleInputW(in_, &k, 1, &written);
  });
  EXPECT_EQ(read_key(), 'K');
  watcher.join();

  ASSERT_EQ(row.size(), expected_text.size());
  for (std::size_t x = 0; x < row.size(); ++x) {
    EXPECT_EQ(row[x].Char.UnicodeChar, expected_text[x]) << "column " << x + 2;
    EXPECT_EQ(row[x].Attributes, expected_attributes[x]) << "column " << x + 2;
  }
  for (std::size_t x = 0; x < copy_row.size(); ++x) {
    EXPECT_EQ(copy_row[x].Char.UnicodeChar, L'.') << "row 6, column " << x + 2;
    EXPECT_EQ(copy_row[x].Attributes, found) << "row 6, column " << x + 2;
  }
  EXPECT_EQ(console_cursor(), std::make_pair(7, 2));
}

TEST_F(WindowsConsoleTest, TheEndPutsTheConsoleBackAsFound) {
  // A state of its own, unlike the one the host sets in every mode bit it
  // changes (whatever earlier tests left): line editing, echo, Ctrl+C as a
  // signal and terminal sequences for keys on, no window records, the
  // console's processing of output off; a cursor and attribute of its own.
  ConsoleState found;
  found.input_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                     ENABLE_EXTENDED_FLAGS | 0x0200;  // ENABLE_VIRTUAL_TERMINAL_INPUT
  found.output_mode = ENABLE_WRAP_AT_EOL_OUTPUT;
  found.cursor = {57, TRUE};
  found.attribute = 0x5E;
  set_state(found);
  before_ = state();
  ASSERT_EQ(before_.input_mode, found.input_mode) << "the console takes the mode to start from";
  ASSERT_EQ(before_.output_mode, found.output_mode);
  start_console(platform_host());
  const ConsoleState during = state();
  EXPECT_EQ(during.input_mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  EXPECT_NE(during.input_mode & ENABLE_WINDOW_INPUT, 0u);
  // The program's colours are its own: the console's attribute is not set.
  set_text_colour(12);
  write_text("x");
  check_output();
  platform_host().present(screen);

  restore_console();
  restore_console();
  const ConsoleState after = state();
  EXPECT_EQ(after.input_mode, before_.input_mode);
  EXPECT_EQ(after.output_mode, before_.output_mode);
  EXPECT_EQ(after.cursor.bVisible, before_.cursor.bVisible);
  EXPECT_EQ(after.cursor.dwSize, before_.cursor.dwSize);
  EXPECT_EQ(after.attribute, before_.attribute);
}

}  // namespace
