// The console in a web page: the program runs as WebAssembly and the page
// (console/web/) is its display and keyboard.
//
// The page is a PC switched to 80 x 25 colour text: every cell a space in
// light grey on black and the cursor in the top-left corner, which the
// program reads back at start. Each frame hands the page the rows that
// changed; the page draws them on its canvas in the PC's font and colours and
// offers them as text. The page's key handler hands every key event to
// `lab6_key_event`; the program waits for keys in an import that returns
// when the page has one (or a Ctrl-Break) for it, the module suspended
// meanwhile (Asyncify), so nothing runs while it waits.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/cp866.h"
#include "console/shared/key_queue.h"
#include "console/shared/pc_keys.h"
#include "console/shared/shown_cells.h"
#include "console/web/keys.h"

// The page's side (console/web/library.js).
extern "C" {
// Draws rows `first_row` to `last_row` of `cells` (`columns` to a row, a
// character byte and an attribute byte each; no row when `last_row` is less)
// with the cursor at (`cursor_x`, `cursor_y`), sets those rows' text from
// `text` (UTF-8, each row's bytes ended by a line feed) and rings the bell
// `bells` times. 0 when drawn.
int lab6_page_present(const void* cells, int columns, int rows, int first_row, int last_row, int cursor_x, int cursor_y,
                      const char* text, int text_length, int bells);
// Returns once the page has had a key event or a Ctrl-Break since the last
// return; suspends the module until then.
void lab6_page_wait();
// Tells the page how the program ended: `status`, and the run-time error
// report (`report_length` bytes, none when 0).
void lab6_page_end(int status, const char* report, int report_length);
// Never returns, and nothing runs: the module stays suspended.
void lab6_page_wait_forever();
}

namespace console {

namespace {

constexpr int page_columns = 80;
constexpr int page_rows = 25;

// The page's modifier bits are those of the PC key tables (pc_keys.h), and
// AltGr beside them.
constexpr unsigned alt_graph_bit = 16;
static_assert((alt_graph_bit & (pc_keys::shift_bit | pc_keys::alt_bit | pc_keys::ctrl_bit | pc_keys::meta_bit)) == 0);

// A key event's two strings, written here by the page (UTF-8) before it
// calls `lab6_key_event`.
std::array<char, 64> event_code;
std::array<char, 64> event_key;

// The text of the rows a frame hands the page: each cell's glyph in UTF-8
// (at most three bytes) and a line feed to each row.
std::array<char, std::size_t{page_rows} * (page_columns * 3 + 1)> frame_text;

class WebPage final : public ConsoleHost {
 public:
  ScreenSize start() override {
    queue_.clear();
    shown_.reset(page_columns, page_rows);
    return {page_columns, page_rows};
  }

  // A PC switched to colour text: blanks in light grey on black, the cursor
  // at the top left, as the page shows them before the program starts.
  bool read_display(std::span<Cell> cells, int& cursor_x, int& cursor_y) override {
    std::fill(cells.begin(), cells.end(), Cell{' ', 7});
    for (int y = 0; y < page_rows; ++y) {
      for (int x = 0; x < page_columns; ++x) shown_.show(x, y, Cell{' ', 7});
    }
    cursor_x = 0;
    cursor_y = 0;
    return true;
  }

  // Hands the page the rows from the first to the last that changed (none
  // when only the cursor moved or a bell rang), with their text.
  std::uint16_t present(const Screen& screen) override {
    int first_row = -1;
    int last_row = -2;
    for (int y = 0; y < page_rows; ++y) {
      if (shown_.stale_run(screen, y, 0, page_columns).empty()) continue;
      if (first_row < 0) first_row = y;
      last_row = y;
    }
    std::size_t length = 0;
    for (int y = std::max(first_row, 0); y <= last_row; ++y) {
      for (int x = 0; x < page_columns; ++x) {
        const Cell cell = screen.cell(x, y);
        shown_.show(x, y, cell);
        const std::string_view glyph = cp866_utf8[cell.character].view();
        std::memcpy(frame_text.data() + length, glyph.data(), glyph.size());
        length += glyph.size();
      }
      frame_text[length++] = '\n';
    }
    const int failed =
        lab6_page_present(screen.cells.data(), page_columns, page_rows, std::max(first_row, 0), last_row,
                          screen.cursor_x, screen.cursor_y, frame_text.data(), static_cast<int>(length), screen.bells);
    if (failed == 0) return 0;
    // The page may show anything now.
    shown_.forget();
    return display_write_failed;
  }

  bool wait_key(KeyStroke& key) override {
    for (;;) {
      if (queue_.pop(key)) return true;
      if (screen.break_flag) return false;
      lab6_page_wait();
    }
  }

  // Key events reach the program only while it waits: they are queued, and
  // a Ctrl-Break sets the flag, as they come. There is nothing to look for.
  void poll_keys() override {}

  void discard_keys() override { queue_.clear(); }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    lab6_page_end(status, report.data(), static_cast<int>(report.size()));
    for (;;) lab6_page_wait_forever();
  }

  // A key event from the page; true when it is a PC key (the page then keeps
  // it from the browser).
  bool take_event(const BrowserKey& event) {
    const KeyAction action = action_of_browser_key(event);
    if (action.ctrl_break) {
      screen.break_flag = true;
      return true;
    }
    if (!pc_keys::is_key(action.key)) return false;
    // A full queue drops the key, as the PC's keyboard buffer does.
    queue_.push(action.key);
    return true;
  }

 private:
  ShownCells shown_{ShownCells::Likeness::exact};
  // Keys read and not yet taken: as many as the PC's keyboard buffer holds.
  KeyQueue<15> queue_;
};

WebPage the_page;

}  // namespace

ConsoleHost& platform_host() { return the_page; }

}  // namespace console

extern "C" {

// Where the page writes a key event's code and key.
EMSCRIPTEN_KEEPALIVE char* lab6_event_code() { return console::event_code.data(); }
EMSCRIPTEN_KEEPALIVE char* lab6_event_key() { return console::event_key.data(); }

// A key event whose code and key the page has just written (`code_length`
// and `key_length` bytes); `modifiers` holds Shift, Alt and Ctrl as the PC
// key tables number them, and AltGr beside them. Returns 1 when the program
// takes the key.
EMSCRIPTEN_KEEPALIVE int lab6_key_event(int code_length, int key_length, int modifiers, int location) {
  const auto clamp = [](int length) {
    return static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(console::event_code.size())));
  };
  const console::BrowserKey event{
      std::string_view(console::event_code.data(), clamp(code_length)),
      std::string_view(console::event_key.data(), clamp(key_length)),
      (static_cast<unsigned>(modifiers) & console::pc_keys::shift_bit) != 0,
      (static_cast<unsigned>(modifiers) & console::pc_keys::ctrl_bit) != 0,
      (static_cast<unsigned>(modifiers) & console::pc_keys::alt_bit) != 0,
      (static_cast<unsigned>(modifiers) & console::alt_graph_bit) != 0,
      static_cast<std::uint8_t>(location),
  };
  return console::the_page.take_event(event) ? 1 : 0;
}

// The page's Ctrl+Break button.
EMSCRIPTEN_KEEPALIVE void lab6_break() { console::screen.break_flag = true; }
}
