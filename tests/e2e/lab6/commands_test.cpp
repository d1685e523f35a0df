// The two commands as a user sees them: "ПРОЦЕДУРА" shows the zero counts
// of the random matrices, "ФУНКЦИЯ" the statistics line, both in rows 5 to 7
// and nowhere else.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string statistics = "Средние значения массивов X и Y и их отклонения равны: ";

class Lab6Commands : public testing::Test {
 protected:
  void SetUp() override {
    options_.prefill = patterned_prefill(80, 25, Position{1, 12});
    session_ = std::make_unique<PtySession>(options_);
    wait_for_item(1);
  }

  void wait_for_item(int item) { ASSERT_TRUE(holds(lab6::wait_for_menu(*session_, item))); }

  // Rows 5 and 6 read `row5` and `row6` in columns 1 to 75 (blanks after
  // the text), all white on black, the blanks too (this terminal keeps an
  // erased cell's foreground), with the pre-fill beside them and row 7 as
  // `row7_prefilled` says.
  void expect_results(const std::string& row5, const std::string& row6, bool row7_prefilled) {
    EXPECT_EQ(session_->text(1, 5, 75), in_cells(row5, 75));
    EXPECT_EQ(session_->text(1, 6, 75), in_cells(row6, 75));
    for (int row = 5; row <= 6; ++row) {
      for (int column = 1; column <= 75; ++column) {
        const Cell cell = session_->cell(column, row);
        ASSERT_EQ(cell.background, Colour::palette(lab6::black)) << column << "," << row;
        ASSERT_EQ(cell.foreground, Colour::palette(lab6::white)) << column << "," << row;
      }
      EXPECT_EQ(prefill_differences(session_->screen(), 76, 80, row), "");
    }
    if (row7_prefilled) {
      EXPECT_EQ(prefill_differences(session_->screen(), 1, 80, 7), "");
    } else {
      EXPECT_EQ(session_->text(1, 7, 75), std::string(75, ' '));
      EXPECT_EQ(prefill_differences(session_->screen(), 76, 80, 7), "");
    }
    EXPECT_EQ(prefill_differences(session_->screen(), 1, 80, 4), "");
    EXPECT_EQ(prefill_differences(session_->screen(), 1, 80, 8), "");
  }

  SessionOptions options_;
  std::unique_ptr<PtySession> session_;
};

TEST_F(Lab6Commands, ZeroCountThreeTimesThenExit) {
  const int counts[][2] = {{20, 4}, {16, 8}, {9, 11}};
  for (const auto& count : counts) {
    session_->send(keys::right);
    wait_for_item(2);
    session_->send(keys::enter);
    const std::string row5 = lab6::zero_count(lab6::zeros_in_a, count[0]);
    ASSERT_TRUE(session_->wait_until([&](const Emulator& s) {
      return s.text(1, 5, lab6::zero_count_length) == row5 && lab6::menu_shows(s, 1);
    })) << session_->screen_dump();
    expect_results(row5, lab6::zero_count(lab6::zeros_in_b, count[1]), true);
  }
  session_->send(keys::right);
  wait_for_item(2);
  session_->send(keys::right);
  wait_for_item(3);
  session_->send(keys::enter);
  EXPECT_TRUE(session_->wait_exit(5s).exited_with(0));
  // The last counts stay on the screen after the end.
  EXPECT_EQ(session_->text(1, 5, lab6::zero_count_length), lab6::zero_count(lab6::zeros_in_a, 9));
}

TEST_F(Lab6Commands, StatisticsAfterTheZeroCountBlanksTheResultsArea) {
  session_->send(keys::right);
  wait_for_item(2);
  session_->send(keys::enter);
  ASSERT_TRUE(session_->wait_until([](const Emulator& s) { return s.text(31, 6, 3) == "  4"; }));
  session_->send(keys::enter);
  const std::string row5 = statistics + "0.000; 0.000; 0.000;";
  ASSERT_TRUE(session_->wait_until([&](const Emulator& s) { return s.text(1, 5, 75) == row5; }))
      << session_->screen_dump();
  expect_results(row5, " 0.000", false);
  // Again: the same two rows, nothing scrolls, once the command has run and
  // the menu waits again.
  next_frame(*session_, session_->child_pid(), keys::enter, 5s);
  session_->settle();
  expect_results(row5, " 0.000", false);
  wait_for_item(1);
}

}  // namespace
}  // namespace e2e
