// The program's real type: six bytes, an exponent byte and a 40-bit mantissa.
//
// Byte 0 is the exponent byte b (0 means the value is zero, whatever the other
// bytes hold). Bytes 1 to 5 hold the 39 mantissa bits below the implied
// leading 1, least significant byte first; bit 7 of byte 5 is the sign. A
// non-zero value is (-1)^s * m * 2^(b - 168) with 2^39 <= m < 2^40. Every one
// of the 2^48 patterns is a valid value.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

struct Real {
  std::array<std::uint8_t, 6> bytes{};
  friend constexpr bool operator==(const Real&, const Real&) = default;
};

constexpr bool real_is_zero(const Real& value) { return value.bytes[0] == 0; }
constexpr bool real_is_negative(const Real& value) { return (value.bytes[5] & 0x80) != 0; }

// The whole number `value`, exactly: a 32-bit magnitude always fits the mantissa.
constexpr Real real_from_integer(std::int32_t value) {
  Real result;
  if (value == 0) return result;
  const std::uint64_t magnitude = value < 0
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                      : static_cast<std::uint64_t>(value);
  const int top_bit = static_cast<int>(std::bit_width(magnitude)) - 1;
  const std::uint64_t mantissa = magnitude << (39 - top_bit);
  result.bytes[0] = static_cast<std::uint8_t>(129 + top_bit);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  result.bytes[5] &= 0x7F;
  if (value < 0) result.bytes[5] |= 0x80;
  return result;
}

// Arithmetic in the real type itself. The product and the quotient are worked
// out exactly and then rounded half up (on the magnitude) to a 40-bit
// mantissa. A result below the smallest magnitude becomes zero, one above the
// largest becomes the largest magnitude with the result's sign, and so does a
// quotient by zero; the number text below never comes near either end.
Real real_multiply(const Real& left, const Real& right);
Real real_divide(const Real& dividend, const Real& divisor);

// 10^n for 0 <= n <= 38, as the number text builds it: the real nearest to
// 10^(4 * (n / 4)) from a fixed table, then n % 4 multiplications by ten.
Real real_power_of_ten(int n);

// The decimal form of |value|: |value| = d0.d1...d11 * 10^k with every further
// digit cut off. For a non-zero value d0 is '1' to '9' and -39 <= k <= 38;
// zero gives twelve '0' and k = 0.
struct RealDigits {
  std::array<char, 12> digits{};
  int k = 0;
};
RealDigits real_digits(const Real& value);

// The fixed-point text of one number: a minus sign, at most 39 integer digits,
// a point and at most 11 decimals.
inline constexpr std::size_t real_text_capacity = 52;

struct RealText {
  std::array<char, real_text_capacity> characters{};
  std::size_t length = 0;
  constexpr std::string_view view() const { return {characters.data(), length}; }
  constexpr operator std::string_view() const { return view(); }
};

// `value` in fixed-point form with `decimals` decimals (a negative count acts
// as 0, more than 11 as 11), rounded half up on its 12-digit decimal form and
// showing at most 11 significant digits.
RealText real_text(const Real& value, int decimals);

}  // namespace console
