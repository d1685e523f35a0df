// The PC keyboard's codes: what its BIOS puts in the keyboard queue for each
// key, alone and with Shift, Ctrl or Alt. One table serves every host: the
// terminal's key decoder and the Windows console both look keys up here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/screen.h"

namespace console::pc_keys {

inline constexpr KeyStroke no_key{0, 0};
constexpr KeyStroke extended(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }
constexpr KeyStroke plain(int character) { return {static_cast<std::uint8_t>(character), 0}; }
constexpr bool is_key(KeyStroke k) { return k.character != 0 || k.scan != 0; }

// One PC key's codes: alone and with Shift, Ctrl or Alt.
struct KeyCodes {
  KeyStroke alone, shift, ctrl, alt;
};

// Modifier bits, as xterm numbers them (its modifier parameter minus one).
inline constexpr unsigned shift_bit = 1;
inline constexpr unsigned alt_bit = 2;
inline constexpr unsigned ctrl_bit = 4;
inline constexpr unsigned meta_bit = 8;

constexpr KeyStroke pick(const KeyCodes& key, unsigned modifiers) {
  if (modifiers & (alt_bit | meta_bit)) return key.alt;
  if (modifiers & ctrl_bit) return key.ctrl;
  if (modifiers & shift_bit) return key.shift;
  return key.alone;
}

// The keys with no character of their own.
inline constexpr KeyCodes up{extended(72), extended(72), extended(141), extended(152)};
inline constexpr KeyCodes down{extended(80), extended(80), extended(145), extended(160)};
inline constexpr KeyCodes right{extended(77), extended(77), extended(116), extended(157)};
inline constexpr KeyCodes left{extended(75), extended(75), extended(115), extended(155)};
inline constexpr KeyCodes home{extended(71), extended(71), extended(119), extended(151)};
inline constexpr KeyCodes end{extended(79), extended(79), extended(117), extended(159)};
inline constexpr KeyCodes page_up{extended(73), extended(73), extended(132), extended(153)};
inline constexpr KeyCodes page_down{extended(81), extended(81), extended(118), extended(161)};
inline constexpr KeyCodes insert{extended(82), extended(82), extended(146), extended(162)};
inline constexpr KeyCodes del{extended(83), extended(83), extended(147), extended(163)};
// Keypad 5 with Num Lock off; Alt with a keypad digit composes a code instead.
inline constexpr KeyCodes keypad_5{extended(76), plain('5'), extended(143), no_key};
inline constexpr KeyCodes f1{extended(59), extended(84), extended(94), extended(104)};
inline constexpr KeyCodes f2{extended(60), extended(85), extended(95), extended(105)};
inline constexpr KeyCodes f3{extended(61), extended(86), extended(96), extended(106)};
inline constexpr KeyCodes f4{extended(62), extended(87), extended(97), extended(107)};
inline constexpr KeyCodes f5{extended(63), extended(88), extended(98), extended(108)};
inline constexpr KeyCodes f6{extended(64), extended(89), extended(99), extended(109)};
inline constexpr KeyCodes f7{extended(65), extended(90), extended(100), extended(110)};
inline constexpr KeyCodes f8{extended(66), extended(91), extended(101), extended(111)};
inline constexpr KeyCodes f9{extended(67), extended(92), extended(102), extended(112)};
inline constexpr KeyCodes f10{extended(68), extended(93), extended(103), extended(113)};
inline constexpr KeyCodes f11{extended(133), extended(135), extended(137), extended(139)};
inline constexpr KeyCodes f12{extended(134), extended(136), extended(138), extended(140)};
inline constexpr KeyCodes tab{plain(9), extended(15), extended(148), extended(165)};
inline constexpr KeyCodes backspace{plain(8), plain(8), plain(127), extended(14)};
inline constexpr KeyCodes enter{plain(13), plain(13), plain(10), extended(28)};
inline constexpr KeyCodes keypad_enter{plain(13), plain(13), plain(10), extended(166)};
inline constexpr KeyCodes esc{plain(27), plain(27), plain(27), extended(1)};
inline constexpr KeyCodes keypad_star{plain('*'), plain('*'), extended(150), extended(55)};
inline constexpr KeyCodes keypad_minus{plain('-'), plain('-'), extended(142), extended(74)};
inline constexpr KeyCodes keypad_plus{plain('+'), plain('+'), extended(144), extended(78)};
inline constexpr KeyCodes keypad_slash{plain('/'), plain('/'), extended(149), extended(164)};

// The typewriter keys, indexed by either of the two characters they type.
struct TypewriterKey {
  // Its scan code: where it lies on the keyboard, whatever it types.
  std::uint8_t scan;
  char alone;
  char shifted;
  KeyStroke ctrl;
  KeyStroke alt;
};

inline constexpr TypewriterKey typewriter_keys[] = {
    {30, 'a', 'A', plain(1), extended(30)},   {48, 'b', 'B', plain(2), extended(48)},
    {46, 'c', 'C', plain(3), extended(46)},   {32, 'd', 'D', plain(4), extended(32)},
    {18, 'e', 'E', plain(5), extended(18)},   {33, 'f', 'F', plain(6), extended(33)},
    {34, 'g', 'G', plain(7), extended(34)},   {35, 'h', 'H', plain(8), extended(35)},
    {23, 'i', 'I', plain(9), extended(23)},   {36, 'j', 'J', plain(10), extended(36)},
    {37, 'k', 'K', plain(11), extended(37)},  {38, 'l', 'L', plain(12), extended(38)},
    {50, 'm', 'M', plain(13), extended(50)},  {49, 'n', 'N', plain(14), extended(49)},
    {24, 'o', 'O', plain(15), extended(24)},  {25, 'p', 'P', plain(16), extended(25)},
    {16, 'q', 'Q', plain(17), extended(16)},  {19, 'r', 'R', plain(18), extended(19)},
    {31, 's', 'S', plain(19), extended(31)},  {20, 't', 'T', plain(20), extended(20)},
    {22, 'u', 'U', plain(21), extended(22)},  {47, 'v', 'V', plain(22), extended(47)},
    {17, 'w', 'W', plain(23), extended(17)},  {45, 'x', 'X', plain(24), extended(45)},
    {21, 'y', 'Y', plain(25), extended(21)},  {44, 'z', 'Z', plain(26), extended(44)},
    {2, '1', '!', no_key, extended(120)},     {3, '2', '@', extended(3), extended(121)},
    {4, '3', '#', no_key, extended(122)},     {5, '4', '$', no_key, extended(123)},
    {6, '5', '%', no_key, extended(124)},     {7, '6', '^', plain(30), extended(125)},
    {8, '7', '&', no_key, extended(126)},     {9, '8', '*', no_key, extended(127)},
    {10, '9', '(', no_key, extended(128)},    {11, '0', ')', no_key, extended(129)},
    {12, '-', '_', plain(31), extended(130)}, {13, '=', '+', no_key, extended(131)},
    {26, '[', '{', plain(27), extended(26)},  {27, ']', '}', plain(29), extended(27)},
    {39, ';', ':', no_key, extended(39)},     {40, '\'', '"', no_key, extended(40)},
    {41, '`', '~', no_key, extended(41)},     {43, '\\', '|', plain(28), extended(43)},
    {51, ',', '<', no_key, extended(51)},     {52, '.', '>', no_key, extended(52)},
    {53, '/', '?', no_key, extended(53)},     {57, ' ', ' ', plain(32), plain(32)},
};

// For each printable ASCII character, the key that types it.
inline constexpr auto typewriter_key_of = [] {
  std::array<const TypewriterKey*, 128> table{};
  for (const TypewriterKey& key : typewriter_keys) {
    table[static_cast<unsigned char>(key.alone)] = &key;
    table[static_cast<unsigned char>(key.shifted)] = &key;
  }
  return table;
}();
static_assert(
    [] {
      for (std::size_t c = 0x20; c < 0x7F; ++c)
        if (typewriter_key_of[c] == nullptr) return false;
      return true;
    }(),
    "every printable ASCII character lies on some key");

// For each scan code, the typewriter key that lies there.
inline constexpr auto typewriter_key_at = [] {
  std::array<const TypewriterKey*, 128> table{};
  for (const TypewriterKey& key : typewriter_keys) table[key.scan] = &key;
  return table;
}();

// The Russian layout on the same keys, small and capital letter alike: Alt
// with a Russian letter gives the code of Alt with the key it lies on.
struct RussianLetter {
  char32_t small;
  char latin_key;
};

inline constexpr RussianLetter russian_letters[] = {
    {U'й', 'q'}, {U'ц', 'w'},  {U'у', 'e'}, {U'к', 'r'}, {U'е', 't'}, {U'н', 'y'}, {U'г', 'u'},
    {U'ш', 'i'}, {U'щ', 'o'},  {U'з', 'p'}, {U'х', '['}, {U'ъ', ']'}, {U'ф', 'a'}, {U'ы', 's'},
    {U'в', 'd'}, {U'а', 'f'},  {U'п', 'g'}, {U'р', 'h'}, {U'о', 'j'}, {U'л', 'k'}, {U'д', 'l'},
    {U'ж', ';'}, {U'э', '\''}, {U'я', 'z'}, {U'ч', 'x'}, {U'с', 'c'}, {U'м', 'v'}, {U'и', 'b'},
    {U'т', 'n'}, {U'ь', 'm'},  {U'б', ','}, {U'ю', '.'}, {U'ё', '`'},
};

constexpr char32_t small_letter(char32_t c) {
  if (c >= U'А' && c <= U'Я') return c + (U'а' - U'А');
  if (c == U'Ё') return U'ё';
  return c;
}

constexpr char32_t capital_letter(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - (U'а' - U'А');
  if (c == U'ё') return U'Ё';
  return c;
}

constexpr KeyStroke alt_russian_letter(char32_t c) {
  const char32_t small = small_letter(c);
  for (const RussianLetter& letter : russian_letters)
    if (letter.small == small) return typewriter_key_of[static_cast<unsigned char>(letter.latin_key)]->alt;
  return no_key;
}

}  // namespace console::pc_keys
