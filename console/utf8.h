// UTF-8, the program's one decoder and one encoder: the program's own texts
// at compile time, the characters a terminal types byte by byte, and the
// key names a web page hands over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

// Decodes one byte at a time. Only well-formed UTF-8 gives a character:
// over-long forms, surrogates, code points beyond U+10FFFF, a continuation
// byte with no lead and a lead cut short are refused.
class Utf8Decoder {
 public:
  enum class Step : std::uint8_t {
    // The byte began or continued a character that wants more bytes.
    more,
    // The byte ended a character (an ASCII byte is one): `code_point()`.
    done,
    // The byte cannot begin or continue a character. What was pending is
    // dropped and the decoder is at the start again, so the byte may be
    // read again on its own (a lead cut short by another lead, say).
    invalid,
  };

  constexpr Step feed(std::uint8_t byte) {
    if (left_ == 0) return begin(byte);
    if (byte < low_ || byte > high_) {
      reset();
      return Step::invalid;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    return --left_ > 0 ? Step::more : Step::done;
  }
  // The character the last `done` ended.
  constexpr char32_t code_point() const { return code_point_; }
  // Part of a character has come and its rest not yet.
  constexpr bool pending() const { return left_ > 0; }
  // Forgets a character half received.
  constexpr void reset() {
    left_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
  }

 private:
  constexpr Step begin(std::uint8_t lead) {
    low_ = 0x80;
    high_ = 0xBF;
    if (lead < 0x80) {
      code_point_ = lead;
      return Step::done;
    }
    if (lead < 0xC2 || lead > 0xF4) return Step::invalid;  // a continuation, or over-long or too large at once
    if (lead < 0xE0) {
      left_ = 1;
      code_point_ = lead & 0x1Fu;
    } else if (lead < 0xF0) {
      left_ = 2;
      code_point_ = lead & 0x0Fu;
      if (lead == 0xE0) low_ = 0xA0;   // over-long below U+0800
      if (lead == 0xED) high_ = 0x9F;  // surrogates
    } else {
      left_ = 3;
      code_point_ = lead & 0x07u;
      if (lead == 0xF0) low_ = 0x90;   // over-long below U+10000
      if (lead == 0xF4) high_ = 0x8F;  // beyond U+10FFFF
    }
    return Step::more;
  }

  char32_t code_point_ = 0;
  // Continuation bytes still to come, and the range the next one must lie in
  // (narrower after some leads, to refuse over-long forms and surrogates).
  std::uint8_t left_ = 0;
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

// The one character `text` holds, if it holds exactly one, well formed.
constexpr std::optional<char32_t> single_code_point(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Utf8Decoder::Step step = decoder.feed(static_cast<std::uint8_t>(text[i]));
    if (step == Utf8Decoder::Step::invalid) return std::nullopt;
    if (step == Utf8Decoder::Step::done) {
      if (i + 1 != text.size()) return std::nullopt;
      return decoder.code_point();
    }
  }
  return std::nullopt;
}

// The UTF-8 form of a character: one to four bytes.
struct Utf8Glyph {
  std::array<char, 4> bytes;
  std::uint8_t length;
  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

constexpr Utf8Glyph utf8_glyph(char32_t c) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) return {{byte(c), 0, 0, 0}, 1};
  if (c < 0x800) return {{byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F)), 0, 0}, 2};
  if (c < 0x10000) {
    return {{byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F)), 0}, 3};
  }
  return {{byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
           byte(0x80 | (c & 0x3F))},
          4};
}

}  // namespace console
