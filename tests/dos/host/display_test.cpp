// The DOS host's drawing: what it leaves of cells the program never wrote,
// when another program draws in them and when the program's windows scroll
// over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/host/dosbox.h"
#include "tests/dos/host/lab6_layout.h"

namespace dos_test {
namespace {

using dos_case::Step;

std::string test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

CaseRun run_steps(const std::vector<Step>& steps, Options options) {
  options.setup.step_count = static_cast<std::uint8_t>(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) options.setup.steps[i] = steps[i];
  return run_case(test_name(), options);
}

// Another program's character at (x, y), from 1.
Step draw(std::uint8_t character, int x, int y) {
  return {dos_case::StepKind::draw, character, static_cast<std::uint8_t>(x - 1), static_cast<std::uint8_t>(y - 1)};
}

void expect_screen(const Shot& shot, const PcScreen& expected, int x, int y, const std::string& when) {
  EXPECT_EQ(differences(shot.screen, expected), "") << when;
  EXPECT_EQ(shot.cursor_x, x) << "the cursor's column, " << when;
  EXPECT_EQ(shot.cursor_y, y) << "the cursor's row, " << when;
}

// A cell lab6 never writes, drawn over by another program while lab6 waits
// (a clock, say), keeps what that program drew through the frames after.
TEST(DosDisplay, ACellTheProgramNeverWroteKeepsWhatAnotherProgramDrewThere) {
  Options options;
  options.setup = patterned_display();
  const CaseRun run = run_steps({draw('Z', 71, 11), right(), right(), right(), enter()}, options);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.waits.size(), 4u);
  for (std::size_t wait = 1; wait < 4; ++wait) {
    const int item = wait == 1 ? 2 : 3;
    PcScreen expected = patterned_screen();
    draw_title(expected, found_attribute);
    draw_menu(expected, item, found_attribute);
    expected.at(71, 11) = {'Z', dos_case::drawn_attribute};
    expect_screen(run.dump.waits[wait], expected, after_label[item - 1], menu_row, "wait " + std::to_string(wait));
  }
  EXPECT_EQ(run.dump.after.screen.at(71, 11), (PcCell{'Z', dos_case::drawn_attribute})) << "after ВЫХОД";
}

// Rows `top` to `bottom` of columns `left` to `right` move up by one; the
// bottom one is blank in `attribute`.
void scroll_up(PcScreen& screen, int left, int top, int right, int bottom, std::uint8_t attribute) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x <= right; ++x) screen.at(x, y) = screen.at(x, y + 1);
  screen.blank(left, right, bottom, attribute);
}

// SCRTEST.COM scrolls one window, then five in turn, each by a line feed on
// its bottom row: the display moves the pattern in them as the program's
// screen does, though the program never wrote it.
TEST(DosDisplay, WindowsScrollOverCellsTheProgramNeverWrote) {
  Options options;
  options.setup = patterned_display();
  options.program = helper("scrtest", ".com");
  options.program_name = "SCRTEST.COM";
  const CaseRun run = run_steps({enter(), enter()}, options);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.waits.size(), 2u);
  PcScreen expected = patterned_screen();
  scroll_up(expected, 10, 10, 30, 14, found_attribute);
  expect_screen(run.dump.waits[0], expected, 10, 14, "after one window scrolled");
  for (int i = 0; i < 5; ++i) scroll_up(expected, 40 + 2 * i, 3 + i, 50 + 2 * i, 6 + i, found_attribute);
  expect_screen(run.dump.waits[1], expected, 48, 10, "after five windows scrolled");
  expect_screen(run.dump.after, expected, 48, 10, "at the end");
  EXPECT_EQ(run.dump.end.status, 0);
}

}  // namespace
}  // namespace dos_test
