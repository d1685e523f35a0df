// The real arithmetic's two-halves 128-bit integer, operation by operation,
// against the compiler's own 128-bit integer: on a table of edge cases and on
// millions of pseudo-random operands.
#include "console/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

// The compiler's 128-bit integer is the oracle, so these tests need one.
#if defined(__SIZEOF_INT128__)

namespace {

using console::Uint128;
// The type is not standard C++; the keyword keeps a pedantic build from complaining about it.
__extension__ using Native = unsigned __int128;

// The build's choice: its own form when it was asked for, else the compiler's.
#if defined(LAB6_PORTABLE_U128)
static_assert(std::is_same_v<console::u128, Uint128>);
#else
static_assert(std::is_same_v<console::u128, Native>);
#endif

// Used for each of the four random loops below: products, sums, shifts and quotients.
constexpr int random_operations = 2'000'000;

// The high half is widened before the shift, since shifting a 64-bit value by 64 places is
// undefined.
Native native(const Uint128& value) { return (Native{value.high()} << 64) | value.low(); }
// The second cast drops the upper 64 bits, which leaves the low half.
Uint128 halves(Native value) { return {static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value)}; }

// As high'low in hexadecimal.
testing::Message hex(Native value) {
  // Standard streams have no output for the built-in 128-bit type, so the halves are printed one
  // by one. The low half is not padded with zeros: 2^64 + 1 comes out as 0x1'1.
  return testing::Message() << std::hex << "0x" << static_cast<std::uint64_t>(value >> 64) << "'"
                            << static_cast<std::uint64_t>(value);
}

// The 64-bit values where halves, carries and borrows change.
const std::vector<std::uint64_t>& edge_halves() {
  // 2^39 and 2^40 - 1 are the smallest and the largest 40-bit numbers, the bounds of the mantissas
  // that the quotient test divides by.
  static const std::vector<std::uint64_t> values{
      0,
      1,
      2,
      3,
      0xFFFF'FFFE,
      0xFFFF'FFFF,
      0x1'0000'0000,
      0x1'0000'0001,
      std::uint64_t{1} << 39,
      (std::uint64_t{1} << 40) - 1,
      0x7FFF'FFFF'FFFF'FFFF,
      0x8000'0000'0000'0000,
      0x8000'0000'8000'0000,
      0x5555'5555'5555'5555,
      0xAAAA'AAAA'AAAA'AAAA,
      0xFFFF'FFFF'0000'0000,
      0xFFFF'FFFF'FFFF'FFFE,
      0xFFFF'FFFF'FFFF'FFFF,
  };
  return values;
}

// Every pair of edge halves, as 128-bit values.
std::vector<Native> edge_values() {
  // 18 halves make 18 * 18 = 324 values. Those with a zero high half are the plain 64-bit numbers.
  std::vector<Native> values;
  for (const std::uint64_t high : edge_halves())
    for (const std::uint64_t low : edge_halves()) values.push_back((Native{high} << 64) | low);
  return values;
}

// Pseudo-random 64-bit operands of every width, with long runs of ones at the
// top and of zeros at the bottom a quarter of the time each.
std::uint64_t random_half(std::mt19937_64& generator) {
  const std::uint64_t bits = generator();
  // From 0 to 63, so the shifts below stay within the width of the type.
  const auto places = static_cast<int>(generator() % 64);
  switch (generator() % 4) {
    case 0:
      return bits;
    case 1:
      return bits >> places;
    case 2:
      // The zeros shifted in at the top become ones: with 60 places the result is at least
      // 0xFFFF'FFFF'FFFF'FFF0.
      return ~(bits >> places);
    default:
      return bits << places;
  }
}

Native random_value(std::mt19937_64& generator) {
  // Drawn in a statement of its own, because the order in which the operands of | are evaluated is
  // not fixed. Two draws in one expression could give other operands with another compiler.
  const std::uint64_t high = random_half(generator);
  return (Native{high} << 64) | random_half(generator);
}

TEST(Uint128, HalvesConvertAndCompareAsTheBuiltIn) {
  const std::vector<Native> values = edge_values();
  for (const Native value : values) {
    const Uint128 same = halves(value);
    // Converting to 64 bits must keep the low half and drop the high one, as the built-in type
    // does.
    ASSERT_EQ(static_cast<std::uint64_t>(same), static_cast<std::uint64_t>(value)) << hex(value);
    // Compared inside ASSERT_TRUE so that the test library need not print a 128-bit value; hex
    // supplies the text.
    ASSERT_TRUE(native(same) == value) << hex(value);
  }
  for (const Native left : values)
    for (const Native right : values)
      ASSERT_EQ(halves(left) == halves(right), left == right) << hex(left) << " == " << hex(right);
  // From a 64-bit number, as `u128{1}` and the comparison with 0 use it.
  for (const std::uint64_t half : edge_halves()) {
    ASSERT_TRUE(native(Uint128{half}) == Native{half}) << half;
    // Zero is the one edge half for which the comparison must be false.
    ASSERT_EQ(Uint128{half} != 0, half != 0) << half;
  }
}

TEST(Uint128, ProductsAreTheBuiltInProducts) {
  const auto check = [](std::uint64_t left, std::uint64_t right) {
    // One operand is widened first; otherwise the multiplication would be done in 64 bits and lose
    // the high half of the expected product.
    const Native expected = Native{left} * right;
    const Native got = native(Uint128::product(left, right));
    if (got == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << hex(left) << " * " << hex(right) << ": " << hex(got) << ", not "
                                       << hex(expected);
  };
  for (const std::uint64_t left : edge_halves())
    for (const std::uint64_t right : edge_halves()) ASSERT_TRUE(check(left, right));
  // A fixed seed, and the generator's sequence is set by the standard, so a failing pair comes up
  // again in the next run.
  std::mt19937_64 generator(1);
  for (int i = 0; i < random_operations; ++i) {
    const std::uint64_t left = random_half(generator);
    ASSERT_TRUE(check(left, random_half(generator)));
  }
}

TEST(Uint128, SumsAreTheBuiltInSumsModulo2To128) {
  const auto check = [](Native left, Native right) {
    // Unsigned, so it wraps: all 128 bits set plus 1 is 0. A low half of all ones plus 1 must
    // carry into the high half.
    const Native expected = left + right;
    const Native got = native(halves(left) + halves(right));
    if (got == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << hex(left) << " + " << hex(right) << ": " << hex(got) << ", not "
                                       << hex(expected);
  };
  const std::vector<Native> values = edge_values();
  for (const Native left : values)
    for (const Native right : values) ASSERT_TRUE(check(left, right));
  std::mt19937_64 generator(2);
  for (int i = 0; i < random_operations; ++i) {
    const Native left = random_value(generator);
    ASSERT_TRUE(check(left, random_value(generator)));
  }
}

TEST(Uint128, ShiftsAreTheBuiltInShifts) {
  // Both directions are computed for each value and count; the message names the one that differs.
  const auto check = [](Native value, int places) {
    const Native left = native(halves(value) << places);
    const Native right = native(halves(value) >> places);
    if (left != value << places)
      return testing::AssertionFailure() << hex(value) << " << " << places << ": " << hex(left);
    if (right != value >> places)
      return testing::AssertionFailure() << hex(value) << " >> " << places << ": " << hex(right);
    return testing::AssertionSuccess();
  };
  // Stops at 127, since shifting the built-in type by 128 is undefined. Counts 0 and 64 matter
  // most for a value in two halves: at 0 nothing may cross between them, at 64 one half moves over
  // whole.
  for (const Native value : edge_values())
    for (int places = 0; places < 128; ++places) ASSERT_TRUE(check(value, places));
  std::mt19937_64 generator(3);
  for (int i = 0; i < random_operations; ++i) {
    const Native value = random_value(generator);
    ASSERT_TRUE(check(value, static_cast<int>(generator() % 128)));
  }
}

TEST(Uint128, QuotientsAreTheBuiltInQuotients) {
  // The divisor has 64 bits but the quotient may need all 128: dividing by 1 must give the
  // dividend back.
  const auto check = [](Native dividend, std::uint64_t divisor) {
    const Native expected = dividend / divisor;
    const Native got = native(halves(dividend) / divisor);
    if (got == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << hex(dividend) << " / " << hex(divisor) << ": " << hex(got) << ", not "
                                       << hex(expected);
  };
  for (const Native dividend : edge_values())
    for (const std::uint64_t divisor : edge_halves()) {
      // The edge halves include 0, and the built-in division by zero is undefined, so there is
      // nothing to compare with.
      if (divisor != 0) {
        ASSERT_TRUE(check(dividend, divisor));
      }
    }
  std::mt19937_64 generator(4);
  for (int i = 0; i < random_operations; ++i) {
    const Native dividend = random_value(generator);
    const std::uint64_t divisor = random_half(generator);
    // A random divisor can be 0 as well, for example when a small number is shifted right until
    // nothing is left.
    if (divisor != 0) {
      ASSERT_TRUE(check(dividend, divisor));
    }
  }
  // The divisions the real arithmetic makes: 2^103 by 40-bit mantissas.
  for (std::uint64_t mantissa = (std::uint64_t{1} << 39) + 1; mantissa < std::uint64_t{1} << 40;
       mantissa += 0x1'2345'6789)
    ASSERT_TRUE(check(Native{1} << 103, mantissa));
}

}  // namespace

#endif
