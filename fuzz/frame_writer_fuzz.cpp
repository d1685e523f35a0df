// Random screens drawn by the frame writer and replayed into libvterm: the
// console model runs random operations on a terminal of a random size, which
// is resized, stopped and continued, and has frames cut short now and then,
// each framed as the terminal host frames it. After every frame that got through, each cell
// of the terminal shows what it must:
//   - a cell the program has written, as the model holds it (its glyph, its
//     colours, its blink);
//   - any other cell, what the terminal showed before the program started,
//     moved only within its column by a scroll the terminal repeated, or a
//     blank in the terminal's own colours;
// the cursor stands on the model's, and the bells rung since the last frame
// have rung. Anything else stops the fuzzer with the frame and the cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/terminal/frame.h"
#include "console/terminal/terminal.h"
#include "fuzz/fuzz_input.h"
#include "tests/e2e/harness/emulator.h"

namespace {

using namespace console;

using Input = FuzzInput;

struct Ended {};

// What the terminal showed before the program: in each cell a letter of
// Latin Extended-A that tells the cell's column (no glyph of code page 866
// is among them), in the terminal's own colours.
std::string shown_before(int column) {
  const auto code = static_cast<char32_t>(0x100 + (column - 1) % 128);
  return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

e2e::Cell plain(std::string text) {
  e2e::Cell cell;
  cell.text = std::move(text);
  return cell;
}

// A terminal size: mostly everyday ones, which keep each frame's check
// cheap; the largest the model holds and a larger one from the top values.
ScreenSize size_from(Input& input) {
  const std::uint8_t columns = input.byte();
  const std::uint8_t rows = input.byte();
  return {columns == 255   ? 300
          : columns >= 250 ? 255
                           : 1 + columns % 100,
          rows == 255   ? 300
          : rows >= 250 ? 255
                        : 1 + rows % 40};
}

// The terminal host's framing over the frame writer, with the emulator as
// its terminal: the start's modes, the modes again after a repaint, the
// clear after a resize, the reset after a frame cut short, each as the host
// sends them before the frame.
class FrameFuzzHost final : public ConsoleHost {
 public:
  explicit FrameFuzzHost(Input& input) : input_(input), size_(size_from(input)), terminal_(size_.columns, size_.rows) {
    // The terminal's text, and its cursor somewhere in it.
    std::string before;
    for (int row = 1; row <= size_.rows; ++row) {
      before += "\x1b[" + std::to_string(row) + "H";
      for (int column = 1; column <= size_.columns; ++column) before += shown_before(column);
    }
    before += "\x1b[" + std::to_string(1 + input.byte() % size_.rows) + ";" +
              std::to_string(1 + input.byte() % size_.columns) + "H";
    terminal_.feed(before);
  }

  ScreenSize start() override {
    frames_.reset(size_.columns, size_.rows);
    return size_;
  }

  std::uint16_t present(const Screen& screen) override {
    std::string bytes;
    if (cut_.pending()) {
      // Nobody knows what the cut frame left: this one draws everything,
      // after the rest of a character it cut.
      char mend[CutMend::max_bytes];
      bytes.append(mend, cut_.take(mend));
      frames_.forget();
    }
    if (!started_) {
      started_ = true;
      frames_.forget();
      bytes += terminal_start_modes;
    } else if (repaint_) {
      frames_.forget();
      bytes += terminal_enter_modes;
    }
    repaint_ = false;
    // After a stop or a resize nobody knows where the terminal has put the
    // text it showed: it is cleared, and everything drawn again.
    bool cleared = continued_;
    continued_ = false;
    if (resized_) {
      resized_ = false;
      terminal_.resize(size_.columns, size_.rows);
      frames_.set_visible_size(size_.columns, size_.rows);
      cleared = true;
    }
    if (cleared) {
      frames_.forget();
      bytes += terminal_clear_screen;
    }
    bytes.append(frame_buffer.data(), frames_.render(screen, frame_buffer));
    const int bells_before = terminal_.bell_count();
    if (input_.byte() == 0xC7 && !bytes.empty()) {
      // The terminal stopped reading part way, anywhere, and the write was
      // given up as the program was stopped and continued meanwhile: the
      // next frame starts over.
      const std::size_t taken = (std::size_t{input_.byte()} << 8 | input_.byte()) % bytes.size();
      cut_.note(bytes, taken);
      // What the terminal took reaches libvterm with what comes next, in
      // one piece: libvterm loses a character split between two of its
      // inputs when the second goes on with a control byte.
      held_ = cut_frame_ = bytes.substr(0, taken);
      repaint_ = true;
      continued_ = true;
      return 0;
    }
    const std::string held = std::exchange(held_, {});
    terminal_.feed(held + bytes);
    // The bells of a frame cut short ring now, as far as it got.
    check(screen, bytes, terminal_.bell_count() - bells_before - static_cast<int>(std::ranges::count(held, '\a')));
    return 0;
  }

  // Keys come from the input, and with them what happens to the terminal
  // meanwhile: a resize, a stop and continue, or a stop the kernel
  // discarded (the terminal taken again without a clear).
  bool wait_key(KeyStroke& key) override {
    if (input_.empty()) throw Ended{};
    switch (input_.byte() % 8) {
      case 0:
        size_ = size_from(input_);
        resized_ = true;
        return false;
      case 1:
        repaint_ = true;
        return false;
      case 2:
        repaint_ = true;
        continued_ = true;
        return false;
      default:
        key = {'x', 0};
        return true;
    }
  }
  void poll_keys() override {}
  void discard_keys() override {}
  [[noreturn]] void end_process(int /*status*/, std::string_view /*report*/) override { throw Ended{}; }

 private:
  void check(const Screen& screen, std::string_view bytes, int bells_rung) {
    const int drawn_columns = std::min<int>(screen.screen_columns, size_.columns);
    const int drawn_rows = std::min<int>(screen.screen_rows, size_.rows);
    for (int y = 0; y < size_.rows; ++y) {
      for (int x = 0; x < size_.columns; ++x) {
        const e2e::Cell shown = terminal_.cell(x + 1, y + 1);
        if (x < drawn_columns && y < drawn_rows && screen.written[screen.index(x, y)]) {
          if (!e2e::looks_same(shown, look_of(screen.cell(x, y)), e2e::BlankLook::colours))
            fail(bytes, x, y, "the program's cell", shown);
          continue;
        }
        if (!e2e::looks_same(shown, before_[static_cast<std::size_t>(x % 128)], e2e::BlankLook::colours) &&
            !e2e::looks_same(shown, blank_, e2e::BlankLook::colours))
          fail(bytes, x, y, "a cell the program never wrote", shown);
      }
    }
    if (screen.cursor_x < drawn_columns && screen.cursor_y < drawn_rows &&
        !(terminal_.cursor() == e2e::Position{screen.cursor_x + 1, screen.cursor_y + 1}))
      fail(bytes, screen.cursor_x, screen.cursor_y, "the cursor", {});
    if (bells_rung != std::min<int>(screen.bells, 8)) fail(bytes, 0, 0, "the bells", {});
  }

  // How a cell of the model looks on the terminal, worked out once for each.
  const e2e::Cell& look_of(Cell cell) {
    const std::size_t i = std::size_t{cell.character} << 8 | cell.attribute;
    if (!looks_[i]) looks_[i] = e2e::model_look(cell);
    return *looks_[i];
  }

  [[noreturn]] void fail(std::string_view bytes, int x, int y, const char* what, const e2e::Cell& shown) {
    std::ostringstream cell;
    cell << shown;
    std::fprintf(stderr, "%s at column %d, row %d on a %dx%d terminal, showing %s\n%s\nthe frame:", what, x + 1, y + 1,
                 size_.columns, size_.rows, cell.str().c_str(), terminal_.dump().c_str());
    for (const char c : bytes) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c & 0xFF);
    std::fprintf(stderr, "\nthe last frame cut short, as far as it got:");
    for (const char c : cut_frame_) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c & 0xFF);
    std::fprintf(stderr, "\n");
    std::abort();
  }

  Input& input_;
  ScreenSize size_;
  e2e::Emulator terminal_;
  FrameWriter frames_;
  bool started_ = false;
  bool repaint_ = false;
  bool resized_ = false;
  bool continued_ = false;
  CutMend cut_;
  // The last frame cut short, as far as the terminal took it, and that
  // part while it waits to be fed with the next frame.
  std::string cut_frame_;
  std::string held_;
  // Shared by every input, as the frame buffer is.
  static inline std::vector<std::optional<e2e::Cell>> looks_ = std::vector<std::optional<e2e::Cell>>(65536);
  static inline const e2e::Cell blank_ = plain(" ");
  static inline const std::vector<e2e::Cell> before_ = [] {
    std::vector<e2e::Cell> cells;
    for (int column = 1; column <= 128; ++column) cells.push_back(plain(shown_before(column)));
    return cells;
  }();
  static inline std::vector<char> frame_buffer = std::vector<char>(max_frame_bytes);
};

// A position or a window's edge: mostly inside the screen, now and then
// just outside it.
std::uint8_t coordinate(Input& input, int side) { return static_cast<std::uint8_t>(input.byte() % (side + 2)); }

void run(Input& input) {
  FrameFuzzHost host(input);
  start_console(host);
  const int columns = screen.screen_columns;
  const int rows = screen.screen_rows;
  while (!input.empty()) {
    switch (input.byte() % 12) {
      case 0: {
        // Whole rows now and then, which the terminal can scroll itself.
        const bool full_width = input.byte() % 2 == 0;
        const std::uint8_t x1 = full_width ? 1 : coordinate(input, columns);
        const std::uint8_t y1 = coordinate(input, rows);
        const std::uint8_t x2 = full_width ? static_cast<std::uint8_t>(columns) : coordinate(input, columns);
        const std::uint8_t y2 = coordinate(input, rows);
        set_window(x1, y1, x2, y2);
        break;
      }
      case 1:
        go_to(coordinate(input, columns), coordinate(input, rows));
        break;
      case 2:
        write_char(input.byte());
        break;
      case 3:
        for (int n = input.byte() % 40; n > 0; --n) write_char(input.byte());
        break;
      case 4:
        end_line();
        break;
      case 5:
        clear_window();
        break;
      case 6:
        clear_to_line_end();
        break;
      case 7:
        set_text_colour(input.byte());
        break;
      case 8:
        check_output();
        break;
      default:
        // A frame, as before every wait for a key.
        read_key();
        break;
    }
  }
  end_program(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size};
  try {
    run(input);
  } catch (const Ended&) {
  }
  return 0;
}
