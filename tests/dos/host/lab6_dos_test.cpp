// lab6.com in DOSBox: the screens it leaves in the text buffer at each wait
// and at its end, its exit status and the vectors it puts back, against the
// screens the tests build from their own tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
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

// The patterned display, as most cases start.
Options patterned() {
  Options options;
  options.setup = patterned_display();
  return options;
}

// Runs `steps` in a folder named after the test (and `part`).
CaseRun run_script(const std::vector<Step>& steps, Options options = patterned(), const std::string& part = "") {
  options.setup.step_count = static_cast<std::uint8_t>(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) options.setup.steps[i] = steps[i];
  return run_case(test_name() + part, options);
}

// The screen and the cursor of `shot` are `expected` and (x, y).
void expect_shot(const Shot& shot, const PcScreen& expected, int x, int y, const std::string& when) {
  EXPECT_EQ(differences(shot.screen, expected), "") << when;
  EXPECT_EQ(std::make_pair(shot.cursor_x, shot.cursor_y), std::make_pair(x, y)) << "the cursor, " << when;
}

// Every vector the program took is as it was before it started.
void expect_vectors_put_back(const CaseRun& run) {
  for (int i = 0; i < 3; ++i) {
    const dos_case::Vector before = run.dump.end.before[i];
    const dos_case::Vector after = run.dump.end.after[i];
    EXPECT_TRUE(before == after) << "int " << std::hex << int{dos_case::watched_vectors[i]} << "h was "
                                 << before.segment << ":" << before.offset << " and is " << after.segment << ":"
                                 << after.offset << " after the end";
  }
}

// The first wait's screen on the patterned display: the title in the
// colours found, the menu with item 1 yellow, everything else as it was.
PcScreen menu_over_pattern(int item = 1) {
  PcScreen expected = patterned_screen();
  draw_title(expected, found_attribute);
  draw_menu(expected, item, found_attribute);
  return expected;
}

TEST(DosStart, TheTitleInTheColoursFoundAndTheMenuOverTheScreenAsItWas) {
  const CaseRun run = run_script({right(), right(), enter()});
  ASSERT_EQ(run_problems(run), "");
  // The helper did prepare the display.
  expect_shot(run.dump.before, patterned_screen(), found_cursor_x, found_cursor_y, "before the start");
  ASSERT_GE(run.dump.waits.size(), 1u);
  expect_shot(run.dump.waits[0], menu_over_pattern(), after_label[0], menu_row, "at the first wait");
  EXPECT_EQ(run.dump.waits[0].mode, 3) << "a text mode is kept";
  EXPECT_EQ(run.output, "") << "nothing goes to standard output";
}

// Each key and the item highlighted after it; the cells between the labels
// keep the pattern throughout.
TEST(DosMenu, TheArrowsAndTheCapitalsKAndMMoveTheHighlightAndNothingElseDoes) {
  struct Move {
    Step step;
    int item;
    const char* what;
  };
  const Move moves[] = {
      {left(), 1, "Left on item 1"},   {right(), 2, "Right"},    {key('M', 0x32), 3, "M"},
      {right(), 3, "Right on item 3"}, {key('K', 0x25), 2, "K"}, {left(), 1, "Left"},
      {key('m', 0x32), 1, "m"},        {key('k', 0x25), 1, "k"}, {key(3, 0x2E), 1, "Ctrl-C, a key like any other"},
      {key(0, 72), 1, "Up"},           {key(0, 59), 1, "F1"},    {right(), 2, "Right"},
      {right(), 3, "Right"},
  };
  std::vector<Step> steps;
  for (const Move& move : moves) steps.push_back(move.step);
  steps.push_back(enter());
  const CaseRun run = run_script(steps);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.waits.size(), std::size(moves) + 1);
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    const int item = moves[i].item;
    expect_shot(run.dump.waits[i + 1], menu_over_pattern(item), after_label[item - 1], menu_row,
                std::string("after ") + moves[i].what);
  }
  EXPECT_EQ(run.dump.end.status, 0) << "Enter on ВЫХОД";
  expect_vectors_put_back(run);
}

TEST(DosProcedure, FiveUsesShowTheirZeroCounts) {
  // The first three from the generator's known sequence; the fourth and
  // fifth follow from its rule (seed * 134775813 + 1, the upper half modulo
  // 40 and 50).
  const std::pair<int, int> counts[] = {{20, 4}, {16, 8}, {9, 11}, {14, 3}, {6, 9}};
  std::vector<Step> steps;
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    steps.push_back(right());
    steps.push_back(enter());
  }
  for (const Step step : {right(), right(), enter()}) steps.push_back(step);
  const CaseRun run = run_script(steps);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.waits.size(), 2 * std::size(counts) + 3);
  for (std::size_t use = 1; use <= std::size(counts); ++use) {
    // The wait after the use's Enter: the menu again, item 1 yellow.
    PcScreen expected = menu_over_pattern();
    draw_zero_counts(expected, counts[use - 1].first, counts[use - 1].second, found_attribute);
    expect_shot(run.dump.waits[2 * use], expected, after_label[0], menu_row, "after use " + std::to_string(use));
  }
  EXPECT_EQ(run.dump.end.status, 0);
  expect_vectors_put_back(run);
}

TEST(DosFunction, TheStatisticsLineWrapsAtColumn75AndClearsTheCountsBeforeIt) {
  const CaseRun run = run_script({enter(), right(), enter(), enter(), right(), right(), enter()});
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.waits.size(), 7u);
  PcScreen statistics = menu_over_pattern();
  draw_statistics(statistics, found_attribute);
  expect_shot(run.dump.waits[1], statistics, after_label[0], menu_row, "after ФУНКЦИЯ");
  PcScreen counts = statistics;
  draw_zero_counts(counts, 20, 4, found_attribute);
  expect_shot(run.dump.waits[3], counts, after_label[0], menu_row, "after ПРОЦЕДУРА over the line");
  expect_shot(run.dump.waits[4], statistics, after_label[0], menu_row, "after ФУНКЦИЯ over the counts");
  expect_vectors_put_back(run);
}

TEST(DosEnd, ExitBlanksTheBarLeavesTheCursorOnItsLeftEdgeAndEndsWith0) {
  const CaseRun run = run_script({right(), right(), enter()});
  ASSERT_EQ(run_problems(run), "");
  EXPECT_EQ(run.dump.end.status, 0);
  EXPECT_EQ(run.dump.end.how, 0) << "ended normally, through int 21h AH=4Ch";
  PcScreen expected = menu_over_pattern();
  blank_bar(expected, white_on(found_attribute));
  expect_shot(run.dump.after, expected, menu_first_column, menu_row, "after ВЫХОД");
  EXPECT_EQ(run.output, "");
  expect_vectors_put_back(run);
}

TEST(DosEnd, CtrlBreakInTheMenuBlanksTheBarAndEndsWith255) {
  const CaseRun run = run_script({right(), bios_break()});
  ASSERT_EQ(run_problems(run), "");
  EXPECT_EQ(run.dump.end.status, 255);
  // "^C" after the yellow label, then the line end scrolls the one-row
  // window: the bar blank in the colour the menu left, yellow.
  PcScreen expected = menu_over_pattern(2);
  blank_bar(expected, yellow_on(found_attribute));
  expect_shot(run.dump.after, expected, menu_first_column, menu_row, "after Ctrl-Break in the menu");
  expect_vectors_put_back(run);
}

// The break comes while ПРОЦЕДУРА fills its matrices: its first statement
// is shown, then "^C" and the line end, in the results window.
TEST(DosEnd, CtrlBreakDuringACommandEndsAfterItsNextStatementWith255) {
  const std::optional<Symbol> command = find_symbol(lab6_elf(), "_ZN5tasks30count_zeros_in_random_matricesEv");
  ASSERT_TRUE(command) << "no count_zeros_in_random_matrices in " << lab6_elf();
  Options options = patterned();
  options.setup.code_first = command->address;
  options.setup.code_end = static_cast<std::uint16_t>(command->address + command->size);
  const CaseRun run = run_script({right(), enter_then_break_in_code()}, options);
  ASSERT_EQ(run_problems(run), "");
  EXPECT_GE(run.dump.end.break_at, command->address) << "the break came inside the command";
  EXPECT_LT(run.dump.end.break_at, command->address + command->size) << "the break came inside the command";
  EXPECT_EQ(run.dump.end.status, 255);
  PcScreen expected = menu_over_pattern(2);
  expected.put(1, 5, cp866("Количество нулей в матрице А:  20^C"), white_on(found_attribute));
  expect_shot(run.dump.after, expected, 1, 6, "after Ctrl-Break during ПРОЦЕДУРА");
  expect_vectors_put_back(run);
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Pause alone is no break: the program goes on and ends through ВЫХОД.
// Ctrl with Pause, pressed on DOSBox's keyboard (whose BIOS raises no int
// 1Bh for it), is: the keyboard interrupt sees it.
TEST(DosEnd, CtrlPauseOnTheKeyboardIsABreakAndPauseAloneIsNot) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
  Options options = patterned();
  options.outside_keys = {"Pause", "space", "Right", "Right", "Return"};
  const CaseRun pause = run_script({outside()}, options);
  ASSERT_EQ(run_problems(pause), "");
  EXPECT_EQ(pause.dump.end.status, 0) << "Pause, then ВЫХОД";
  PcScreen exited = menu_over_pattern(3);
  blank_bar(exited, white_on(found_attribute));
  expect_shot(pause.dump.after, exited, menu_first_column, menu_row, "after Pause and ВЫХОД");
  expect_vectors_put_back(pause);

  options.outside_keys = {"ctrl+Pause"};
  const CaseRun ctrl_pause = run_script({right(), outside()}, options, "-ctrl");
  ASSERT_EQ(run_problems(ctrl_pause), "");
  EXPECT_EQ(ctrl_pause.dump.end.status, 255);
  PcScreen broken = menu_over_pattern(2);
  blank_bar(broken, yellow_on(found_attribute));
  expect_shot(ctrl_pause.dump.after, broken, menu_first_column, menu_row, "after Ctrl+Pause");
  expect_vectors_put_back(ctrl_pause);
}

TEST(DosModes, AGraphicsModeAtStartIsSwitchedToColourText) {
  Options options;
  options.setup.mode = 0x13;
  const CaseRun run = run_script({right(), right(), enter()}, options);
  ASSERT_EQ(run_problems(run), "");
  EXPECT_EQ(run.dump.before.mode, 0x13) << "the helper set the graphics mode";
  ASSERT_GE(run.dump.waits.size(), 1u);
  EXPECT_EQ(run.dump.waits[0].mode, 3);
  // Mode 3 blanks the screen in light grey on black and puts the cursor at
  // the top left: the colours found there are 07h.
  PcScreen expected(80, 25, PcCell{' ', 0x07});
  draw_title(expected, 0x07);
  draw_menu(expected, 1, 0x07);
  expect_shot(run.dump.waits[0], expected, after_label[0], menu_row, "at the first wait");
  EXPECT_EQ(run.dump.end.status, 0);
  expect_vectors_put_back(run);
}

// The program writes the page the display shows, and moves its cursor.
TEST(DosModes, TheActivePageIsTheOneWritten) {
  Options options = patterned();
  options.setup.page = 1;
  const CaseRun run = run_script({right(), right(), enter()}, options);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.before.page, 1) << "the helper made page 1 the active one";
  ASSERT_GE(run.dump.waits.size(), 1u);
  EXPECT_EQ(run.dump.waits[0].page, 1);
  expect_shot(run.dump.waits[0], menu_over_pattern(), after_label[0], menu_row, "page 1 at the first wait");
  PcScreen expected = menu_over_pattern(3);
  blank_bar(expected, white_on(found_attribute));
  expect_shot(run.dump.after, expected, menu_first_column, menu_row, "page 1 after ВЫХОД");
  expect_vectors_put_back(run);
}

TEST(DosModes, FiftyRowTextIsKeptAndTheMenuStaysOnRow24) {
  Options options = patterned();
  options.setup.font_8x8 = 1;
  const CaseRun run = run_script({right(), enter(), right(), right(), enter()}, options);
  ASSERT_EQ(run_problems(run), "");
  ASSERT_EQ(run.dump.before.screen.rows(), 50) << "the helper's 8 x 8 font gave 50 rows";
  ASSERT_EQ(run.dump.waits.size(), 5u);
  PcScreen expected = patterned_screen(80, 50);
  draw_title(expected, found_attribute);
  draw_menu(expected, 1, found_attribute);
  expect_shot(run.dump.waits[0], expected, after_label[0], menu_row, "at the first wait");
  draw_zero_counts(expected, 20, 4, found_attribute);
  expect_shot(run.dump.waits[2], expected, after_label[0], menu_row, "after ПРОЦЕДУРА");
  blank_bar(expected, white_on(found_attribute));
  draw_menu(expected, 3, found_attribute);
  blank_bar(expected, white_on(found_attribute));
  expect_shot(run.dump.after, expected, menu_first_column, menu_row, "after ВЫХОД");
  EXPECT_EQ(run.dump.after.screen.rows(), 50);
  EXPECT_EQ(run.dump.end.status, 0);
  expect_vectors_put_back(run);
}

}  // namespace
}  // namespace dos_test
