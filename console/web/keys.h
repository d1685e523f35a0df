// A web page's key events as PC keystrokes.
//
// Pure, and built on every platform so that it is tested everywhere: a key
// event is taken as what the browser's KeyboardEvent carries for it, and the
// codes come from the same PC key tables the other hosts use.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace console {

// One keydown as the browser reports it: `code` names the key's place on
// the keyboard after the US layout ("KeyQ", "ArrowLeft", "Numpad4"), `key`
// what it means in the layout in use: the character it types, in UTF-8
// ("q", "й", "Q"), or the name of a key that types none ("ArrowLeft",
// "Enter", "Cancel").
struct BrowserKey {
  std::string_view code;
  std::string_view key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // The AltGr key of many European layouts: what it types is a character.
  bool alt_graph = false;
  // Where the key lies: 0 the main keys, 1 and 2 the left and right copy of a
  // modifier, 3 the numeric keypad.
  std::uint8_t location = 0;
};

inline constexpr std::uint8_t keypad_location = 3;

// What a key event does on the PC: a keystroke for the keyboard queue, a
// Ctrl-Break, or nothing (a modifier alone, a key or combination the PC has
// no code for, one the browser keeps for itself).
struct KeyAction {
  KeyStroke key{};
  bool ctrl_break = false;
  friend constexpr bool operator==(const KeyAction&, const KeyAction&) = default;
};

KeyAction action_of_browser_key(const BrowserKey& event);

}  // namespace console
