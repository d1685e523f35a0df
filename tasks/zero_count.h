// "ПРОЦЕДУРА": fills two 21 x 21 matrices from the generator and shows how
// many zeros each holds.
#pragma once

#include <array>
#include <cstdint>

#include "console/real.h"

namespace tasks {

inline constexpr int matrix_size = 21;
using Matrix = std::array<std::array<console::Real, matrix_size>, matrix_size>;

extern Matrix matrix_a;
extern Matrix matrix_b;
extern std::int16_t zeros_a;
extern std::int16_t zeros_b;

void count_zeros_in_random_matrices();

}  // namespace tasks
