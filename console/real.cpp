// The six-byte real type's arithmetic and its fixed-point text.
//
// Inside this file a non-zero real is held unpacked: the 40-bit mantissa m
// with its leading 1 (2^39 <= m < 2^40) and the exponent byte b, so that the
// magnitude is m * 2^(b - 168). Products and quotients are exact in 128-bit
// integers before they are rounded half up back to 40 bits.
#include "console/real.h"

#include <algorithm>

#include "console/uint128.h"

namespace console {
namespace {

constexpr std::uint64_t mantissa_top = std::uint64_t{1} << 39;    // the leading 1
constexpr std::uint64_t mantissa_limit = std::uint64_t{1} << 40;  // one past the largest mantissa

struct Unpacked {
  std::uint64_t mantissa;  // 2^39 <= mantissa < 2^40
  int exponent;            // the exponent byte, 1 to 255
};

constexpr Unpacked unpack(const Real& value) {
  std::uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | value.bytes[static_cast<std::size_t>(i)];
  mantissa = (mantissa & (mantissa_top - 1)) | mantissa_top;
  return {mantissa, value.bytes[0]};
}

// The real with magnitude mantissa * 2^(exponent - 168) and the given sign;
// the exponent is brought into 1..255 by going to zero or to the largest
// magnitude.
constexpr Real pack(std::uint64_t mantissa, int exponent, bool negative) {
  Real result;
  if (exponent < 1) {
    result.bytes[5] = negative ? 0x80 : 0x00;
    return result;
  }
  if (exponent > 255) {
    exponent = 255;
    mantissa = mantissa_limit - 1;
  }
  result.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 5; ++i)
    result.bytes[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  result.bytes[5] = static_cast<std::uint8_t>((result.bytes[5] & 0x7F) | (negative ? 0x80 : 0x00));
  return result;
}

// A mantissa rounded up to 2^40 carries into the exponent.
constexpr Unpacked carried(std::uint64_t mantissa, int exponent) {
  if (mantissa == mantissa_limit) return {mantissa_top, exponent + 1};
  return {mantissa, exponent};
}

// The exact product of two mantissas (2^78 <= P < 2^80), rounded half up to
// 40 bits; the exponent byte of the result (before any range check).
constexpr Unpacked multiply(Unpacked left, Unpacked right) {
  const u128 product = wide_product(left.mantissa, right.mantissa);
  const bool wide = (product >> 79) != 0;
  const int shift = wide ? 40 : 39;
  auto mantissa = static_cast<std::uint64_t>((product + (u128{1} << (shift - 1))) >> shift);
  const int exponent = left.exponent + right.exponent - 168 + shift;
  return carried(mantissa, exponent);
}

// The exact quotient of two mantissas, scaled into 40 bits and rounded half
// up. The scaled dividend m1 * 2^s is below 2^80 and the divisor below 2^40,
// so it is done as two 64-bit long-division steps of 20 and s - 20 bits.
constexpr Unpacked divide(Unpacked dividend, Unpacked divisor) {
  const bool at_least_one = dividend.mantissa >= divisor.mantissa;
  const int shift = at_least_one ? 39 : 40;
  const std::uint64_t high_part = dividend.mantissa << 20;
  const std::uint64_t high_quotient = high_part / divisor.mantissa;
  const std::uint64_t low_part = (high_part % divisor.mantissa) << (shift - 20);
  std::uint64_t mantissa = (high_quotient << (shift - 20)) + low_part / divisor.mantissa;
  const std::uint64_t remainder = low_part % divisor.mantissa;
  // Half up. An exact half never occurs here (it would need the divisor to
  // hold 2^(s+1) as a factor), so this is simply the nearest quotient.
  if (2 * remainder >= divisor.mantissa) ++mantissa;
  const int exponent = dividend.exponent - divisor.exponent + 168 - shift;
  return carried(mantissa, exponent);
}

// The reals nearest to 10^0, 10^4, ..., 10^36, byte 0 to byte 5. 10^0 to 10^16
// are exact; the others are rounded to the nearest 40-bit mantissa (there are
// no ties, since 5^n is odd).
constexpr std::array<Real, 10> nearest_powers_of_ten{{
    {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 10^0
    {{0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}},  // 10^4
    {{0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}},  // 10^8
    {{0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}},  // 10^12
    {{0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}},  // 10^16
    {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}},  // 10^20
    {{0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}},  // 10^24
    {{0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}},  // 10^28
    {{0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}},  // 10^32
    {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}},  // 10^36
}};

constexpr Unpacked ten{std::uint64_t{10} << 36, 132};

// 10^0 to 10^38 exactly as the number text builds them: the table entry, then zero to
// three multiplications by ten, each rounded. Worked out once, at compile time.
constexpr std::array<Unpacked, 39> build_powers_of_ten() {
  std::array<Unpacked, 39> powers{};
  for (std::size_t n = 0; n < powers.size(); ++n) {
    Unpacked power = unpack(nearest_powers_of_ten[n / 4]);
    for (std::size_t i = 0; i < n % 4; ++i) power = multiply(power, ten);
    powers[n] = power;
  }
  return powers;
}

constexpr std::array<Unpacked, 39> powers_of_ten = build_powers_of_ten();

// The decimal form of |value|: writes the twelve digits to `digits` and
// returns k.
inline int decimal_form(const Real& value, char* digits) {
  if (real_is_zero(value)) {
    std::fill_n(digits, 12, '0');
    return 0;
  }
  const Unpacked magnitude = unpack(value);
  // k from the exponent byte alone; 77/256 is a little below log10(2). The
  // shift of a negative number rounds towards minus infinity.
  int k = ((magnitude.exponent - 128) * 77 + 5) >> 8;
  if (k == -39) k = -38;  // 10^39 is beyond the type; the fix-up below covers it
  Unpacked y = k <= 0 ? multiply(magnitude, powers_of_ten[static_cast<std::size_t>(-k)])
                      : divide(magnitude, powers_of_ten[static_cast<std::size_t>(k)]);
  if (y.exponent <= 128) {  // y < 1
    y = multiply(y, ten);
    --k;
  }
  // Now 1 <= y < 10, that is, y's exponent byte is 129 to 132, and the
  // digits are floor(y * 10^11), twelve of them, cut off.
  auto scaled = static_cast<std::uint64_t>(wide_product(y.mantissa, 100'000'000'000u) >> (168 - y.exponent));
  for (int i = 11; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  return k;
}

}  // namespace

Real real_multiply(const Real& left, const Real& right) {
  const bool negative = real_is_negative(left) != real_is_negative(right);
  if (real_is_zero(left) || real_is_zero(right)) return pack(0, 0, negative);
  const Unpacked product = multiply(unpack(left), unpack(right));
  return pack(product.mantissa, product.exponent, negative);
}

Real real_divide(const Real& dividend, const Real& divisor) {
  const bool negative = real_is_negative(dividend) != real_is_negative(divisor);
  if (real_is_zero(divisor)) return pack(0, 256, negative);
  if (real_is_zero(dividend)) return pack(0, 0, negative);
  const Unpacked quotient = divide(unpack(dividend), unpack(divisor));
  return pack(quotient.mantissa, quotient.exponent, negative);
}

Real real_power_of_ten(int n) {
  const Unpacked power = powers_of_ten[static_cast<std::size_t>(std::clamp(n, 0, 38))];
  return pack(power.mantissa, power.exponent, false);
}

RealDigits real_digits(const Real& value) {
  RealDigits result;
  result.k = decimal_form(value, result.digits.data());
  return result;
}

// The longest text: a sign, 39 integer digits, the point and 11 decimals.
static_assert(real_text_capacity == 1 + 39 + 1 + 11);

RealText real_text(const Real& value, int decimals) {
  decimals = std::clamp(decimals, 0, 11);
  char digits[12];
  int k = decimal_form(value, digits);

  // The digits kept down to the last decimal place, rounded on the string.
  int length = 0;
  int keep = decimals + k + 1;
  if (keep >= 0) {
    if (keep >= 12) keep = 11;
    length = keep;
    if (digits[keep] >= '5') {
      int last = keep - 1;
      while (last >= 0 && digits[last] == '9') --last;
      if (last < 0) {  // the carry passed d0
        digits[0] = '1';
        length = 1;
        ++k;
      } else {
        ++digits[last];
        length = last + 1;
      }
    }
  }

  RealText text;
  char* out = text.characters.data();
  int next = 0;  // the next digit of the string to write; past its end they are 0
  const auto digit = [&] { return next < length ? digits[next++] : '0'; };
  if (real_is_negative(value)) *out++ = '-';
  if (k < 0) {
    *out++ = '0';
  } else {
    for (int i = 0; i <= k; ++i) *out++ = digit();
  }
  if (decimals > 0) {
    *out++ = '.';
    int written = 0;
    if (k < 0) {
      const int zeros = std::min(-k - 1, decimals);
      for (; written < zeros; ++written) *out++ = '0';
    }
    for (; written < decimals; ++written) *out++ = digit();
  }
  text.length = static_cast<std::size_t>(out - text.characters.data());
  return text;
}

}  // namespace console
