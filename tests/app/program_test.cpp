#include "app/program.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "tasks/random.h"
#include "tests/support/fake_host.h"

namespace {

using namespace console;
using testing_support::attribute_at;
using testing_support::cursor;
using testing_support::FakeHost;
using testing_support::ProgramEnded;
using testing_support::row_text;

int run(FakeHost& host) {
  try {
    app::run_program(host);
  } catch (const ProgramEnded& end) {
    return end.status;
  }
  ADD_FAILURE() << "run_program returned";
  return -1;
}

TEST(Program, ExitRightAfterStart) {
  FakeHost host;
  host.right().right().enter();
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(row_text(1, 1, 38), std::string(cp866_text<"Лабораторная работа - 6, вариант - 13.">()));
  for (int x = 1; x <= 38; ++x) EXPECT_EQ(attribute_at(x, 1), 7);
  EXPECT_FALSE(screen.written[screen.index(38, 0)]) << "the rest of row 1 is left alone";
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  for (int x = 25; x <= 55; ++x) {
    EXPECT_EQ(attribute_at(x, 24), 0x0F);
    EXPECT_TRUE(screen.written[screen.index(x - 1, 23)]);
  }
  EXPECT_EQ(cursor(), std::make_pair(25, 24));
  EXPECT_EQ(app::menu_choice, 3);
  for (int y = 2; y <= 23; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_FALSE(screen.written[screen.index(x - 1, y - 1)]) << x << "," << y;
}

// On a display that reports its cursor, the program starts where the
// cursor stands (below a prompt, say): the title still goes to the top-left
// corner, and the row the cursor stood on keeps what it showed.
TEST(Program, TheTitleGoesToTheTopLeftCornerWhereverTheCursorStarts) {
  const std::pair<int, int> starts[] = {{0, 0}, {12, 7}, {0, 1}, {79, 24}, {45, 0}};
  for (const auto& [x, y] : starts) {
    SCOPED_TRACE("cursor at " + std::to_string(x) + "," + std::to_string(y));
    FakeHost host;
    host.display_cursor = {x, y};
    host.right().right().enter();
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(row_text(1, 1, 38), std::string(cp866_text<"Лабораторная работа - 6, вариант - 13.">()));
    // The title's colours are those of the cell under the cursor at start.
    for (int column = 1; column <= 38; ++column) EXPECT_EQ(attribute_at(column, 1), 7);
    if (y == 0 || y == 23) continue;
    for (int column = 1; column <= 80; ++column)
      EXPECT_FALSE(screen.written[screen.index(column - 1, y)]) << "row " << y + 1 << ", column " << column;
  }
}

TEST(Program, CommandsRunAndTheMenuComesBack) {
  FakeHost host;
  tasks::random_seed = 0;
  host.right().enter();  // ПРОЦЕДУРА
  host.right().enter();  // ПРОЦЕДУРА again: the highlight started on item 1
  host.enter();          // ФУНКЦИЯ
  host.right().right().enter();
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(tasks::random_seed, 911688636u) << "two uses of the zero count";
  EXPECT_EQ(row_text(6, 1, 6), " 0.000");
  EXPECT_EQ(row_text(7, 1, 75), std::string(75, ' '));
  EXPECT_EQ(attribute_at(1, 5), 0x0F);
}

TEST(Program, CtrlBreakInTheMenuEndsWith255) {
  FakeHost host;
  host.right();
  host.on_wait = [&host] {
    if (host.waits == 2) host.ctrl_break();
  };
  EXPECT_EQ(run(host), 255);
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  EXPECT_EQ(host.discards, 1);
}

// Right, Enter and Ctrl-Break typed in one go while the menu waits: the
// break is noticed at once, so the read of Right ends the program before the
// highlight moves: "^C" after the last label drawn, the line end blanks the
// bar, and nothing is computed.
TEST(Program, CtrlBreakTypedAheadEndsTheReadOfTheFirstKey) {
  FakeHost host;
  tasks::random_seed = 0;
  host.on_wait = [&host] {
    if (host.waits == 1) host.right().enter().ctrl_break();
  };
  EXPECT_EQ(run(host), 255);
  EXPECT_EQ(host.waits, 1);
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  EXPECT_EQ(cursor(), std::make_pair(25, 24));
  for (int y = 5; y <= 6; ++y)
    for (int x = 1; x <= 80; ++x)
      EXPECT_FALSE(screen.written[screen.index(x - 1, y - 1)]) << "row " << y << ", column " << x;
  EXPECT_EQ(tasks::random_seed, 0u) << "nothing was computed";
  EXPECT_EQ(host.discards, 1);
  EXPECT_TRUE(host.script.empty()) << "Right and Enter are discarded";
}

}  // namespace
