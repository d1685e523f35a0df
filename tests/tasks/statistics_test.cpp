/*
 * Checks the line of four numbers that show_statistics draws in columns 1 to 75 of rows 5 to 7, by
 * reading the global console screen back. The fixture starts the console on a fake host and fills
 * the screen with marks; a test may then set the global means and deviations, draws, and compares
 * rows. Those globals outlive a test, so whoever changes them sets them back to zero.
 */
#include "tasks/statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "tasks/random.h"
#include "tasks/zero_count.h"
#include "tests/support/fake_host.h"

namespace {

using namespace console;
using testing_support::attribute_at;
using testing_support::FakeHost;
using testing_support::row_text;

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_console(host);
    // A cell still holding '#' later was not written, which shows where the drawing stops.
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) screen.cell(x, y) = Cell{'#', 0x02};
    set_text_colour(15);
  }
  FakeHost host;
  const std::string caption{cp866_text<"Средние значения массивов X и Y и их отклонения равны: ">()};
};

TEST_F(StatisticsTest, TheLineWrapsAfterTheThirdSeparatorsSemicolon) {
  // The wrap follows from this length: 55 + 20 characters of "0.000; 0.000; 0.000;" fill all 75
  // columns.
  ASSERT_EQ(caption.size(), 55u);
  tasks::show_statistics();
  EXPECT_EQ(row_text(5, 1, 75), caption + "0.000; 0.000; 0.000;");
  EXPECT_EQ(row_text(6, 1, 75), " 0.000" + std::string(69, ' '));
  EXPECT_EQ(row_text(7, 1, 75), std::string(75, ' '));
  for (int y = 5; y <= 7; ++y) {
    EXPECT_EQ(row_text(y, 76, 80), "#####");
    for (int x = 1; x <= 75; ++x) ASSERT_EQ(attribute_at(x, y), 0x0F) << x << "," << y;
  }
  EXPECT_EQ(row_text(4), std::string(80, '#'));
  EXPECT_EQ(row_text(8), std::string(80, '#'));
  // Six characters went to row 6, so the cursor waits in column 7.
  EXPECT_EQ(testing_support::cursor(), std::make_pair(7, 6));
}

TEST_F(StatisticsTest, RepeatsTheSameLineAndGivesWayToTheZeroCount) {
  tasks::show_statistics();
  const std::string row5 = row_text(5);
  const std::string row6 = row_text(6);
  tasks::show_statistics();
  EXPECT_EQ(row_text(5), row5);
  EXPECT_EQ(row_text(6), row6);
  // The counts 20 and 4 below depend on this seed.
  tasks::random_seed = 0;
  tasks::count_zeros_in_random_matrices();
  // Columns 30 to 75 held the longer caption, so the blanks show that its tail is gone.
  EXPECT_EQ(row_text(5, 30, 75), "  20" + std::string(42, ' '));
  EXPECT_EQ(row_text(6, 30, 75), "   4" + std::string(42, ' '));
  EXPECT_EQ(row_text(7, 1, 75), std::string(75, ' '));
  tasks::show_statistics();
  EXPECT_EQ(row_text(5), row5);
  EXPECT_EQ(row_text(6), row6);
}

TEST_F(StatisticsTest, LongerNumbersMoveTheWrapPoint) {
  tasks::mean_x = real_from_integer(-12);
  tasks::show_statistics();
  tasks::mean_x = Real{};
  // "-12.000" is two longer than "0.000", so the wrap comes two earlier.
  EXPECT_EQ(row_text(5, 1, 75), caption + "-12.000; 0.000; 0.00");
  EXPECT_EQ(row_text(6, 1, 9), "0; 0.000 ");
}

TEST_F(StatisticsTest, EachValueIsWrittenInItsOwnPlace) {
  tasks::mean_x = real_from_integer(1);
  tasks::mean_y = real_from_integer(-12);
  tasks::deviation_x = real_from_integer(40);
  // The fourth decimal shows rounding: 123.457, where cutting would give 123.456.
  tasks::deviation_y = Real{{0x87, 0x18, 0x95, 0xD4, 0xE9, 0x76}};  // nearest to 123.4567
  tasks::show_statistics();
  tasks::mean_x = tasks::mean_y = tasks::deviation_x = tasks::deviation_y = Real{};
  EXPECT_EQ(row_text(5, 1, 75), caption + "1.000; -12.000; 40.0");
  EXPECT_EQ(row_text(6, 1, 75), "00; 123.457" + std::string(64, ' '));
}

}  // namespace
