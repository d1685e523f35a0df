// The PC's colour text display as the harness knows it, written from the
// PC's own tables and not from the program's: what a terminal should show
// for a cell of lab6's screen is worked out here (model_look), so a wrong
// colour or glyph in the program fails the tests instead of being expected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace e2e {

// The terminal's palette index for each of the PC's sixteen text colours, in
// the PC's order (an attribute's low nibble: bit 0 blue, bit 1 green, bit 2
// red, bit 3 bright; the background is the high nibble's three low bits).
// A terminal's palette lists the same colours red first: 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, then 8 to 15 their
// bright forms. The PC's brown is the terminal's (dark) yellow, its light
// grey the terminal's white, its dark grey the terminal's bright black.
inline constexpr std::array<int, 16> terminal_index_of_pc_colour = {
    0,   // black
    4,   // blue
    2,   // green
    6,   // cyan
    1,   // red
    5,   // magenta
    3,   // brown
    7,   // light grey
    8,   // dark grey
    12,  // light blue
    10,  // light green
    14,  // light cyan
    9,   // light red
    13,  // light magenta
    11,  // yellow
    15,  // white
};

// Code page 866 as the PC shows it, sixteen bytes a row: the glyphs of the
// control bytes (byte 0 a blank), ASCII with the house at 0x7F, the Cyrillic
// capitals and the first half of the small letters, the shades and the box
// drawing, the other half of the small letters, then Ё ё Є є Ї ї Ў ў, the
// degree sign, the bullet and middle dots, the square root, the numero, the
// currency sign, the black square and the no-break space.
inline constexpr std::array<std::string_view, 16> cp866_rows = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "АБВГДЕЖЗИЙКЛМНОП", "РСТУФХЦЧШЩЪЫЬЭЮЯ",  "абвгдежзийклмноп",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "рстуфхцчшщъыьэюя",  "ЁёЄєЇїЎў°∙·√№¤■\u00A0",
};

// The UTF-8 characters of a text, each as a view of it.
template <std::size_t N>
constexpr std::array<std::string_view, N> utf8_characters(std::string_view text) {
  std::array<std::string_view, N> characters{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    if (count < N) characters[count] = text.substr(i, length);
    i += length;
  }
  return count == N ? characters : std::array<std::string_view, N>{};
}

// Each byte's glyph in UTF-8; a row of the table that is not sixteen
// characters stops the build.
inline constexpr std::array<std::string_view, 256> cp866_glyphs = [] {
  std::array<std::string_view, 256> glyphs{};
  for (std::size_t row = 0; row < cp866_rows.size(); ++row) {
    const auto characters = utf8_characters<16>(cp866_rows[row]);
    for (std::size_t column = 0; column < 16; ++column) glyphs[row * 16 + column] = characters[column];
  }
  return glyphs;
}();
static_assert([] {
  for (std::string_view glyph : cp866_glyphs)
    if (glyph.empty()) return false;
  return true;
}());

}  // namespace e2e
