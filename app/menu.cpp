#include "app/menu.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "console/cp866.h"

namespace app {

namespace {

constexpr auto label_function = console::cp866_text<"ФУНКЦИЯ">();
constexpr auto label_procedure = console::cp866_text<"ПРОЦЕДУРА">();
constexpr auto label_exit = console::cp866_text<"ВЫХОД">();

constexpr std::array<MenuItem, 3> menu_items = {{
    {label_function, 3},
    {label_procedure, 13},
    {label_exit, 25},
}};

constexpr std::uint8_t key_enter = 13;
constexpr std::uint8_t key_left = 75;
constexpr std::uint8_t key_right = 77;

// A label as the menu holds it: at most nine characters.
struct Label {
  static constexpr std::size_t capacity = 9;
  std::array<char, capacity> bytes{};
  std::size_t length = 0;

  explicit Label(std::string_view text) : length(std::min(text.size(), capacity)) {
    std::copy_n(text.begin(), length, bytes.begin());
  }
  std::string_view view() const { return {bytes.data(), length}; }
};

}  // namespace

std::uint8_t run_menu() {
  using namespace console;

  const std::array<Label, 3> labels = {Label(menu_items[0].label), Label(menu_items[1].label),
                                       Label(menu_items[2].label)};
  auto draw = [&](std::uint8_t item, std::uint8_t colour) {
    set_text_colour(colour);
    go_to(menu_items[item - 1].column, 1);
    write_text(labels[item - 1].view());
    check_output();
  };

  // The bar is not cleared: cells between the labels keep what they showed.
  set_window(25, 24, 55, 24);
  draw(2, colour_plain);
  draw(3, colour_plain);
  draw(1, colour_highlight);
  std::uint8_t highlight = 1;

  // Both tests under each key look at the value the one before left, so one
  // key moves the highlight by one item at most; there is no wrap-around.
  std::uint8_t key = 0;
  while (key != key_enter) {
    key = read_key();
    if (key == key_left) {
      if (highlight == 2) {
        highlight = 1;
        draw(2, colour_plain);
        draw(1, colour_highlight);
      }
      if (highlight == 3) {
        highlight = 2;
        draw(3, colour_plain);
        draw(2, colour_highlight);
      }
    } else if (key == key_right) {
      if (highlight == 2) {
        highlight = 3;
        draw(2, colour_plain);
        draw(3, colour_highlight);
      }
      if (highlight == 1) {
        highlight = 2;
        draw(1, colour_plain);
        draw(2, colour_highlight);
      }
    }
  }
  return highlight;
}

}  // namespace app
