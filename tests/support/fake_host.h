// A console host for tests: keys come from a script, the display is the
// screen model itself, and ending the process throws `ProgramEnded`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"

namespace testing_support {

struct ProgramEnded {
  int status;
  std::string report;
};

// The script ran out of keys while the program waited for one.
struct OutOfKeys {};

class FakeHost : public console::ConsoleHost {
 public:
  // A step of the key script, everything typed ahead in order: a keystroke,
  // a Ctrl-Break, or a wake without either (the display was resized and
  // must be drawn again). Steps added while the program runs (from
  // `on_wait`, or between its calls) are typed then.
  struct Step {
    console::KeyStroke key;
    bool ctrl_break = false;
    bool woken = false;
  };

  explicit FakeHost(int columns = 80, int rows = 25) : size_{columns, rows} {}

  console::ScreenSize start() override { return size_; }

  // A display that reports its cells (all blanks in light grey on black)
  // and its cursor, as the Windows console does, where `display_cursor`
  // says; without it, one that reports nothing, as a terminal.
  bool read_display(std::span<console::Cell> cells, int& cursor_x, int& cursor_y) override {
    if (!display_cursor) return false;
    std::fill(cells.begin(), cells.end(), console::Cell{' ', 7});
    cursor_x = display_cursor->first;
    cursor_y = display_cursor->second;
    return true;
  }

  std::uint16_t present(const console::Screen&) override {
    ++presents;
    return present_failure;
  }

  bool wait_key(console::KeyStroke& key) override {
    ++waits;
    if (on_wait) on_wait();
    notice_break();
    if (!script.empty()) {
      const Step step = script.front();
      script.pop_front();
      if (step.woken) return false;
      key = step.key;
      return true;
    }
    if (console::screen.break_flag) return false;
    throw OutOfKeys{};
  }

  void poll_keys() override {
    ++polls;
    notice_break();
  }

  void discard_keys() override {
    ++discards;
    script.clear();
  }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    throw ProgramEnded{status, std::string(report)};
  }

  // Typing helpers.
  FakeHost& type(std::uint8_t character) {
    script.push_back({{character, 0}});
    return *this;
  }
  FakeHost& extended(std::uint8_t scan) {
    script.push_back({{0, scan}});
    return *this;
  }
  FakeHost& left() { return extended(75); }
  FakeHost& right() { return extended(77); }
  FakeHost& enter() { return type(13); }
  FakeHost& ctrl_break() {
    script.push_back({{}, true});
    return *this;
  }
  FakeHost& wake() {
    script.push_back({{}, false, true});
    return *this;
  }

  // The cursor the display reports at start, counted from 0.
  std::optional<std::pair<int, int>> display_cursor;
  std::deque<Step> script;
  // Runs at every wait, before the key is taken: lets a test look at or
  // mark the screen while the program waits.
  std::function<void()> on_wait;
  int presents = 0;
  int waits = 0;
  int polls = 0;
  int discards = 0;
  std::uint16_t present_failure = 0;

 private:
  // Everything in the script has been typed: a Ctrl-Break anywhere in it is
  // noticed at once, and the keys typed before it stay for the break check
  // to discard.
  void notice_break() {
    const auto at = std::find_if(script.begin(), script.end(), [](const Step& step) { return step.ctrl_break; });
    if (at == script.end()) return;
    script.erase(at);
    console::screen.break_flag = true;
  }

  console::ScreenSize size_;
};

// The characters of screen row `y` (1-based), columns `x1` to `x2`.
inline std::string row_text(int y, int x1 = 1, int x2 = -1) {
  if (x2 < 0) x2 = console::screen.screen_columns;
  std::string text;
  for (int x = x1; x <= x2; ++x) text += static_cast<char>(console::screen.cell(x - 1, y - 1).character);
  return text;
}

inline std::uint8_t attribute_at(int x, int y) { return console::screen.cell(x - 1, y - 1).attribute; }

// The cursor as a 1-based screen position.
inline std::pair<int, int> cursor() { return {console::screen.cursor_x + 1, console::screen.cursor_y + 1}; }

}  // namespace testing_support
