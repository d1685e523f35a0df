// What the DOS programs' run-time offers them beyond what the compiler
// calls by itself (runtime.cpp).
#pragma once

#include <bit>
#include <cstdint>

namespace dos {

// The status of a program that stopped through abort(), which no program
// here does on purpose.
inline constexpr std::uint8_t abort_status = 3;

// `function` runs once before the process ends through `end` or abort():
// the program's one way to put back what it took (interrupt vectors).
void at_end(void (*function)());
// Runs the function given to `at_end`, then ends the process with `status`.
[[noreturn]] void end(std::uint8_t status);

struct Quotient {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
};

// Unsigned 64-bit division, one quotient bit at a time from the dividend's
// highest set bit down, in the operations a 386 has for 32-bit halves
// (shifts, comparisons, subtraction). The divisor must not be 0 (the real
// arithmetic never divides by 0); the result is then meaningless.
constexpr Quotient divide(std::uint64_t dividend, std::uint64_t divisor) {
  Quotient q;
  for (int bit = static_cast<int>(std::bit_width(dividend)) - 1; bit >= 0; --bit) {
    // The remainder stays below the divisor, so doubling it cannot overflow
    // unless the divisor is above 2^63; the carry then says it is larger.
    const bool carry = (q.remainder >> 63) != 0;
    q.remainder = (q.remainder << 1) | ((dividend >> bit) & 1);
    q.quotient <<= 1;
    if (carry || q.remainder >= divisor) {
      q.remainder -= divisor;
      q.quotient |= 1;
    }
  }
  return q;
}

}  // namespace dos
