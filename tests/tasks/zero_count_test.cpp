/*
 * Runs the zero count against a fake host and checks both its screen output and the matrices
 * behind it. Each test starts the console on its own host and sets the seed to 0 before counting,
 * because the expected numbers hold only for that starting seed.
 */
#include "tasks/zero_count.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "tasks/random.h"
#include "tests/support/fake_host.h"

namespace {

using namespace console;
using testing_support::attribute_at;
using testing_support::FakeHost;
using testing_support::row_text;

// Makes an owning string, since a string_view cannot be joined to the count and padding with +.
std::string cp866(std::string_view s) { return std::string(s); }

TEST(ZeroCount, ThreeUsesInOneRunOnTheScreen) {
  FakeHost host;
  start_console(host);
  tasks::random_seed = 0;
  // Something on every cell, so that untouched cells show.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) screen.cell(x, y) = Cell{'#', 0x02};
  set_text_colour(15);

  struct Use {
    std::string count_a, count_b;
    int zeros_a, zeros_b;
  };
  // The seed is not reset between uses, so each row depends on the draws of those before it.
  // Counts are right-aligned in three columns: 4 becomes "  4".
  const Use uses[] = {{" 20", "  4", 20, 4}, {" 16", "  8", 16, 8}, {"  9", " 11", 9, 11}};
  const std::string caption_a = cp866(cp866_text<"Количество нулей в матрице А: ">());
  const std::string caption_b = cp866(cp866_text<"Количество нулей в матрице Б: ">());
  // One byte per character: 30 for the caption, 3 for the count and 42 blanks fill the 75 columns
  // compared below.
  ASSERT_EQ(caption_a.size(), 30u);

  for (const Use& use : uses) {
    tasks::count_zeros_in_random_matrices();
    EXPECT_EQ(tasks::zeros_a, use.zeros_a);
    EXPECT_EQ(tasks::zeros_b, use.zeros_b);
    EXPECT_EQ(row_text(5, 1, 75), caption_a + use.count_a + std::string(42, ' '));
    EXPECT_EQ(row_text(6, 1, 75), caption_b + use.count_b + std::string(42, ' '));
    for (int x = 1; x <= 75; ++x) {
      ASSERT_EQ(attribute_at(x, 5), 0x0F) << x;
      ASSERT_EQ(attribute_at(x, 6), 0x0F) << x;
    }
    EXPECT_EQ(row_text(7), std::string(80, '#'));
    EXPECT_EQ(row_text(5, 76, 80), "#####");
    EXPECT_EQ(row_text(6, 76, 80), "#####");
    EXPECT_EQ(row_text(4), std::string(80, '#'));
    // The results window is left active, the cursor after the second count.
    EXPECT_EQ(screen.window_left, 0);
    // Window bounds count from 0, so 4 to 6 are rows 5 to 7 of row_text.
    EXPECT_EQ(screen.window_top, 4);
    EXPECT_EQ(screen.window_right, 74);
    EXPECT_EQ(screen.window_bottom, 6);
    // Counted from 1: caption and count take columns 1 to 33, leaving the cursor at 34.
    EXPECT_EQ(testing_support::cursor(), std::make_pair(34, 6));
    EXPECT_EQ(screen.text_attribute, 0x0F);
  }
}

TEST(ZeroCount, FillsTheMatricesInDrawOrder) {
  FakeHost host;
  start_console(host);
  tasks::random_seed = 0;
  tasks::count_zeros_in_random_matrices();
  // The first draws are 0 (A[0][0]), 6 (B[0][0]), 29 (A[0][1]), 26 (B[1][0]).
  EXPECT_EQ(tasks::matrix_a[0][0], real_from_integer(0));
  EXPECT_EQ(tasks::matrix_b[0][0], real_from_integer(6));
  EXPECT_EQ(tasks::matrix_a[0][1], real_from_integer(29));
  EXPECT_EQ(tasks::matrix_b[1][0], real_from_integer(26));
  EXPECT_EQ(tasks::random_seed, 374523414u);
  int zeros = 0;
  // Recounts matrix A from its stored values, independently of the total the task reported.
  for (const auto& row : tasks::matrix_a)
    for (const Real& value : row) zeros += real_is_zero(value) ? 1 : 0;
  EXPECT_EQ(zeros, tasks::zeros_a);
}

}  // namespace
