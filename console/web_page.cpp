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
#include "console/image.h"
#include "console/pc_keys.h"
#include "console/web_keys.h"

// The page's side (console/web/library.js).
extern "C" {
// Draws rows `first_row` to `last_row` of `cells` (`columns` to a row, a
// character byte and an attribute byte each) with the cursor at (`cursor_x`,
// `cursor_y`), sets those rows' text from `text` (UTF-8, each row's bytes
// ended by a line feed) and rings the bell `bells` times. 0 when drawn.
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

// The output status of a frame the page could not draw.
inline constexpr std::uint16_t page_draw_failed = 5;

namespace {

constexpr int page_columns = 80;
constexpr int page_rows = 25;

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
    queued_ = 0;
    head_ = 0;
    // Nothing of the display is known to be shown yet: the first frame
    // draws every cell.
    drawn_ = false;
    return {page_columns, page_rows};
  }

  // A PC switched to colour text: blanks in light grey on black, the cursor
  // at the top left.
  bool read_display(std::span<Cell> cells, int& cursor_x, int& cursor_y) override {
    std::fill(cells.begin(), cells.end(), Cell{' ', 7});
    cursor_x = 0;
    cursor_y = 0;
    return true;
  }

  std::uint16_t present(const Screen& screen) override {
    const int rows = screen.screen_rows;
    const int columns = screen.screen_columns;
    std::size_t length = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        const std::string_view glyph = cp866_utf8[screen.cell(x, y).character].view();
        std::memcpy(frame_text.data() + length, glyph.data(), glyph.size());
        length += glyph.size();
      }
      frame_text[length++] = '\n';
    }
    drawn_ = true;
    const int failed = lab6_page_present(screen.cells.data(), columns, rows, 0, rows - 1, screen.cursor_x,
                                         screen.cursor_y, frame_text.data(), static_cast<int>(length), screen.bells);
    return failed != 0 ? page_draw_failed : 0;
  }

  bool wait_key(KeyStroke& key) override {
    for (;;) {
      if (queued_ > 0) {
        key = queue_[head_];
        head_ = (head_ + 1) % queue_.size();
        --queued_;
        return true;
      }
      if (screen.break_flag) return false;
      lab6_page_wait();
    }
  }

  // Key events reach the program only while it waits: they are queued, and
  // a Ctrl-Break sets the flag, as they come. There is nothing to look for.
  void poll_keys() override {}

  void discard_keys() override { queued_ = 0; }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    lab6_page_end(status, report.data(), static_cast<int>(report.size()));
    for (;;) lab6_page_wait_forever();
  }

  // A key event from the page; true when it is a PC key (the page then keeps
  // it from the browser).
  bool take_event(const KeyEvent& event) {
    const KeyAction action = action_of_key_event(event);
    if (action.ctrl_break) {
      screen.break_flag = true;
      return true;
    }
    if (!pc_keys::is_key(action.key)) return false;
    // A full queue drops the key, as the PC's keyboard buffer does.
    if (queued_ < queue_.size()) {
      queue_[(head_ + queued_) % queue_.size()] = action.key;
      ++queued_;
    }
    return true;
  }

 private:
  bool drawn_ = false;
  // Keys read and not yet taken.
  std::array<KeyStroke, 16> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
};

WebPage the_page;

}  // namespace

ConsoleHost& platform_host() { return the_page; }

void start_console() { start_console(the_page); }

// The report gives the failing statement's place as an offset into the
// module's code, which `llvm-symbolizer --obj=lab6.wasm` names.
std::uintptr_t image_start(const void* /*code*/) { return 0; }

}  // namespace console

extern "C" {

// Where the page writes a key event's code and key.
EMSCRIPTEN_KEEPALIVE char* lab6_event_code() { return console::event_code.data(); }
EMSCRIPTEN_KEEPALIVE char* lab6_event_key() { return console::event_key.data(); }

// A key event whose code and key the page has just written (`code_length`
// and `key_length` bytes); `modifiers` holds Shift (1), Ctrl (2), Alt (4) and
// AltGr (8). Returns 1 when the program takes the key.
EMSCRIPTEN_KEEPALIVE int lab6_key_event(int code_length, int key_length, int modifiers, int location) {
  const auto clamp = [](int length) {
    return static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(console::event_code.size())));
  };
  const console::KeyEvent event{
      std::string_view(console::event_code.data(), clamp(code_length)),
      std::string_view(console::event_key.data(), clamp(key_length)),
      (modifiers & 1) != 0,
      (modifiers & 2) != 0,
      (modifiers & 4) != 0,
      (modifiers & 8) != 0,
      static_cast<std::uint8_t>(location),
  };
  return console::the_page.take_event(event) ? 1 : 0;
}

// The page's Ctrl+Break button.
EMSCRIPTEN_KEEPALIVE void lab6_break() { console::screen.break_flag = true; }
}
