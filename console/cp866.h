// Code page 866: the program's one-byte character set.
//
// Every text the program shows is written in the source as UTF-8 and turned
// into code page 866 bytes at compile time (`cp866_text`), so that one byte is
// one character and fills one cell. The terminal backend turns the bytes back
// into UTF-8 (`cp866_to_unicode`), showing the control bytes as the PC glyphs
// a colour text display shows for them; the keyboard decoder turns typed UTF-8
// into bytes (`unicode_to_cp866`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/utf8.h"

namespace console {

// What each of the 256 bytes looks like on a PC text display.
inline constexpr std::array<char32_t, 256> cp866_to_unicode = {
    // 0x00: the glyphs of the control bytes
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20: ASCII
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80: Cyrillic capitals
    U'А',
    U'Б',
    U'В',
    U'Г',
    U'Д',
    U'Е',
    U'Ж',
    U'З',
    U'И',
    U'Й',
    U'К',
    U'Л',
    U'М',
    U'Н',
    U'О',
    U'П',
    U'Р',
    U'С',
    U'Т',
    U'У',
    U'Ф',
    U'Х',
    U'Ц',
    U'Ч',
    U'Ш',
    U'Щ',
    U'Ъ',
    U'Ы',
    U'Ь',
    U'Э',
    U'Ю',
    U'Я',
    // 0xA0: small letters а to п
    U'а',
    U'б',
    U'в',
    U'г',
    U'д',
    U'е',
    U'ж',
    U'з',
    U'и',
    U'й',
    U'к',
    U'л',
    U'м',
    U'н',
    U'о',
    U'п',
    // 0xB0: shades and box drawing
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0: small letters р to я
    U'р',
    U'с',
    U'т',
    U'у',
    U'ф',
    U'х',
    U'ц',
    U'ч',
    U'ш',
    U'щ',
    U'ъ',
    U'ы',
    U'ь',
    U'э',
    U'ю',
    U'я',
    // 0xF0: the rest
    U'Ё',
    U'ё',
    U'Є',
    U'є',
    U'Ї',
    U'ї',
    U'Ў',
    U'ў',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'№',
    U'¤',
    U'■',
    U'\u00A0',
};

// The byte for a character typed or written as Unicode, if code page 866 has
// one. Control characters map to themselves; the glyphs shown for them do not
// map back, since nobody types a smiley to mean Ctrl-A.
constexpr std::optional<std::uint8_t> unicode_to_cp866(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  for (std::size_t b = 0x80; b < 0x100; ++b)
    if (cp866_to_unicode[b] == c) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

// Every glyph of the code page in UTF-8 (at most three bytes each).
inline constexpr std::array<Utf8Glyph, 256> cp866_utf8 = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) table[b] = utf8_glyph(cp866_to_unicode[b]);
  return table;
}();

// A UTF-8 string literal usable as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char chars[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

// A text of code page 866 bytes, fixed at compile time.
template <std::size_t N>
struct Cp866Text {
  std::array<char, N> bytes{};
  constexpr std::string_view view() const { return {bytes.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
  static constexpr std::size_t size() { return N; }
};

namespace detail {

// Decodes the UTF-8 character at s[i]; advances i past it. Malformed input
// is a compile error, since this only ever runs on the program's own
// literals, whose last char is their terminating NUL.
constexpr char32_t next_code_point(const char* s, std::size_t& i) {
  Utf8Decoder decoder;
  for (;;) {
    switch (decoder.feed(static_cast<std::uint8_t>(s[i++]))) {
      case Utf8Decoder::Step::done:
        return decoder.code_point();
      case Utf8Decoder::Step::more:
        break;
      case Utf8Decoder::Step::invalid:
        throw "malformed UTF-8 in a program text";
    }
  }
}

template <std::size_t N>
constexpr std::size_t code_point_count(const Utf8Literal<N>& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < N; ++count) next_code_point(text.chars, i);
  return count;
}

}  // namespace detail

// `cp866_text<"Привет">()` is the six bytes of the word in code page 866.
template <Utf8Literal text>
consteval auto cp866_text() {
  constexpr std::size_t length = detail::code_point_count(text);
  Cp866Text<length> result;
  std::size_t i = 0;
  for (std::size_t n = 0; n < length; ++n) {
    const auto byte = unicode_to_cp866(detail::next_code_point(text.chars, i));
    if (!byte) throw "a program text has a character outside code page 866";
    result.bytes[n] = static_cast<char>(*byte);
  }
  return result;
}

}  // namespace console
