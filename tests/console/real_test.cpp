// The six-byte real: its arithmetic, its 12-digit decimal form and its
// fixed-point text.
#include "console/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::Real;
using console::real_digits;
using console::real_divide;
using console::real_from_integer;
using console::real_multiply;
using console::real_power_of_ten;
using console::real_text;

#if defined(__SIZEOF_INT128__)
__extension__ using u128 = unsigned __int128;
#endif

constexpr std::uint64_t top = std::uint64_t{1} << 39;
constexpr std::uint64_t limit = std::uint64_t{1} << 40;

Real bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5) {
  return Real{{b0, b1, b2, b3, b4, b5}};
}

// The real with mantissa m (leading 1 included) and exponent byte b.
Real make_real(std::uint64_t mantissa, int exponent, bool negative = false) {
  Real value;
  value.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 5; ++i)
    value.bytes[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  value.bytes[5] = static_cast<std::uint8_t>((value.bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return value;
}

std::uint64_t mantissa_of(const Real& value) {
  std::uint64_t m = 0;
  for (int i = 5; i >= 1; --i) m = (m << 8) | value.bytes[static_cast<std::size_t>(i)];
  return (m & (top - 1)) | top;
}

// The real nearest to numerator / denominator (both below 2^62), by long
// division in binary.
Real nearest_real(std::uint64_t numerator, std::uint64_t denominator, bool negative = false) {
  // First 1 <= numerator / denominator < 2, the quotient scaled by 2^t.
  int t = 0;
  while (numerator >= 2 * denominator) {
    denominator *= 2;
    --t;
  }
  while (numerator < denominator) {
    numerator *= 2;
    ++t;
  }
  // Then its first 40 bits, and the remainder (doubled) for the rounding.
  std::uint64_t mantissa = 0;
  for (int bit = 0; bit < 40; ++bit) {
    mantissa *= 2;
    if (numerator >= denominator) {
      numerator -= denominator;
      ++mantissa;
    }
    numerator *= 2;
  }
  int exponent = 129 - t;
  if (numerator >= denominator) ++mantissa;
  if (mantissa == limit) {
    mantissa = top;
    ++exponent;
  }
  return make_real(mantissa, exponent, negative);
}

long double to_long_double(const Real& value) {
  if (console::real_is_zero(value)) return 0.0L;
  const long double magnitude = std::ldexp(static_cast<long double>(mantissa_of(value)), value.bytes[0] - 168);
  return console::real_is_negative(value) ? -magnitude : magnitude;
}

std::string text_of(const Real& value, int decimals) {
  return std::string(std::string_view(real_text(value, decimals)));
}

// ----------------------------------------------------------------------------
// The text of the cases that matter: zeros and signs, carries, the 11-digit
// and 11-decimal limits, 0 decimals, and the quotient that lands next to a tie.

struct TextCase {
  const char* what;
  Real value;
  int decimals;
  std::string_view expected;
};

std::vector<TextCase> text_cases() {
  const Real two_and_a_half = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x20);
  const Real one_third = bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A);
  return {
      {"zero", bytes(0, 0, 0, 0, 0, 0), 3, "0.000"},
      {"exponent byte 0, other bytes set", bytes(0x00, 0x12, 0x34, 0x56, 0x78, 0x7F), 3, "0.000"},
      {"zero with the sign bit", bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x80), 3, "-0.000"},
      {"zero with the sign bit and other bytes set", bytes(0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), 3, "-0.000"},
      {"2.5", two_and_a_half, 3, "2.500"},
      {"-1.25", bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0xA0), 3, "-1.250"},
      {"40", real_from_integer(40), 3, "40.000"},
      {"49", real_from_integer(49), 3, "49.000"},
      {"1", real_from_integer(1), 3, "1.000"},
      {"nearest to 123.4567", bytes(0x87, 0x18, 0x95, 0xD4, 0xE9, 0x76), 3, "123.457"},
      {"nearest to 0.0005, just below it", bytes(0x76, 0x8D, 0x97, 0x6E, 0x12, 0x03), 3, "0.000"},
      {"nearest to 0.001", nearest_real(1, 1000), 3, "0.001"},
      {"nearest to -0.0004", nearest_real(4, 10000, true), 3, "-0.000"},
      {"nearest to 9.9999", nearest_real(99999, 10000), 3, "10.000"},
      {"123456789012", nearest_real(123456789012, 1), 3, "123456789010.000"},
      {"0.5, 0 decimals", nearest_real(1, 2), 0, "1"},
      {"1.5, 0 decimals", nearest_real(3, 2), 0, "2"},
      {"2.5, 0 decimals", two_and_a_half, 0, "3"},
      {"-2.5, 0 decimals", nearest_real(5, 2, true), 0, "-3"},
      {"nearest to 0.4, 0 decimals", nearest_real(2, 5), 0, "0"},
      {"nearest to -0.4, 0 decimals", nearest_real(2, 5, true), 0, "-0"},
      {"zero, 0 decimals", Real{}, 0, "0"},
      {"2.5, negative decimals act as 0", two_and_a_half, -1, "3"},
      {"2.5, very negative decimals", two_and_a_half, -32768, "3"},
      {"nearest to 1/3, 11 decimals", one_third, 11, "0.33333333333"},
      {"nearest to 1/3, 12 decimals", one_third, 12, "0.33333333333"},
      {"nearest to 1/3, 15 decimals", one_third, 15, "0.33333333333"},
      {"nearest to 1/3, 3 decimals", one_third, 3, "0.333"},
      {"12345678901.5: the quotient lands just below the tie", nearest_real(24691357803, 2), 3, "12345678901.000"},
      {"12345678901.5, 0 decimals", nearest_real(24691357803, 2), 0, "12345678901"},
      {"1234.5, 0 decimals rounds up", nearest_real(2469, 2), 0, "1235"},
      {"0.0625, 3 decimals: d3 = 5 rounds up", nearest_real(1, 16), 3, "0.063"},
      {"0.00125 (nearest), 2 decimals: r = 0, d0 = 1", nearest_real(1, 800), 2, "0.00"},
      {"0.0095 (nearest), 2 decimals: carry past d0", nearest_real(95, 10000), 2, "0.01"},
      {"nearest to 0.96, 1 decimal: carry adds an integer digit", nearest_real(24, 25), 1, "1.0"},
      {"99.96 (nearest), 1 decimal", nearest_real(2499, 25), 1, "100.0"},
      {"nearest to 1e-5, 11 decimals", nearest_real(1, 100000), 11, "0.00001000000"},
      {"2^-128, 11 decimals", make_real(top, 1), 11, "0.00000000000"},
      {"largest magnitude, negative, 11 decimals: the longest text", make_real(limit - 1, 255, true), 11,
       "-170141183460000000000000000000000000000.00000000000"},
      {"largest magnitude, 0 decimals", make_real(limit - 1, 255), 0, "170141183460000000000000000000000000000"},
  };
}

TEST(RealText, CasesGiveTheirTexts) {
  for (const auto& c : text_cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(c.value, c.decimals), c.expected);
  }
}

TEST(RealText, LongestTextFillsTheCapacity) {
  const auto text = real_text(make_real(limit - 1, 255, true), 15);
  EXPECT_EQ(std::string_view(text).size(), console::real_text_capacity);
}

// The reals the cases name are built here by exact arithmetic; they agree
// with the patterns written out above.
TEST(RealText, NearestRealsMatchTheGivenPatterns) {
  EXPECT_EQ(nearest_real(1234567, 10000), bytes(0x87, 0x18, 0x95, 0xD4, 0xE9, 0x76));
  EXPECT_EQ(nearest_real(1, 2000), bytes(0x76, 0x8D, 0x97, 0x6E, 0x12, 0x03));
  EXPECT_EQ(nearest_real(1, 3), bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A));
  EXPECT_EQ(nearest_real(5, 2), bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x20));
  EXPECT_EQ(nearest_real(5, 4, true), bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0xA0));
  EXPECT_EQ(nearest_real(49, 1), real_from_integer(49));
}

// ----------------------------------------------------------------------------
// The decimal form.

struct DigitsCase {
  const char* what;
  Real value;
  std::string_view digits;
  int k;
};

TEST(RealDigits, CasesGiveTheirForms) {
  const std::vector<DigitsCase> cases = {
      {"zero", Real{}, "000000000000", 0},
      {"zero with stray bits", bytes(0x00, 0x01, 0x02, 0x03, 0x04, 0xFF), "000000000000", 0},
      {"1", real_from_integer(1), "100000000000", 0},
      {"-1: the magnitude only", real_from_integer(-1), "100000000000", 0},
      {"9", real_from_integer(9), "900000000000", 0},
      {"10: k estimated one too high, fixed up", real_from_integer(10), "100000000000", 1},
      {"40", real_from_integer(40), "400000000000", 1},
      {"2.5", nearest_real(5, 2), "250000000000", 0},
      {"2147483647", real_from_integer(2147483647), "214748364700", 9},
      {"-2147483648", real_from_integer(-2147483647 - 1), "214748364800", 9},
      {"nearest to 0.0005", nearest_real(1, 2000), "499999999999", -4},
      {"nearest to 1/3", nearest_real(1, 3), "333333333333", -1},
      {"12345678901.5: quotient rounded just below 1.23456789015", nearest_real(24691357803, 2), "123456789014", 10},
      // 2^-128 = 2.93873587705571876992...e-39: k = -39 after the fix-up.
      {"smallest magnitude", make_real(top, 1), "293873587705", -39},
      // (2^40 - 1) * 2^87 = 1.70141183460469231576...e38.
      {"largest magnitude", make_real(limit - 1, 255), "170141183460", 38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto form = real_digits(c.value);
    EXPECT_EQ(std::string_view(form.digits.data(), form.digits.size()), c.digits);
    EXPECT_EQ(form.k, c.k);
  }
}

// For a fixed exponent byte the power of ten used is fixed and rounding is
// monotonic, so y grows with the mantissa: checking the smallest and largest
// mantissa of each exponent byte shows 1 <= y < 10 (d0 is 1..9 and the digits
// stand for the value) for every real.
TEST(RealDigits, FormIsInRangeAtBothEndsOfEveryExponentByte) {
  for (int b = 1; b <= 255; ++b) {
    for (const std::uint64_t m : {top, limit - 1}) {
      SCOPED_TRACE(testing::Message() << "b = " << b << ", m = " << m);
      const Real value = make_real(m, b);
      const auto form = real_digits(value);
      ASSERT_GE(form.digits[0], '1');
      ASSERT_LE(form.digits[0], '9');
      ASSERT_GE(form.k, -39);
      ASSERT_LE(form.k, 38);
      const long double d = std::strtold(std::string(form.digits.data(), 12).c_str(), nullptr);
      const long double shown = d * std::pow(10.0L, form.k - 11);
      const long double exact = to_long_double(value);
      EXPECT_LT(std::fabs(shown - exact) / exact, 2e-11L);
    }
  }
  // Where y < 1 is fixed up, y is at most 1 - 2^-40, and ten times that still
  // rounds to below 10.
  const Real fixed_up = real_multiply(make_real(limit - 1, 128), real_from_integer(10));
  EXPECT_EQ(fixed_up.bytes[0], 132);
  EXPECT_LT(mantissa_of(fixed_up), std::uint64_t{10} << 36);
  EXPECT_EQ(real_digits(make_real(top, 1)).k, -39);
  EXPECT_EQ(real_digits(make_real(limit - 1, 255)).k, 38);
}

// These check against exact 128-bit integers, which only some compilers have.
#if defined(__SIZEOF_INT128__)
// The decimal form worked out step by step with the public arithmetic (the
// general division, not the one the form itself uses for powers of ten).
console::RealDigits form_by_steps(const Real& value) {
  console::RealDigits form;
  form.digits.fill('0');
  if (console::real_is_zero(value)) return form;
  Real magnitude = value;
  magnitude.bytes[5] &= 0x7F;
  int k = static_cast<int>(std::floor(((value.bytes[0] - 128) * 77 + 5) / 256.0));
  if (k == -39) k = -38;
  Real y = k <= 0 ? real_multiply(magnitude, real_power_of_ten(-k)) : real_divide(magnitude, real_power_of_ten(k));
  if (to_long_double(y) < 1) {
    y = real_multiply(y, real_from_integer(10));
    --k;
  }
  EXPECT_GE(to_long_double(y), 1);
  EXPECT_LT(to_long_double(y), 10);
  auto scaled = static_cast<std::uint64_t>((static_cast<u128>(mantissa_of(y)) * 100000000000u) >> (168 - y.bytes[0]));
  for (int i = 11; i >= 0; --i) {
    form.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  EXPECT_EQ(scaled, 0u);
  form.k = k;
  return form;
}

TEST(RealDigits, FormFollowsTheStepsForManyPatterns) {
  std::mt19937_64 generator(42);
  for (int b = 1; b <= 255; ++b) {
    for (int sample = 0; sample < 400; ++sample) {
      const std::uint64_t pattern = generator();
      const Real value = make_real(top | (pattern & (top - 1)), b, (pattern >> 63) != 0);
      const auto expected = form_by_steps(value);
      const auto form = real_digits(value);
      ASSERT_EQ(std::string_view(form.digits.data(), 12), std::string_view(expected.digits.data(), 12))
          << "b = " << b << ", pattern " << pattern;
      ASSERT_EQ(form.k, expected.k) << "b = " << b << ", pattern " << pattern;
    }
  }
}

// Multiples of the powers of ten themselves, and their neighbours: here the
// quotient by the power is a whole number, or next to one.
TEST(RealDigits, FormFollowsTheStepsNextToPowersOfTen) {
  for (int n = 0; n <= 38; ++n) {
    for (std::int32_t c = 1; c <= 99; ++c) {
      const Real multiple = real_multiply(real_power_of_ten(n), real_from_integer(c));
      for (int step = -2; step <= 2; ++step) {
        const std::uint64_t m = mantissa_of(multiple) + static_cast<std::uint64_t>(step);
        if (m < top || m >= limit) continue;
        const Real value = make_real(m, multiple.bytes[0]);
        const auto expected = form_by_steps(value);
        const auto form = real_digits(value);
        ASSERT_EQ(std::string_view(form.digits.data(), 12), std::string_view(expected.digits.data(), 12))
            << "10^" << n << " * " << c << " " << step;
        ASSERT_EQ(form.k, expected.k) << "10^" << n << " * " << c << " " << step;
      }
    }
  }
}
#endif

// ----------------------------------------------------------------------------
// Over many patterns: the text has the right shape, says the right number, and
// never exceeds 52 characters.

void check_text_shape(const Real& value, int decimals, const console::RealDigits& form) {
  const std::string text = text_of(value, decimals);
  ASSERT_LE(text.size(), console::real_text_capacity) << text;
  std::string_view rest = text;
  const bool minus = !rest.empty() && rest.front() == '-';
  ASSERT_EQ(minus, console::real_is_negative(value)) << text;
  if (minus) rest.remove_prefix(1);
  const std::size_t point = rest.find('.');
  const std::string_view integer_part = rest.substr(0, point);
  ASSERT_FALSE(integer_part.empty()) << text;
  for (const char c : integer_part) ASSERT_TRUE(c >= '0' && c <= '9') << text;
  ASSERT_TRUE(integer_part == "0" || integer_part.front() != '0') << text;
  const int shown_decimals = std::clamp(decimals, 0, 11);
  if (shown_decimals == 0) {
    ASSERT_EQ(point, std::string_view::npos) << text;
  } else {
    ASSERT_NE(point, std::string_view::npos) << text;
    const std::string_view fraction = rest.substr(point + 1);
    ASSERT_EQ(fraction.size(), static_cast<std::size_t>(shown_decimals)) << text;
    for (const char c : fraction) ASSERT_TRUE(c >= '0' && c <= '9') << text;
  }
  // k + 1 integer digits, one more after a carry; a single 0 below 1.
  if (form.k >= 0) {
    ASSERT_TRUE(integer_part.size() == static_cast<std::size_t>(form.k + 1) ||
                integer_part.size() == static_cast<std::size_t>(form.k + 2))
        << text;
  } else {
    ASSERT_EQ(integer_part.size(), 1u) << text;
  }
  // At most 11 significant digits.
  const std::size_t first = text.find_first_of("123456789");
  if (first != std::string::npos) {
    const std::size_t last = text.find_last_of("123456789");
    std::size_t significant = 0;
    for (std::size_t i = first; i <= last; ++i)
      if (text[i] != '.') ++significant;
    ASSERT_LE(significant, 11u) << text;
  }
  // The number it says: within half a unit of its last written place (the
  // 11th significant digit at most) plus the cut-off and the arithmetic's
  // error on the 12th digit.
  const long double magnitude = std::fabs(to_long_double(value));
  const long double said = std::fabs(std::strtold(text.c_str(), nullptr));
  if (magnitude == 0) {
    ASSERT_EQ(said, 0) << text;
  } else {
    const int last_place = std::max(-shown_decimals, form.k - 10);
    const long double allowed = 0.5L * std::pow(10.0L, last_place) + 5.0L * std::pow(10.0L, form.k - 11);
    ASSERT_LE(std::fabs(said - magnitude), allowed * (1 + 1e-15L)) << text;
  }
}

TEST(RealText, ManyPatternsGiveWellFormedTexts) {
  std::mt19937_64 generator(20261223);
  for (int b = 0; b <= 255; ++b) {
    for (int sample = 0; sample < 120; ++sample) {
      Real value;
      const std::uint64_t pattern = generator();
      for (int i = 1; i < 6; ++i)
        value.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pattern >> (8 * i));
      value.bytes[0] = static_cast<std::uint8_t>(b);
      // Also the ends of the mantissa range and all-nines-prone patterns.
      if (sample == 0) value = make_real(top, b, (pattern & 1) != 0);
      if (sample == 1) value = make_real(limit - 1, b, (pattern & 1) != 0);
      SCOPED_TRACE(testing::Message() << "b = " << b << ", sample " << sample);
      const auto form = real_digits(value);
      if (b == 0) {
        ASSERT_EQ(std::string_view(form.digits.data(), 12), "000000000000");
        ASSERT_EQ(form.k, 0);
      } else {
        ASSERT_GE(form.digits[0], '1');
        ASSERT_LE(form.digits[0], '9');
        ASSERT_GE(form.k, -39);
        ASSERT_LE(form.k, 38);
      }
      for (const char c : form.digits) ASSERT_TRUE(c >= '0' && c <= '9');
      for (int decimals = 0; decimals <= 15; ++decimals) {
        ASSERT_NO_FATAL_FAILURE(check_text_shape(value, decimals, form)) << "decimals " << decimals;
      }
    }
  }
}

// Reals right next to the rounding boundaries of 3 decimals (x.xxx5) and next
// to powers of ten, where the carry and the k fix-up meet.
TEST(RealText, ValuesNextToBoundariesAreWellFormed) {
  for (std::uint64_t p = 1; p <= 100000000000uLL; p *= 10) {
    for (const std::uint64_t numerator : {10 * p - 5, 10 * p + 5, 10 * p}) {
      const Real centre = nearest_real(numerator, 10000);
      for (int step = -3; step <= 3; ++step) {
        const Real value = make_real(mantissa_of(centre) + static_cast<std::uint64_t>(step), centre.bytes[0]);
        if (mantissa_of(value) < top || mantissa_of(value) >= limit) continue;
        SCOPED_TRACE(testing::Message() << numerator << "/10000 " << step);
        for (int decimals = 0; decimals <= 11; ++decimals) {
          ASSERT_NO_FATAL_FAILURE(check_text_shape(value, decimals, real_digits(value)));
        }
      }
    }
  }
}

// ----------------------------------------------------------------------------
// The arithmetic: exact, then rounded half up to 40 bits.

// These check against exact 128-bit integers, which only some compilers have.
#if defined(__SIZEOF_INT128__)
TEST(RealArithmetic, ProductsAreRoundedHalfUp) {
  std::mt19937_64 generator(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t m1 = top | (generator() & (top - 1));
    // Low bits zero in one factor half the time.
    std::uint64_t m2 = top | (generator() & (top - 1));
    if (i % 2 == 0) m2 &= ~((std::uint64_t{1} << 24) - 1);
    const bool n1 = (generator() & 1) != 0;
    const bool n2 = (generator() & 1) != 0;
    const Real product = real_multiply(make_real(m1, 120, n1), make_real(m2, 140, n2));
    const u128 exact = static_cast<u128>(m1) * m2;
    // exact * 2^(120 + 140 - 336) = result * 2^(b - 168), so the result's
    // mantissa stands for exact / 2^s with s = b - 92.
    const int s = product.bytes[0] - 92;
    ASSERT_TRUE(s == 39 || s == 40 || s == 41) << s;
    const std::uint64_t m = mantissa_of(product);
    const u128 rebuilt = static_cast<u128>(m) << s;
    const u128 half = u128{1} << (s - 1);
    // -half < rebuilt - exact <= half: nearest, ties away from zero.
    ASSERT_TRUE(rebuilt + half > exact && rebuilt <= exact + half) << i;
    ASSERT_EQ(console::real_is_negative(product), n1 != n2);
  }
}

TEST(RealArithmetic, QuotientsAreRoundedHalfUp) {
  std::mt19937_64 generator(11);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t m1 = top | (generator() & (top - 1));
    const std::uint64_t m2 = i % 3 == 0 ? m1 - (generator() & 3) : top | (generator() & (top - 1));
    if (m2 < top) continue;
    const bool n1 = (generator() & 1) != 0;
    const bool n2 = (generator() & 1) != 0;
    const Real quotient = real_divide(make_real(m1, 150, n1), make_real(m2, 100, n2));
    // m1/m2 * 2^50 = result * 2^(b - 168): result mantissa stands for
    // m1 * 2^s / m2 with s = 218 - b.
    const int s = 218 - quotient.bytes[0];
    ASSERT_TRUE(s == 38 || s == 39 || s == 40) << s;
    const std::uint64_t m = mantissa_of(quotient);
    // |m - m1 * 2^s / m2| <= 1/2, a tie going up: -m2 < 2(m m2 - m1 2^s) <= m2.
    const u128 twice_rebuilt = 2 * static_cast<u128>(m) * m2;
    const u128 twice_exact = static_cast<u128>(m1) << (s + 1);
    ASSERT_TRUE(twice_rebuilt + m2 > twice_exact && twice_rebuilt <= twice_exact + m2) << i;
    ASSERT_EQ(console::real_is_negative(quotient), n1 != n2);
  }
}
#endif

TEST(RealArithmetic, ExactCasesAndTies) {
  EXPECT_EQ(real_multiply(real_from_integer(7), real_from_integer(-6)), real_from_integer(-42));
  EXPECT_EQ(real_multiply(nearest_real(5, 2), real_from_integer(2)), real_from_integer(5));
  EXPECT_EQ(real_divide(real_from_integer(1), real_from_integer(3)), nearest_real(1, 3));
  EXPECT_EQ(real_divide(real_from_integer(1), real_from_integer(10)), nearest_real(1, 10));
  EXPECT_EQ(real_divide(real_from_integer(-49), real_from_integer(7)), real_from_integer(-7));
  // (2^39 + 1)(2^40 - 2) = 2^79 - 2: 2^40 - 2^-38 in units of 2^39 rounds up to
  // 2^40, which carries into the exponent: the product is 2.
  EXPECT_EQ(real_multiply(make_real(top + 1, 129), make_real(limit - 2, 129)), real_from_integer(2));
  // (2^40 - 1)^2 = 2^80 - 2^41 + 1 in units of 2^40 is 2^40 - 2 + 2^-40.
  EXPECT_EQ(real_multiply(make_real(limit - 1, 129), make_real(limit - 1, 129)), make_real(limit - 2, 130));
  // (2^39 + 2^19)^2 = 2^78 + 2^59 + 2^38: the dropped 2^38 is exactly half of
  // the last kept place 2^39, and the tie goes up.
  EXPECT_EQ(real_multiply(make_real(top + (1u << 19), 129), make_real(top + (1u << 19), 129)),
            make_real(top + (std::uint64_t{1} << 20) + 1, 129));
  // Zero and the sign of zero.
  EXPECT_TRUE(console::real_is_zero(real_multiply(Real{}, real_from_integer(3))));
  EXPECT_TRUE(console::real_is_zero(real_divide(Real{}, real_from_integer(3))));
}

TEST(RealArithmetic, OutOfRangeResultsGoToZeroOrTheLargestMagnitude) {
  const Real tiny = make_real(top, 1);
  const Real huge = make_real(limit - 1, 255);
  EXPECT_TRUE(console::real_is_zero(real_multiply(tiny, tiny)));
  EXPECT_EQ(real_multiply(huge, huge), huge);
  EXPECT_EQ(real_multiply(huge, make_real(limit - 1, 255, true)), make_real(limit - 1, 255, true));
  EXPECT_EQ(real_divide(real_from_integer(1), Real{}), huge);
  EXPECT_TRUE(console::real_is_zero(real_divide(tiny, huge)));
}

// ----------------------------------------------------------------------------
// The powers of ten: each table entry is the real nearest to its power, the
// rest are made from it by rounded multiplications by ten.

// These check against exact 128-bit integers, which only some compilers have.
#if defined(__SIZEOF_INT128__)
TEST(RealPowerOfTen, TableEntriesAreTheNearestReals) {
  for (int n = 0; n <= 36; n += 4) {
    SCOPED_TRACE(n);
    const Real power = real_power_of_ten(n);
    ASSERT_FALSE(console::real_is_negative(power));
    u128 exact = 1;
    for (int i = 0; i < n; ++i) exact *= 10;
    const u128 m = mantissa_of(power);
    const int e = power.bytes[0] - 168;
    if (e >= 0) {
      // |m 2^e - 10^n| < 2^(e-1) (no ties: 5^n is odd).
      const u128 rebuilt = m << e;
      const u128 distance = rebuilt > exact ? rebuilt - exact : exact - rebuilt;
      EXPECT_LT(2 * distance, u128{1} << e);
    } else {
      // |m - 10^n 2^-e| < 1/2.
      const u128 scaled = exact << -e;
      const u128 distance = m > scaled ? m - scaled : scaled - m;
      EXPECT_EQ(distance, 0u) << "10^" << n << " is exact";
    }
  }
}
#endif

TEST(RealPowerOfTen, OthersAreBuiltByRoundedMultiplications) {
  const Real ten = real_from_integer(10);
  for (int n = 0; n <= 38; ++n) {
    SCOPED_TRACE(n);
    if (n % 4 != 0) {
      EXPECT_EQ(real_power_of_ten(n), real_multiply(real_power_of_ten(n - 1), ten));
    }
    const long double ratio = to_long_double(real_power_of_ten(n)) / std::pow(10.0L, n);
    EXPECT_LT(std::fabs(ratio - 1), 4e-12L);
  }
  // The powers below 10^13 are whole numbers of 40 bits or fewer, exact.
  EXPECT_EQ(real_power_of_ten(9), real_from_integer(1000000000));
  EXPECT_EQ(real_power_of_ten(13), nearest_real(10000000000000, 1));
}

}  // namespace
