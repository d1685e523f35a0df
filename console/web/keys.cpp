// Key events to PC keystrokes.
//
// Keys that type no character (arrows, function keys, Enter, Esc) are known
// by the name the browser gives them, so a keypad key with Num Lock off is
// the arrow it stands for, as on the PC; the keypad's Enter and operators are
// known by their place. A key alone or with Shift gives the character it
// types, so the layout, Caps Lock and the Russian letters come out as typed.
// With Ctrl or Alt the PC code belongs to the key, not to its character: the
// key is found by its place, so Alt with a Russian letter gives the code of
// Alt with the key it lies on. The PC looks at Alt first, then Ctrl, then
// Shift. AltGr types characters; the Meta (Windows, Command) key belongs to
// the system and the browser.
#include "console/web/keys.h"

#include <optional>
#include <span>

#include "console/cp866.h"
#include "console/shared/pc_keys.h"
#include "console/utf8.h"

namespace console {

namespace {

using namespace pc_keys;  // NOLINT(google-build-using-namespace): the key tables, named as the PC names them

struct NamedKey {
  std::string_view name;
  const KeyCodes* codes;
};

constexpr NamedKey named_keys[] = {
    {"ArrowUp", &up},
    {"ArrowDown", &down},
    {"ArrowLeft", &left},
    {"ArrowRight", &right},
    {"Home", &home},
    {"End", &end},
    {"PageUp", &page_up},
    {"PageDown", &page_down},
    {"Insert", &insert},
    {"Delete", &del},
    {"Clear", &keypad_5},
    {"Tab", &tab},
    {"Backspace", &backspace},
    {"Escape", &esc},
    {"F1", &f1},
    {"F2", &f2},
    {"F3", &f3},
    {"F4", &f4},
    {"F5", &f5},
    {"F6", &f6},
    {"F7", &f7},
    {"F8", &f8},
    {"F9", &f9},
    {"F10", &f10},
    {"F11", &f11},
    {"F12", &f12},
};

// The keypad's operators, by place: with Ctrl and Alt they have codes of
// their own, unlike the same characters on the main keys.
constexpr NamedKey keypad_operators[] = {
    {"NumpadMultiply", &keypad_star},
    {"NumpadSubtract", &keypad_minus},
    {"NumpadAdd", &keypad_plus},
    {"NumpadDivide", &keypad_slash},
};

// The main keys' places, named after the character each types alone on the
// US layout.
struct KeyPlace {
  std::string_view code;
  char us_character;
};

constexpr KeyPlace key_places[] = {
    {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
    {"Comma", ','},     {"Period", '.'}, {"Slash", '/'},       {"Space", ' '},
};

const KeyCodes* find(std::span<const NamedKey> keys, std::string_view name) {
  for (const NamedKey& key : keys)
    if (key.name == name) return key.codes;
  return nullptr;
}

// The typewriter key at the place `code` names.
const TypewriterKey* key_at_place(std::string_view code) {
  char us_character = 0;
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    us_character = static_cast<char>(code[3] - 'A' + 'a');
  } else if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    us_character = code[5];
  } else {
    for (const KeyPlace& place : key_places)
      if (place.code == code) us_character = place.us_character;
  }
  return us_character != 0 ? typewriter_key_of[static_cast<unsigned char>(us_character)] : nullptr;
}

// The key that types `c` alone or with Shift, on the US or the Russian layout.
const TypewriterKey* key_typing(char32_t c) {
  if (c < 0x80) return typewriter_key_of[c];
  const char32_t small = small_letter(c);
  for (const RussianLetter& letter : russian_letters)
    if (letter.small == small) return typewriter_key_of[static_cast<unsigned char>(letter.latin_key)];
  return nullptr;
}

// A character as typed, in code page 866; control characters are not typed
// as characters (the keys that give them are named).
KeyAction typed(char32_t character) {
  if (character < 0x20 || character == 0x7F) return {};
  const std::optional<std::uint8_t> byte = unicode_to_cp866(character);
  return byte ? KeyAction{plain(*byte)} : KeyAction{};
}

}  // namespace

KeyAction action_of_browser_key(const BrowserKey& event) {
  // Ctrl+Pause is the PC's Ctrl+Break; browsers name it Cancel.
  if (event.key == "Cancel" || (event.ctrl && event.code == "Pause")) return {no_key, true};
  if (event.key == "Meta" || event.key == "OS") return {};
  const std::optional<char32_t> character = single_code_point(event.key);
  // AltGr types what the layout puts there; Windows reports it as Ctrl with
  // Alt as well.
  if (event.alt_graph && character) return typed(*character);

  const unsigned modifiers = (event.shift ? shift_bit : 0) | (event.alt ? alt_bit : 0) | (event.ctrl ? ctrl_bit : 0);
  if (event.key == "Enter")
    return {pick(event.location == keypad_location || event.code == "NumpadEnter" ? keypad_enter : enter, modifiers)};
  if (const KeyCodes* key = find(named_keys, event.key)) return {pick(*key, modifiers)};
  if (const KeyCodes* key = find(keypad_operators, event.code)) return {pick(*key, modifiers)};
  if (event.location == keypad_location) {
    // Keypad digits with Num Lock on. With Alt the PC composes a character
    // from them, which a page cannot follow; with Ctrl it gives nothing.
    if (event.alt || event.ctrl || !character) return {};
    return typed(*character);
  }
  if (event.alt || event.ctrl) {
    const TypewriterKey* key = key_at_place(event.code);
    // A keyboard that reports no place (an on-screen one) still says what it
    // typed.
    if (key == nullptr && character) key = key_typing(*character);
    if (key == nullptr) return {};
    return {event.alt ? key->alt : key->ctrl};
  }
  if (!character) return {};
  return typed(*character);
}

}  // namespace console
