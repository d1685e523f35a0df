// Console key records to PC keystrokes: one record per case, with the
// virtual-key code, scan code, character and modifier state a Windows
// console reports for it.
//
// Keys are written as in the PC key table: a number N is an extended key
// (0 and then N), cN is the plain character N, "-" is no key at all.
#include "console/windows/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::KeyRecord;
using console::KeyStroke;
namespace state = console::control_state;
namespace vk = console::virtual_key;

// Turns a keystroke into the short notation of the table, so a failed comparison prints two
// readable strings. Character 13 with scan 0 gives "c13", character 0 with scan 77 gives "77", and
// both zero give "-".
std::string describe(KeyStroke key) {
  // This check has to come before the two below: either of them would return one half and hide the
  // other. Character 13 with scan 28 gives "c13+scan28", which matches no expected string, so the
  // case fails.
  if (key.character != 0 && key.scan != 0)
    return "c" + std::to_string(key.character) + "+scan" + std::to_string(key.scan);  // never valid
  // The "c" keeps apart codes that share a number: K typed is "c75" and Left is "75"; Ctrl+C is
  // "c3" and Ctrl+2 is "3".
  if (key.character != 0) return "c" + std::to_string(key.character);
  if (key.scan != 0) return std::to_string(key.scan);
  return "-";
}

// The table fills this by position, so the order of the members has to match the rows.
struct Case {
  const char* what;
  KeyRecord record;
  // Compared with the std::string from describe, so the text is compared and not the pointers.
  const char* expected;
};

constexpr std::uint32_t left_ctrl = state::left_ctrl;
constexpr std::uint32_t alt = state::left_alt;
constexpr std::uint32_t shift = state::shift;
// Tells apart keys that share a scan code: both Enters report 0x1C, and with Alt the plain one
// gives 28 but the one with this bit gives 166.
constexpr std::uint32_t grey = state::enhanced;
// The same two bits as a real Ctrl+Alt, so the character decides. Q with '@' gives "c64"; D with
// character 0 falls back to Alt and gives its scan code, 0x20, as "32". A character that code page
// 866 lacks gives "-", with no fallback to the Alt code.
constexpr std::uint32_t alt_gr = state::right_alt | state::left_ctrl;

// Each row stands alone, so rows can be added or moved freely. With Alt the expected code often
// equals the scan code, as 0x2D gives 45 for Alt+X, but not for the digits: Alt+1 has scan code
// 0x02 and gives 120. Shift with keypad 5 expects "c53" though its record carries no character.
constexpr Case cases[] = {
    // The menu's keys.
    {"Right (grey)", {true, vk::right, 0x4D, 0, grey}, "77"},
    {"Left (keypad, Num Lock off)", {true, vk::left, 0x4B, 0, 0}, "75"},
    {"Left with Num Lock on and the grey key", {true, vk::left, 0x4B, 0, grey | state::num_lock}, "75"},
    {"Enter", {true, vk::enter, 0x1C, u'\r', 0}, "c13"},
    {"keypad Enter", {true, vk::enter, 0x1C, u'\r', grey}, "c13"},
    {"K typed", {true, 'K', 0x25, u'K', shift}, "c75"},
    {"M typed with Caps Lock", {true, 'M', 0x32, u'M', state::caps_lock}, "c77"},
    // Modifiers on keys with no character.
    {"Ctrl+Right", {true, vk::right, 0x4D, 0, grey | left_ctrl}, "116"},
    {"Right Ctrl+Left", {true, vk::left, 0x4B, 0, grey | state::right_ctrl}, "115"},
    {"Alt+Left", {true, vk::left, 0x4B, 0, grey | alt}, "155"},
    {"Shift+Right", {true, vk::right, 0x4D, 0, grey | shift}, "77"},
    {"Ctrl+Enter", {true, vk::enter, 0x1C, u'\n', left_ctrl}, "c10"},
    {"Alt+Enter", {true, vk::enter, 0x1C, u'\r', alt}, "28"},
    {"Alt+keypad Enter", {true, vk::enter, 0x1C, u'\r', grey | alt}, "166"},
    {"Alt+Ctrl+Up: Alt first", {true, vk::up, 0x48, 0, grey | alt | left_ctrl}, "152"},
    {"F1", {true, vk::f1, 0x3B, 0, 0}, "59"},
    {"Shift+F1", {true, vk::f1, 0x3B, 0, shift}, "84"},
    {"Ctrl+F12", {true, vk::f12, 0x58, 0, left_ctrl}, "138"},
    {"Shift+Tab", {true, vk::tab, 0x0F, 0, shift}, "15"},
    {"Tab", {true, vk::tab, 0x0F, u'\t', 0}, "c9"},
    {"Backspace", {true, vk::back, 0x0E, 8, 0}, "c8"},
    {"Ctrl+Backspace", {true, vk::back, 0x0E, 0x7F, left_ctrl}, "c127"},
    {"Alt+Backspace", {true, vk::back, 0x0E, 8, alt}, "14"},
    {"Esc", {true, vk::escape, 0x01, 0x1B, 0}, "c27"},
    {"Delete (grey)", {true, vk::del, 0x53, 0, grey}, "83"},
    {"keypad 5, Num Lock off", {true, vk::clear, 0x4C, 0, 0}, "76"},
    {"keypad 5, Num Lock on", {true, vk::numpad_0 + 5, 0x4C, u'5', state::num_lock}, "c53"},
    {"Ctrl+keypad *", {true, vk::multiply, 0x37, 0, left_ctrl}, "150"},
    {"keypad /", {true, vk::divide, 0x35, u'/', grey}, "c47"},
    // Typewriter keys: the character, or with Ctrl and Alt the key's code.
    {"a", {true, 'A', 0x1E, u'a', 0}, "c97"},
    {"Ctrl+C is the key code 3", {true, 'C', 0x2E, 3, left_ctrl}, "c3"},
    {"Ctrl+2", {true, '2', 0x03, 0, left_ctrl}, "3"},
    {"Ctrl+6", {true, '6', 0x07, 0x1E, left_ctrl | shift}, "c30"},
    {"Ctrl+1: no PC code", {true, '1', 0x02, 0, left_ctrl}, "-"},
    {"Alt+X", {true, 'X', 0x2D, u'x', alt}, "45"},
    {"Alt+Shift+X", {true, 'X', 0x2D, u'X', alt | shift}, "45"},
    {"Alt+1", {true, '1', 0x02, u'1', alt}, "120"},
    {"Alt+=", {true, 0xBB, 0x0D, u'=', alt}, "131"},
    {"space", {true, ' ', 0x39, u' ', 0}, "c32"},
    {"Ctrl with a key of unknown place", {true, 'A', 0, 1, left_ctrl}, "-"},
    // The Russian layout.
    {"й", {true, 'Q', 0x10, u'й', 0}, "c169"},
    {"Я", {true, 'Z', 0x2C, u'Я', shift}, "c159"},
    {"ё", {true, 0xC0, 0x29, u'ё', 0}, "c241"},
    {"Alt+й: Alt with the key it lies on", {true, 'Q', 0x10, u'й', alt}, "16"},
    {"Ctrl+с: Ctrl with the key it lies on", {true, 'C', 0x2E, 3, left_ctrl}, "c3"},
    // AltGr types a character.
    {"AltGr+Q on a German keyboard", {true, 'Q', 0x10, u'@', alt_gr}, "c64"},
    {"AltGr+ß on a German keyboard", {true, 0xDB, 0x0C, u'\\', alt_gr}, "c92"},
    {"AltGr with a character code page 866 lacks", {true, 'E', 0x12, u'€', alt_gr}, "-"},
    {"Ctrl+Alt+letter with no character: Alt first", {true, 'D', 0x20, 0, alt_gr}, "32"},
    // What has no PC code.
    {"Shift alone", {true, vk::shift, 0x2A, 0, shift}, "-"},
    {"Ctrl alone", {true, vk::control, 0x1D, 0, left_ctrl}, "-"},
    {"Alt alone", {true, vk::alt, 0x38, 0, alt}, "-"},
    {"Caps Lock", {true, 0x14, 0x3A, 0, state::caps_lock}, "-"},
    {"F13", {true, 0x7C, 0x64, 0, 0}, "-"},
    {"a character code page 866 lacks", {true, 'E', 0x12, u'€', 0}, "-"},
    {"Alt+keypad 5 (composing)", {true, vk::numpad_0 + 5, 0x4C, 0, alt | state::num_lock}, "-"},
    {"keypad 5, Num Lock off, with Shift", {true, vk::clear, 0x4C, 0, shift}, "c53"},
    // Keys let go.
    {"a let go", {false, 'A', 0x1E, u'a', 0}, "-"},
    {"Right let go", {false, vk::right, 0x4D, 0, grey}, "-"},
    {"Alt let go after composing a character", {false, vk::alt, 0x38, u'Ж', 0}, "c134"},
    {"Alt let go after nothing", {false, vk::alt, 0x38, 0, 0}, "-"},
};

// The records are built by hand, so this test needs no console.
TEST(WindowsKeys, RecordsBecomeThePcCodes) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row, each
  // named by its text.
  for (const Case& c : cases) EXPECT_EQ(describe(console::key_of_record(c.record)), c.expected) << c.what;
}

}  // namespace
