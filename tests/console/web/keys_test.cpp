// Browser key events to PC keystrokes: one event per case, with the code,
// key, modifiers and location a KeyboardEvent carries for it.
//
// Keys are written as in the PC key table: a number N is an extended key
// (0 and then N), cN is the plain character N, "break" is Ctrl-Break and
// "-" is nothing at all.
#include "console/web/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::BrowserKey;
using console::KeyAction;

// Turns an action into the notation of the table's last column, so a mismatch prints as readable
// text. The order of the tests matters: a break is looked for first, then a keystroke with both
// fields set, then each field alone, and what is left is "-". Zero in a field counts as absent, so
// character 13 with scan 0 gives "c13", and character 0 with scan 77 gives "77".
std::string describe(KeyAction action) {
  // A break must come with an empty keystroke. If one is attached, the text becomes "break+key",
  // which no row expects, so the row fails instead of passing as a plain break.
  if (action.ctrl_break) return action.key == console::KeyStroke{} ? "break" : "break+key";  // never valid
  const console::KeyStroke key = action.key;
  // Must come before the two single-field tests below. Otherwise character 13 with scan 28 would
  // read as "c13" and the extra scan would go unnoticed.
  if (key.character != 0 && key.scan != 0)
    return "c" + std::to_string(key.character) + "+scan" + std::to_string(key.scan);  // never valid
  if (key.character != 0) return "c" + std::to_string(key.character);
  if (key.scan != 0) return std::to_string(key.scan);
  // Both fields are zero here, so a plain character 0 would also read as "-"; this notation can't
  // tell the two apart.
  return "-";
}

// Modifier sets.
struct Mods {
  // The constants below fill these flags by position, so reordering them would silently change
  // what the constants mean. Flags left out of an initializer stay false.
  bool shift = false, ctrl = false, alt = false, alt_graph = false;
};
constexpr Mods none{};
constexpr Mods shift{true};
constexpr Mods ctrl{false, true};
constexpr Mods alt{false, false, true};
// Used where Ctrl and Alt compete. The rows expect Alt's code: 152 for Up and 32 for D.
constexpr Mods ctrl_alt{false, true, true};
// Shows that Shift makes no difference to a letter under Ctrl: C gives c3 with this set and with
// ctrl alone.
constexpr Mods ctrl_shift{true, true};
constexpr Mods alt_shift{true, false, true};
// AltGr on Linux, and on Windows (where it also sets Ctrl and Alt).
constexpr Mods alt_gr{false, false, false, true};
// Ctrl and Alt are set here too, yet the row using this set expects the same c64 as the Linux one.
// AltGr therefore has to outrank both: Alt on the same KeyQ gives 16 in the row for Alt+й.
constexpr Mods windows_alt_gr{false, true, true, true};

// Taken from the header under test, so the rows and the conversion agree on the value. Rows for
// other keys give 0, or 1 and 2 for the left and right modifier keys.
constexpr std::uint8_t keypad = console::keypad_location;

// One event and its expected result. The rows are filled by position, so a new field belongs at
// the end or every row needs changing.
struct Case {
  const char* what;
  // The key's place on the keyboard, whatever the layout. It is empty in rows where the browser
  // reports no place, and the result must then come from the key text alone.
  const char* code;
  // What the key produces under the current layout: a key name such as "ArrowLeft", or the typed
  // character as UTF-8, which some rows malform on purpose.
  const char* key;
  Mods mods;
  std::uint8_t location;
  // The result in the notation that describe() writes; the two must be changed together.
  const char* expected;
};

// Characters outside ASCII are expected as their code page 866 numbers, so й is c169 and Ё is
// c240. Ctrl with a letter gives its position in the alphabet, so C is c3. With Ctrl or Alt, a
// Russian letter counts as the Latin key it lies on: Ctrl+с is also c3, and Alt+й gives 16.
// Similar rows differ in one input to pin down what decides the result, such as keypad 5 with and
// without Num Lock.
constexpr Case cases[] = {
    // The menu's keys.
    {"Right", "ArrowRight", "ArrowRight", none, 0, "77"},
    {"Left", "ArrowLeft", "ArrowLeft", none, 0, "75"},
    {"keypad 4 with Num Lock off is Left", "Numpad4", "ArrowLeft", none, keypad, "75"},
    {"Enter", "Enter", "Enter", none, 0, "c13"},
    {"keypad Enter", "NumpadEnter", "Enter", none, keypad, "c13"},
    {"K typed", "KeyK", "K", shift, 0, "c75"},
    {"M typed with Caps Lock", "KeyM", "M", none, 0, "c77"},
    // Modifiers on keys with no character.
    {"Ctrl+Right", "ArrowRight", "ArrowRight", ctrl, 0, "116"},
    {"Alt+Left", "ArrowLeft", "ArrowLeft", alt, 0, "155"},
    {"Shift+Right", "ArrowRight", "ArrowRight", shift, 0, "77"},
    {"Alt+Ctrl+Up: Alt first", "ArrowUp", "ArrowUp", ctrl_alt, 0, "152"},
    {"Ctrl+Enter", "Enter", "Enter", ctrl, 0, "c10"},
    {"Alt+Enter", "Enter", "Enter", alt, 0, "28"},
    {"Alt+keypad Enter", "NumpadEnter", "Enter", alt, keypad, "166"},
    {"F1", "F1", "F1", none, 0, "59"},
    {"Shift+F1", "F1", "F1", shift, 0, "84"},
    {"Ctrl+F12", "F12", "F12", ctrl, 0, "138"},
    {"Alt+F10", "F10", "F10", alt, 0, "113"},
    {"Tab", "Tab", "Tab", none, 0, "c9"},
    {"Shift+Tab", "Tab", "Tab", shift, 0, "15"},
    {"Backspace", "Backspace", "Backspace", none, 0, "c8"},
    {"Ctrl+Backspace", "Backspace", "Backspace", ctrl, 0, "c127"},
    {"Esc", "Escape", "Escape", none, 0, "c27"},
    {"Delete", "Delete", "Delete", none, 0, "83"},
    {"Ctrl+Home", "Home", "Home", ctrl, 0, "119"},
    {"Page Down", "PageDown", "PageDown", none, 0, "81"},
    {"Insert", "Insert", "Insert", none, 0, "82"},
    {"keypad 5 with Num Lock off", "Numpad5", "Clear", none, keypad, "76"},
    {"Shift+keypad 5 with Num Lock off", "Numpad5", "Clear", shift, keypad, "c53"},
    // The keypad.
    {"keypad 5 with Num Lock on", "Numpad5", "5", none, keypad, "c53"},
    {"keypad decimal", "NumpadDecimal", ".", none, keypad, "c46"},
    {"keypad *", "NumpadMultiply", "*", none, keypad, "c42"},
    {"Ctrl+keypad *", "NumpadMultiply", "*", ctrl, keypad, "150"},
    {"Alt+keypad -", "NumpadSubtract", "-", alt, keypad, "74"},
    {"Ctrl+keypad +", "NumpadAdd", "+", ctrl, keypad, "144"},
    {"keypad /", "NumpadDivide", "/", none, keypad, "c47"},
    {"Alt+keypad 5 (composing)", "Numpad5", "5", alt, keypad, "-"},
    {"Ctrl+keypad 5", "Numpad5", "5", ctrl, keypad, "-"},
    // Typewriter keys: the character, or with Ctrl and Alt the key's code.
    {"a", "KeyA", "a", none, 0, "c97"},
    {"space", "Space", " ", none, 0, "c32"},
    {"Ctrl+space", "Space", " ", ctrl, 0, "c32"},
    {"Ctrl+C is the key code 3", "KeyC", "c", ctrl, 0, "c3"},
    {"Ctrl+Shift+C", "KeyC", "C", ctrl_shift, 0, "c3"},
    {"Ctrl+2", "Digit2", "2", ctrl, 0, "3"},
    {"Ctrl+6", "Digit6", "^", ctrl_shift, 0, "c30"},
    {"Ctrl+1: no PC code", "Digit1", "1", ctrl, 0, "-"},
    {"Ctrl+[", "BracketLeft", "[", ctrl, 0, "c27"},
    {"Ctrl+\\", "Backslash", "\\", ctrl, 0, "c28"},
    {"Alt+X", "KeyX", "x", alt, 0, "45"},
    {"Alt+Shift+X", "KeyX", "X", alt_shift, 0, "45"},
    {"Alt+1", "Digit1", "1", alt, 0, "120"},
    {"Alt+=", "Equal", "=", alt, 0, "131"},
    {"Ctrl+Alt+letter: Alt first", "KeyD", "d", ctrl_alt, 0, "32"},
    {"Ctrl with a key of no known place", "IntlBackslash", "\\", ctrl, 0, "c28"},
    {"Ctrl on a keyboard that reports no place", "", "a", ctrl, 0, "c1"},
    {"! typed", "Digit1", "!", shift, 0, "c33"},
    // The Russian layout.
    {"й", "KeyQ", "й", none, 0, "c169"},
    {"Я", "KeyZ", "Я", shift, 0, "c159"},
    {"ё", "Backquote", "ё", none, 0, "c241"},
    {"Ё", "Backquote", "Ё", shift, 0, "c240"},
    {"Alt+й: Alt with the key it lies on", "KeyQ", "й", alt, 0, "16"},
    {"Ctrl+с: Ctrl with the key it lies on", "KeyC", "с", ctrl, 0, "c3"},
    {"Alt+Ж on a keyboard that reports no place", "", "Ж", alt, 0, "39"},
    {"Ctrl+ф on a keyboard that reports no place", "", "ф", ctrl, 0, "c1"},
    // AltGr types a character.
    {"AltGr+Q on a German keyboard (Linux)", "KeyQ", "@", alt_gr, 0, "c64"},
    {"AltGr+Q on a German keyboard (Windows)", "KeyQ", "@", windows_alt_gr, 0, "c64"},
    {"AltGr with a character code page 866 lacks", "KeyE", "€", alt_gr, 0, "-"},
    {"AltGr with an arrow is the arrow", "ArrowLeft", "ArrowLeft", alt_gr, 0, "75"},
    // Ctrl-Break.
    {"Ctrl+Pause, named Cancel", "Pause", "Cancel", ctrl, 0, "break"},
    {"Ctrl+Pause, named Pause", "Pause", "Pause", ctrl, 0, "break"},
    {"Cancel from a keyboard of its own", "Abort", "Cancel", none, 0, "break"},
    {"Pause alone", "Pause", "Pause", none, 0, "-"},
    // What has no PC code.
    {"Shift alone", "ShiftLeft", "Shift", shift, 1, "-"},
    {"Ctrl alone", "ControlRight", "Control", ctrl, 2, "-"},
    {"Alt alone", "AltLeft", "Alt", alt, 1, "-"},
    {"Meta alone", "MetaLeft", "Meta", none, 1, "-"},
    {"Caps Lock", "CapsLock", "CapsLock", none, 0, "-"},
    {"F13", "F13", "F13", none, 0, "-"},
    {"a dead key", "BracketLeft", "Dead", none, 0, "-"},
    {"an input method at work", "KeyA", "Process", none, 0, "-"},
    {"an unidentified key", "", "Unidentified", none, 0, "-"},
    {"a character code page 866 lacks", "KeyE", "€", none, 0, "-"},
    {"a letter from outside the basic plane", "KeyA", "\U0001D400", none, 0, "-"},
    {"two characters at once", "KeyA", "ab", none, 0, "-"},
    {"nothing at all", "", "", none, 0, "-"},
    {"a control character as the key", "KeyA", "\x01", none, 0, "-"},
    {"DEL as the key", "Delete", "\x7F", none, 0, "-"},
    // Malformed UTF-8 (the page never sends it, the function still copes).
    {"a lone continuation byte", "KeyA", "\x80", none, 0, "-"},
    {"a truncated sequence", "KeyA", "\xD0", none, 0, "-"},
    {"an overlong slash", "Slash", "\xC0\xAF", none, 0, "-"},
    {"an encoded surrogate", "KeyA", "\xED\xA0\x80", none, 0, "-"},
    {"a lead byte with a bad continuation", "KeyA", "\xD0\x41", none, 0, "-"},
};

TEST(WebKeys, EventsBecomeThePcCodes) {
  // EXPECT_EQ doesn't stop the test, so one run reports every row that fails, by its description.
  for (const Case& c : cases) {
    // Four bools stand side by side here, and swapping two would still compile, so their order
    // must follow BrowserKey's own members.
    const BrowserKey event{c.code, c.key, c.mods.shift, c.mods.ctrl, c.mods.alt, c.mods.alt_graph, c.location};
    // The left side is a std::string, so the comparison is of text and not of pointers.
    EXPECT_EQ(describe(console::action_of_browser_key(event)), c.expected) << c.what;
  }
}

}  // namespace
