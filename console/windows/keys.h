// The Windows console's key records as PC keystrokes.
//
// Pure, and built on every platform so that it is tested everywhere: a key
// record is taken as the four numbers the console reports for it, and the
// codes come from the same PC key tables the terminal decoder uses.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace console {

// One key record of the console's input: a key pressed (or let go), its
// virtual-key code, its scan code, the character it types (UTF-16, 0 for
// none) and the state of the modifier and lock keys.
struct KeyRecord {
  bool key_down = true;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan = 0;
  char16_t character = 0;
  std::uint32_t control_state = 0;
};

// The bits of `KeyRecord::control_state`, as the console sets them.
namespace control_state {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced = 0x0100;
}  // namespace control_state

// The virtual-key codes of the keys that type no character of their own.
namespace virtual_key {
inline constexpr std::uint16_t back = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t clear = 0x0C;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t alt = 0x12;
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t page_up = 0x21;
inline constexpr std::uint16_t page_down = 0x22;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t numpad_0 = 0x60;
inline constexpr std::uint16_t numpad_9 = 0x69;
inline constexpr std::uint16_t multiply = 0x6A;
inline constexpr std::uint16_t add = 0x6B;
inline constexpr std::uint16_t subtract = 0x6D;
inline constexpr std::uint16_t decimal = 0x6E;
inline constexpr std::uint16_t divide = 0x6F;
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t f12 = 0x7B;
}  // namespace virtual_key

// The PC keystroke a key record stands for; {0, 0} when the PC has no code
// for it (a modifier key alone, a key let go, a combination the PC ignores).
KeyStroke key_of_record(const KeyRecord& record);

}  // namespace console
