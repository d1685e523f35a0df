// The one UTF-8 decoder: which byte sequences are one character and which it
// refuses, and how it starts again after a byte it cannot take.
#include "console/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using console::single_code_point;
using console::Utf8Decoder;
using Step = Utf8Decoder::Step;

struct Case {
  std::string_view what;
  std::string_view bytes;
  std::optional<char32_t> character;
};

const Case cases[] = {
    {"ASCII", "A", U'A'},
    {"NUL", std::string_view("\0", 1), U'\0'},
    {"a Cyrillic capital", "\xD0\x96", U'\x416'},
    {"a box-drawing shade", "\xE2\x96\x91", U'\x2591'},
    {"a four-byte character", "\xF0\x9F\x98\x80", U'\x1F600'},
    {"the first two-byte character", "\xC2\x80", U'\x80'},
    {"the last two-byte character", "\xDF\xBF", U'\x7FF'},
    {"the first three-byte character", "\xE0\xA0\x80", U'\x800'},
    {"the last before the surrogates", "\xED\x9F\xBF", U'\xD7FF'},
    {"the first after the surrogates", "\xEE\x80\x80", U'\xE000'},
    {"the last three-byte character", "\xEF\xBF\xBF", U'\xFFFF'},
    {"the first four-byte character", "\xF0\x90\x80\x80", U'\x10000'},
    {"the last character", "\xF4\x8F\xBF\xBF", U'\x10FFFF'},
    {"an over-long NUL", "\xC0\x80", std::nullopt},
    {"an over-long two-byte form", "\xC1\xBF", std::nullopt},
    {"an over-long three-byte form", "\xE0\x9F\xBF", std::nullopt},
    {"an over-long four-byte form", "\xF0\x8F\xBF\xBF", std::nullopt},
    {"the first surrogate", "\xED\xA0\x80", std::nullopt},
    {"the last surrogate", "\xED\xBF\xBF", std::nullopt},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
    {"a lead beyond U+10FFFF", "\xF5\x80\x80\x80", std::nullopt},
    {"a byte no UTF-8 has", "\xFF", std::nullopt},
    {"a continuation without a lead", "\x80", std::nullopt},
    {"a two-byte lead cut short", "\xD0", std::nullopt},
    {"a three-byte lead cut short", "\xE2\x96", std::nullopt},
    {"a four-byte lead cut short", "\xF0\x9F\x98", std::nullopt},
    {"a lead, then an ASCII letter", "\xD0\x41", std::nullopt},
    {"a character and a stray continuation", "\xD0\x96\x96", std::nullopt},
    {"two characters", "AB", std::nullopt},
    {"nothing", "", std::nullopt},
};

TEST(Utf8, OneWellFormedCharacterIsItsCodePointAndAnythingElseIsRefused) {
  for (const Case& c : cases) {
    EXPECT_EQ(single_code_point(c.bytes), c.character) << c.what;
  }
}

// The same sequences fed one byte at a time: a character ends at its last
// byte, and one that is refused is refused at the byte that breaks it, or is
// still pending at the end.
TEST(Utf8, FedByteByByteACharacterEndsAtItsLastByte) {
  for (const Case& c : cases) {
    if (c.bytes.empty()) continue;
    Utf8Decoder decoder;
    std::string steps;
    for (const char byte : c.bytes) {
      const Step step = decoder.feed(static_cast<std::uint8_t>(byte));
      steps += step == Step::more ? 'm' : step == Step::done ? 'd' : 'x';
      if (step != Step::more) break;
    }
    if (c.character) {
      EXPECT_EQ(steps, std::string(c.bytes.size() - 1, 'm') + "d") << c.what;
      EXPECT_EQ(decoder.code_point(), *c.character) << c.what;
      EXPECT_FALSE(decoder.pending()) << c.what;
    } else {
      const bool refused = steps.ends_with('x') || (steps.size() == c.bytes.size() && decoder.pending());
      const bool more_than_one = steps.ends_with('d') && steps.size() < c.bytes.size();
      EXPECT_TRUE(refused || more_than_one) << c.what << ": " << steps;
    }
  }
}

TEST(Utf8, AfterARefusedByteTheDecoderStartsAgainWithThatByte) {
  struct Run {
    std::string_view what;
    std::string_view bytes;
    std::u32string characters;
  };
  const Run runs[] = {
      {"a lead cut short by an ASCII letter", "\xD0\x41", U"A"},
      {"a lead cut short by another lead", "\xE2\xD0\x96", U"Ж"},
      {"a surrogate's continuations are stray", "\xED\xA0\x80Z", U"Z"},
      {"characters one after another", "Ж░A😀", U"Ж░A😀"},
      {"a stray continuation between two", "A\x80Б", U"AБ"},
  };
  for (const Run& run : runs) {
    Utf8Decoder decoder;
    std::u32string decoded;
    for (const char byte : run.bytes) {
      Step step = decoder.feed(static_cast<std::uint8_t>(byte));
      // The byte that broke a character is read again on its own, as the
      // terminal's decoder reads it.
      if (step == Step::invalid) step = decoder.feed(static_cast<std::uint8_t>(byte));
      if (step == Step::done) decoded += decoder.code_point();
    }
    EXPECT_EQ(decoded, run.characters) << run.what;
  }
}

TEST(Utf8, ResetForgetsACharacterHalfReceived) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Step::more);
  EXPECT_TRUE(decoder.pending());
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  // 0x96 would have continued the character; now it is a stray continuation.
  EXPECT_EQ(decoder.feed(0x96), Step::invalid);
  EXPECT_EQ(decoder.feed('q'), Step::done);
  EXPECT_EQ(decoder.code_point(), U'q');
}

}  // namespace
