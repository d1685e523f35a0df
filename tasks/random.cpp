/*
 * Each draw advances the shared state first, so even random_below(0) uses a step.
 */
#include "tasks/random.h"

namespace tasks {

std::uint32_t random_seed = 0;

void random_step() { random_seed = random_seed * 134775813u + 1u; }

std::uint16_t random_below(std::uint16_t n) {
  random_step();
  if (n == 0) return 0;
  return static_cast<std::uint16_t>((random_seed >> 16) % n);
}

}  // namespace tasks
