// The menu bar on row 24: three items, a yellow highlight moved with the
// Left and Right arrows, Enter to choose.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

struct MenuItem {
  std::string_view label;
  // The label's first column inside the menu window.
  std::uint8_t column;
};

inline constexpr std::uint8_t colour_plain = 15;      // white
inline constexpr std::uint8_t colour_highlight = 14;  // yellow

// Shows the bar with the first item highlighted and returns the number (1 to
// 3) of the item highlighted when Enter is pressed. The menu window stays the
// active window, and the colour yellow.
std::uint8_t run_menu();

}  // namespace app
