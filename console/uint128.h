// The 128-bit unsigned integer of the real type's arithmetic. Where the
// compiler has one (`unsigned __int128`), `u128` is it; elsewhere, and with
// LAB6_PORTABLE_U128 defined, it is `Uint128`: two 64-bit halves with just
// the operations that arithmetic needs, in plain C++.
#pragma once

#include <cstdint>

namespace console {

class Uint128 {
 public:
  constexpr Uint128() = default;
  constexpr Uint128(std::uint64_t low) : low_(low) {}  // implicit, as a built-in integer converts
  constexpr Uint128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  // The low 64 bits, as a cast of a built-in integer gives them.
  constexpr explicit operator std::uint64_t() const { return low_; }

  friend constexpr bool operator==(const Uint128&, const Uint128&) = default;

  // The exact product of two 64-bit numbers, from four 32 × 32-bit products.
  static constexpr Uint128 product(std::uint64_t left, std::uint64_t right) {
    constexpr std::uint64_t mask = 0xFFFF'FFFF;
    const std::uint64_t low_low = (left & mask) * (right & mask);
    const std::uint64_t low_high = (left & mask) * (right >> 32);
    const std::uint64_t high_low = (left >> 32) * (right & mask);
    const std::uint64_t high_high = (left >> 32) * (right >> 32);
    // Bits 32 to 95 of the sum, at most 3 * (2^32 - 1): no overflow.
    const std::uint64_t middle = (low_low >> 32) + (low_high & mask) + (high_low & mask);
    return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32), (middle << 32) | (low_low & mask)};
  }

  // Modulo 2^128, as a built-in's.
  friend constexpr Uint128 operator+(const Uint128& left, const Uint128& right) {
    const std::uint64_t low = left.low_ + right.low_;
    const std::uint64_t carry = low < left.low_ ? 1 : 0;
    return {left.high_ + right.high_ + carry, low};
  }

  // Shifts by 0 to 127 places.
  friend constexpr Uint128 operator<<(const Uint128& value, int places) {
    if (places == 0) return value;
    if (places >= 64) return {value.low_ << (places - 64), 0};
    return {(value.high_ << places) | (value.low_ >> (64 - places)), value.low_ << places};
  }
  friend constexpr Uint128 operator>>(const Uint128& value, int places) {
    if (places == 0) return value;
    if (places >= 64) return {0, value.high_ >> (places - 64)};
    return {value.high_ >> places, (value.low_ >> places) | (value.high_ << (64 - places))};
  }

  // The quotient by a non-zero 64-bit divisor, rounded down: the high half
  // divides as it is, then the low half's bits come down one at a time onto
  // the remainder (which stays below the divisor).
  friend constexpr Uint128 operator/(const Uint128& dividend, std::uint64_t divisor) {
    const std::uint64_t high = dividend.high_ / divisor;
    std::uint64_t remainder = dividend.high_ % divisor;
    std::uint64_t low = 0;
    for (int bit = 63; bit >= 0; --bit) {
      // Doubling the remainder may carry out of 64 bits; the true value is
      // then above the divisor, and the subtraction modulo 2^64 is exact.
      const bool carry = (remainder >> 63) != 0;
      remainder = (remainder << 1) | ((dividend.low_ >> bit) & 1);
      low <<= 1;
      if (carry || remainder >= divisor) {
        remainder -= divisor;
        low |= 1;
      }
    }
    return {high, low};
  }

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__) && !defined(LAB6_PORTABLE_U128)
__extension__ using u128 = unsigned __int128;
constexpr u128 wide_product(std::uint64_t left, std::uint64_t right) { return static_cast<u128>(left) * right; }
#else
using u128 = Uint128;
constexpr u128 wide_product(std::uint64_t left, std::uint64_t right) { return Uint128::product(left, right); }
#endif

}  // namespace console
