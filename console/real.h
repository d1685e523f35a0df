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
#include <cstdint>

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
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                            : static_cast<std::uint64_t>(value);
  const int top_bit = std::bit_width(magnitude) - 1;
  const std::uint64_t mantissa = magnitude << (39 - top_bit);
  result.bytes[0] = static_cast<std::uint8_t>(129 + top_bit);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  result.bytes[5] &= 0x7F;
  if (value < 0) result.bytes[5] |= 0x80;
  return result;
}

}  // namespace console
