// The generator behind the random matrices: a 32-bit linear congruential
// generator that starts from 0 on every run and is never reseeded.
#pragma once

#include <cstdint>

namespace tasks {

// The whole state of the generator.
extern std::uint32_t random_seed;

// One step: seed * 134775813 + 1, modulo 2^32.
void random_step();
// A step, then the new state's upper 16 bits modulo n (0 when n is 0).
std::uint16_t random_below(std::uint16_t n);

}  // namespace tasks
