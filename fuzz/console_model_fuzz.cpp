// Random operation sequences on the console model: the cursor stays inside
// the window, no cell outside the window ever changes, nothing is read or
// written out of range (the sanitizers watch that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace console;

using Input = FuzzInput;

struct Ended {};

class FuzzHost final : public ConsoleHost {
 public:
  explicit FuzzHost(Input& input) : input_(input) {}
  // Mostly everyday sizes, which keep the checks cheap; 255 (the largest
  // the model holds) from the top byte values.
  ScreenSize start() override {
    const std::uint8_t columns = input_.byte();
    const std::uint8_t rows = input_.byte();
    return {columns >= 250 ? 255 : 1 + columns % 132, rows >= 250 ? 255 : 1 + rows % 60};
  }
  std::uint16_t present(const Screen& /*screen*/) override { return input_.byte() == 0xEE ? 5 : 0; }
  bool wait_key(KeyStroke& key) override {
    if (input_.empty()) throw Ended{};
    if (input_.byte() == 0xBB) {
      screen.break_flag = true;
      return false;
    }
    key = {input_.byte(), input_.byte()};
    return true;
  }
  // A Ctrl-Break typed ahead is taken at an output statement's check; any
  // other byte stays for the next wait.
  void poll_keys() override {
    if (!input_.empty() && input_.peek() == 0xBB) {
      input_.byte();
      screen.break_flag = true;
    }
  }
  void discard_keys() override {}
  [[noreturn]] void end_process(int status, std::string_view report) override {
    // A failure must never look like success: no report ends with 0, and
    // every status but 0 and 255 comes with its report. A break pending at a
    // failed check ends with 255 after the report.
    if (status == 0 && !report.empty()) std::abort();
    if (status != 0 && status != 255 && report.empty()) std::abort();
    throw Ended{};
  }

 private:
  Input& input_;
};

// `window_changed`: the operation set a new window, which may change no cell at all.
void check_invariants(const std::unique_ptr<Cell[]>& before, bool window_changed) {
  if (screen.window_left > screen.window_right || screen.window_right >= screen.screen_columns) std::abort();
  if (screen.window_top > screen.window_bottom || screen.window_bottom >= screen.screen_rows) std::abort();
  if (screen.cursor_x < screen.window_left || screen.cursor_x > screen.window_right) std::abort();
  if (screen.cursor_y < screen.window_top || screen.cursor_y > screen.window_bottom) std::abort();
  // Compared a run of cells at a time: the rows above and below the window
  // whole, the rows beside it on either side.
  auto same = [&](int x1, int x2, int y) {
    if (x1 > x2) return true;
    const std::size_t i = screen.index(x1, y);
    return std::memcmp(&screen.cells[i], &before[i], sizeof(Cell) * static_cast<std::size_t>(x2 - x1 + 1)) == 0;
  };
  const int last_column = screen.screen_columns - 1;
  for (int y = 0; y < screen.screen_rows; ++y) {
    const bool beside = !window_changed && y >= screen.window_top && y <= screen.window_bottom;
    const bool unchanged = beside ? same(0, screen.window_left - 1, y) && same(screen.window_right + 1, last_column, y)
                                  : same(0, last_column, y);
    if (!unchanged) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size};
  FuzzHost host(input);
  static auto before = std::make_unique<Cell[]>(std::size_t{max_screen_side} * max_screen_side);
  try {
    start_console(host);
    while (!input.empty()) {
      std::memcpy(before.get(), screen.cells.data(), sizeof(Cell) * screen.screen_columns * screen.screen_rows);
      const std::uint8_t op = input.byte();
      bool window_changed = false;
      switch (op % 14) {
        case 0: {
          const std::uint8_t x1 = input.byte();
          const std::uint8_t y1 = input.byte();
          const std::uint8_t x2 = input.byte();
          const std::uint8_t y2 = input.byte();
          set_window(x1, y1, x2, y2);
          window_changed = true;
          break;
        }
        case 1: {
          const std::uint8_t x = input.byte();
          go_to(x, input.byte());
          break;
        }
        case 2:
          clear_window();
          break;
        case 3:
          clear_to_line_end();
          break;
        case 4:
          set_text_colour(input.byte());
          break;
        case 5: {
          char text[255];
          const std::size_t length = input.byte();
          for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(input.byte());
          write_text({text, length}, static_cast<std::int16_t>(input.byte() << 8 | input.byte()));
          break;
        }
        case 6: {
          const std::uint8_t c = input.byte();
          write_char(c, static_cast<std::int8_t>(input.byte()));
          break;
        }
        case 7: {
          std::int32_t value = 0;
          for (int i = 0; i < 4; ++i)
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8 | input.byte());
          write_integer(value, static_cast<std::int8_t>(input.byte()));
          break;
        }
        case 8: {
          Real value;
          for (auto& b : value.bytes) b = input.byte();
          const auto width = static_cast<std::int8_t>(input.byte());
          write_fixed(value, width, static_cast<std::int8_t>(input.byte()));
          break;
        }
        case 9:
          end_line();
          break;
        case 10:
          check_output();
          break;
        case 11:
          read_key();
          break;
        case 12:
          show_char(input.byte());
          break;
        case 13:
          screen.break_flag = input.byte() == 0;
          break;
      }
      check_invariants(before, window_changed);
    }
    end_program(0);
  } catch (const Ended&) {
  }
  return 0;
}
