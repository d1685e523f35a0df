// Key records to PC keystrokes.
//
// Keys that type no character (arrows, function keys, Enter, the keypad's
// operators) are known by their virtual-key code. A typewriter key alone or
// with Shift gives the character the console reports for it, so the layout,
// Caps Lock and the Russian letters come out as typed. With Ctrl or Alt the
// PC code belongs to the key, not to its character: the key is found by its
// scan code, so Alt with a Russian letter gives the code of Alt with the key
// it lies on, as the terminal decoder does. The PC looks at Alt first, then
// Ctrl, then Shift.
#include "console/windows/keys.h"

#include <optional>

#include "console/cp866.h"
#include "console/shared/pc_keys.h"

namespace console {

namespace {

using namespace pc_keys;  // NOLINT(google-build-using-namespace): the key tables, named as the PC names them

const KeyCodes* key_of_virtual_key(std::uint16_t code, bool enhanced) {
  if (code >= virtual_key::f1 && code <= virtual_key::f12) {
    constexpr const KeyCodes* function_keys[] = {&f1, &f2, &f3, &f4, &f5, &f6, &f7, &f8, &f9, &f10, &f11, &f12};
    return function_keys[code - virtual_key::f1];
  }
  switch (code) {
    case virtual_key::back:
      return &backspace;
    case virtual_key::tab:
      return &tab;
    case virtual_key::enter:
      // The keypad's Enter is the enhanced one.
      return enhanced ? &keypad_enter : &enter;
    case virtual_key::escape:
      return &esc;
    case virtual_key::page_up:
      return &page_up;
    case virtual_key::page_down:
      return &page_down;
    case virtual_key::end:
      return &end;
    case virtual_key::home:
      return &home;
    case virtual_key::left:
      return &left;
    case virtual_key::up:
      return &up;
    case virtual_key::right:
      return &right;
    case virtual_key::down:
      return &down;
    case virtual_key::insert:
      return &insert;
    case virtual_key::del:
      return &del;
    case virtual_key::clear:
      // Keypad 5 with Num Lock off.
      return &keypad_5;
    case virtual_key::multiply:
      return &keypad_star;
    case virtual_key::add:
      return &keypad_plus;
    case virtual_key::subtract:
      return &keypad_minus;
    case virtual_key::divide:
      return &keypad_slash;
    default:
      return nullptr;
  }
}

// The character as typed, in code page 866.
KeyStroke typed(char16_t character) {
  if (character == 0) return no_key;
  const std::optional<std::uint8_t> byte = unicode_to_cp866(character);
  return byte ? plain(*byte) : no_key;
}

}  // namespace

KeyStroke key_of_record(const KeyRecord& record) {
  const std::uint32_t state = record.control_state;
  if (!record.key_down) {
    // Alt let go after keypad digits: the console hands over the character
    // they composed with the Alt key's release.
    return record.virtual_key == virtual_key::alt ? typed(record.character) : no_key;
  }
  const bool alt = (state & (control_state::left_alt | control_state::right_alt)) != 0;
  const bool ctrl = (state & (control_state::left_ctrl | control_state::right_ctrl)) != 0;
  const bool shift = (state & control_state::shift) != 0;
  // AltGr reaches the console as Ctrl with Alt; what it types is a character.
  if (alt && ctrl && record.character >= 0x20 && record.character != 0x7F) return typed(record.character);

  const unsigned modifiers = (shift ? shift_bit : 0) | (alt ? alt_bit : 0) | (ctrl ? ctrl_bit : 0);
  if (const KeyCodes* key = key_of_virtual_key(record.virtual_key, (state & control_state::enhanced) != 0))
    return pick(*key, modifiers);
  if (record.virtual_key >= virtual_key::numpad_0 && record.virtual_key <= virtual_key::decimal) {
    // Keypad digits with Num Lock on. With Alt they compose a character,
    // which comes when Alt is let go.
    return alt || ctrl ? no_key : typed(record.character);
  }
  if (alt || ctrl) {
    const TypewriterKey* key = record.scan < typewriter_key_at.size() ? typewriter_key_at[record.scan] : nullptr;
    if (key == nullptr) return no_key;
    return alt ? key->alt : key->ctrl;
  }
  return typed(record.character);
}

}  // namespace console
