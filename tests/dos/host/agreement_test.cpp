// The hosts agree: one key script, run by lab6.com in DOSBox and by the
// console model alone (the program's own objects, built for this machine,
// on a host that holds the same display), leaves the same cells, all 2000
// with their attributes, and the same cursor at every wait and at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "tasks/random.h"
#include "tests/dos/host/dosbox.h"
#include "tests/support/fake_host.h"

namespace console {
// The model's own host is never asked for: every run names its host.
ConsoleHost& platform_host() { std::abort(); }
}  // namespace console

namespace dos_test {
namespace {

using dos_case::Step;
using dos_case::StepKind;

// The display as the patterned case leaves it, read back at start.
class PatternedDisplay : public testing_support::FakeHost {
 public:
  bool read_display(std::span<console::Cell> cells, int& cursor_x, int& cursor_y) override {
    const PcScreen start = patterned_screen();
    std::size_t i = 0;
    for (int y = 1; y <= start.rows(); ++y)
      for (int x = 1; x <= start.columns(); ++x) cells[i++] = {start.at(x, y).character, start.at(x, y).attribute};
    cursor_x = found_cursor_x - 1;
    cursor_y = found_cursor_y - 1;
    return true;
  }
};

Shot model_shot() {
  Shot shot;
  shot.screen = PcScreen(console::screen.screen_columns, console::screen.screen_rows);
  for (int y = 1; y <= shot.screen.rows(); ++y)
    for (int x = 1; x <= shot.screen.columns(); ++x) {
      const console::Cell cell = console::screen.cell(x - 1, y - 1);
      shot.screen.at(x, y) = {cell.character, cell.attribute};
    }
  shot.cursor_x = console::screen.cursor_x + 1;
  shot.cursor_y = console::screen.cursor_y + 1;
  return shot;
}

struct ModelRun {
  std::vector<Shot> waits;
  Shot after;
  int status = -1;
};

ModelRun run_model(const std::vector<Step>& steps) {
  PatternedDisplay host;
  // The keys are typed ahead; a Ctrl-Break comes at its own wait, as the
  // run helper gives it, and not before.
  std::size_t break_wait = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind == StepKind::bios_break) {
      break_wait = i + 1;
      break;
    }
    host.script.push_back({{steps[i].character, steps[i].scan}});
  }
  ModelRun run;
  host.on_wait = [&run, &host, break_wait] {
    run.waits.push_back(model_shot());
    if (static_cast<std::size_t>(host.waits) == break_wait) host.ctrl_break();
  };
  tasks::random_seed = 0;
  try {
    app::run_program(host);
  } catch (const testing_support::ProgramEnded& end) {
    run.status = end.status;
  }
  run.after = model_shot();
  return run;
}

void expect_agreement(const std::vector<Step>& steps) {
  Options options;
  options.setup = patterned_display();
  options.setup.step_count = static_cast<std::uint8_t>(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) options.setup.steps[i] = steps[i];
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const CaseRun dos = run_case(std::string(info->test_suite_name()) + "." + info->name(), options);
  ASSERT_EQ(run_problems(dos), "");
  const ModelRun model = run_model(steps);
  ASSERT_EQ(dos.dump.waits.size(), model.waits.size()) << "waits for a key";
  for (std::size_t i = 0; i < model.waits.size(); ++i) {
    EXPECT_EQ(differences(dos.dump.waits[i].screen, model.waits[i].screen), "") << "wait " << i;
    EXPECT_EQ(dos.dump.waits[i].cursor_x, model.waits[i].cursor_x) << "wait " << i;
    EXPECT_EQ(dos.dump.waits[i].cursor_y, model.waits[i].cursor_y) << "wait " << i;
  }
  EXPECT_EQ(differences(dos.dump.after.screen, model.after.screen), "") << "at the end";
  EXPECT_EQ(dos.dump.after.cursor_x, model.after.cursor_x) << "at the end";
  EXPECT_EQ(dos.dump.after.cursor_y, model.after.cursor_y) << "at the end";
  EXPECT_EQ(dos.dump.end.status, model.status);
}

// Moves, both commands more than once, keys the menu ignores.
std::vector<Step> a_session() {
  return {right(),    key('M', 0x32), left(),  enter(), key(3, 0x2E),   right(), enter(),
          key(0, 59), enter(),        right(), enter(), key('K', 0x25), right(), right(),
          left(),     key('k', 0x25), enter(), right(), key(0, 80),     right(), enter()};
}

TEST(DosAgreement, ASessionEndedThroughTheMenuLeavesTheModelsCells) { expect_agreement(a_session()); }

TEST(DosAgreement, ASessionEndedByCtrlBreakLeavesTheModelsCells) {
  std::vector<Step> steps = a_session();
  steps.resize(steps.size() - 3);
  steps.push_back(bios_break());
  expect_agreement(steps);
}

}  // namespace
}  // namespace dos_test
