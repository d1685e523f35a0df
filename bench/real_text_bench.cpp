// The fixed-point text of a real with 3 decimals, next to the standard
// library's two ways of writing the same number (the double equal to the
// real: every real is exactly a double) with 3 decimals.
//
// Each iteration writes one value; the values go round a fixed mix. Mix 0:
// whole numbers 0 to 49 and a spread of fractions, big and tiny values. Mix 1:
// the whole numbers 0 to 49 only, which is what the program itself holds.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/real.h"

namespace {

using console::Real;

// Both operands become reals before dividing, so 1/3 is already rounded to a real here. The
// doubles made from it later carry that same rounding, not the nearest double to 1/3.
Real ratio(std::int32_t numerator, std::int32_t denominator) {
  return console::real_divide(console::real_from_integer(numerator), console::real_from_integer(denominator));
}

// Takes the sign off the power and divides instead, so the power of ten asked for is never below
// 10^0: a power of -4 divides by 10^4.
Real scaled(const Real& value, int power) {
  return power >= 0 ? console::real_multiply(value, console::real_power_of_ten(power))
                    : console::real_divide(value, console::real_power_of_ten(-power));
}

// Mix 1 stops after the 50 whole numbers; any other number gives the full mix, which starts with
// the same 50.
std::vector<Real> value_mix(int mix) {
  std::vector<Real> values;
  values.reserve(50);
  for (std::int32_t i = 0; i < 50; ++i) values.push_back(console::real_from_integer(i));
  if (mix == 1) return values;
  // Fractions.
  for (const auto& [n, d] : std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2},
                                                                               {1, 4},
                                                                               {5, 2},
                                                                               {-5, 4},
                                                                               {1, 3},
                                                                               {2, 3},
                                                                               {1234567, 10000},
                                                                               {1, 1000},
                                                                               {99999, 10000},
                                                                               {314159, 100000},
                                                                               {-4, 10000},
                                                                               {271828, 100000},
                                                                               {-7, 8},
                                                                               {22, 7},
                                                                               {1, 7},
                                                                               {999, 1000}})
    values.push_back(ratio(n, d));
  // Big values.
  for (const int p : {4, 6, 9, 12, 15, 20, 30, 38}) values.push_back(scaled(ratio(1234567, 1000000), p));
  // Tiny values.
  for (const int p : {-4, -6, -9, -12, -20, -30, -38}) values.push_back(scaled(ratio(-1234567, 1000000), p));
  // 81 values by now: 50 whole numbers, 16 fractions, 8 big and 7 tiny ones. The biggest, about
  // 1.23e38, still lies below 2^127 (about 1.7e38), the limit of the format `to_double` decodes.
  return values;
}

double to_double(const Real& value) {
  // Zero has to leave first: the leading one bit set below would turn it into a nonzero number.
  if (console::real_is_zero(value)) return console::real_is_negative(value) ? -0.0 : 0.0;
  std::uint64_t mantissa = 0;
  // Byte 5 is the most significant and byte 1 the least, so the loop runs downwards.
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | value.bytes[static_cast<std::size_t>(i)];
  // The top stored bit is not part of the magnitude; the leading one, which is implied, takes its
  // place.
  mantissa = (mantissa & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39);
  // 168 is 129 + 39: 1.0 has exponent byte 129 and mantissa 2^39, giving 2^39 * 2^-39. For 2.5 the
  // byte is 130 and the mantissa 1.25 * 2^39, giving 1.25 * 2^1. Forty bits fit a double's 53, so
  // nothing is rounded.
  const double magnitude = std::ldexp(static_cast<double>(mantissa), value.bytes[0] - 168);
  return console::real_is_negative(value) ? -magnitude : magnitude;
}

// Keeps the order of `value_mix`, so all three benchmarks meet the same numbers in the same
// sequence.
std::vector<double> double_mix(int mix) {
  std::vector<double> doubles;
  for (const Real& value : value_mix(mix)) doubles.push_back(to_double(value));
  return doubles;
}

void real_text_3(benchmark::State& state) {
  // Built before the loop, so making the values is not timed.
  const std::vector<Real> values = value_mix(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    const auto text = console::real_text(values[next], 3);
    benchmark::DoNotOptimize(text);
    // A compare and reset costs less inside the timed loop than a division for the remainder.
    if (++next == values.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void to_chars_fixed_3(benchmark::State& state) {
  const std::vector<double> values = double_mix(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  char buffer[64];
  for (auto _ : state) {
    // The longest text is 39 digits, a point and 3 decimals, 43 characters, so 64 bytes are
    // enough.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[next], std::chars_format::fixed, 3);
    benchmark::DoNotOptimize(result);
    // The result holds only a pointer and an error code; the characters need keeping alive too.
    benchmark::DoNotOptimize(buffer);
    if (++next == values.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void snprintf_3f(benchmark::State& state) {
  const std::vector<double> values = double_mix(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  char buffer[64];
  for (auto _ : state) {
    // Also writes a terminating null, 44 bytes at most here, and interprets the format string on
    // each call.
    const int length = std::snprintf(buffer, sizeof buffer, "%.3f", values[next]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
    if (++next == values.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(real_text_3)->ArgName("mix")->Arg(0)->Arg(1);
BENCHMARK(to_chars_fixed_3)->ArgName("mix")->Arg(0)->Arg(1);
BENCHMARK(snprintf_3f)->ArgName("mix")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
