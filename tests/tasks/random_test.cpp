#include "tasks/random.h"

#include <gtest/gtest.h>

namespace {

using tasks::random_below;
using tasks::random_seed;

TEST(RandomBelow, FollowsTheSequenceFromZero) {
  // Draws made as the zero count makes them: below 40, below 50, in turn.
  random_seed = 0;
  const std::uint16_t first_draws[] = {0, 6, 29, 26, 6, 17, 5, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(random_below(i % 2 == 0 ? 40 : 50), first_draws[i]) << "draw " << i;

  struct Case {
    const char* what;
    std::uint32_t seed_before;
    int steps;  // draws below 40 and 50 in turn
    std::uint32_t seed_after;
  };
  const Case cases[] = {
      {"one step", 0, 1, 1},
      {"two steps", 0, 2, 134775814},
      {"three steps", 0, 3, 3698175007u},
      {"one use of the command", 0, 882, 374523414},
      {"two uses", 0, 1764, 911688636},
      {"wraps around", 0xFFFFFFFF, 1, 0xFFFFFFFFu * 134775813u + 1u},
  };
  for (const Case& c : cases) {
    random_seed = c.seed_before;
    for (int i = 0; i < c.steps; ++i) random_below(i % 2 == 0 ? 40 : 50);
    EXPECT_EQ(random_seed, c.seed_after) << c.what;
  }
}

TEST(RandomBelow, EdgesOfTheRange) {
  struct Case {
    std::uint32_t seed_before;
    std::uint16_t n;
    std::uint16_t result;
  };
  // A seed whose next state has 65535 in its upper half: solve s*a+1 = 0xFFFF0000.
  std::uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 134775813u * inverse;  // Newton's step for the inverse mod 2^32
  const std::uint32_t top = (0xFFFF0000u - 1u) * inverse;
  const Case cases[] = {
      {top, 40, 15}, {top, 50, 35}, {top, 0, 0}, {top, 1, 0}, {top, 65535, 0}, {12345, 0, 0}, {12345, 1, 0},
  };
  for (const Case& c : cases) {
    random_seed = c.seed_before;
    EXPECT_EQ(random_below(c.n), c.result) << "n = " << c.n;
    EXPECT_EQ(random_seed, c.seed_before * 134775813u + 1u) << "every draw advances the state, n = " << c.n;
  }
  random_seed = top;
  tasks::random_step();
  EXPECT_EQ(random_seed >> 16, 65535u);
}

}  // namespace
