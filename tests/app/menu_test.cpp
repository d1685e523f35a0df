/*
 * Drives app::run_menu with scripted keys on a fake host and reads the outcome back from the
 * global screen. The fixture restarts the console and fills row 24 with dots, so a cell the menu
 * touches by mistake shows up. Keystrokes are queued before the call, because run_menu reads them
 * until Enter; a Ctrl-Break leaves it by an exception instead. Tests that must act while the menu
 * is running hook host.on_wait and pick the moment by host.waits. Positions given to the helpers
 * count from 1, while cells and window bounds count from 0.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "tests/support/fake_host.h"

namespace {

using namespace console;
using testing_support::attribute_at;
using testing_support::cursor;
using testing_support::FakeHost;
using testing_support::row_text;

// Where each label stands on row 24.
struct Placement {
  // Columns from 1, both ends included: {27, 33} is seven cells, the length of the first label.
  int first, last;
};
constexpr Placement placements[] = {{27, 33}, {37, 45}, {49, 53}};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_console(host);
    for (int x = 0; x < 80; ++x) screen.cell(x, 23) = Cell{'.', 0x02};
  }

  // Which item is yellow, checking that exactly one is and the rest are white.
  static int highlighted() {
    int yellow = 0;
    for (int item = 1; item <= 3; ++item) {
      const auto [first, last] = placements[item - 1];
      const std::uint8_t attribute = attribute_at(first, 24);
      for (int x = first; x <= last; ++x) EXPECT_EQ(attribute_at(x, 24), attribute);
      if (attribute == 0x0E) {
        EXPECT_EQ(yellow, 0) << "two yellow labels";
        yellow = item;
      } else {
        EXPECT_EQ(attribute, 0x0F) << "item " << item;
      }
    }
    return yellow;
  }

  FakeHost host;
};

TEST_F(MenuTest, DrawsTheBarWithTheFirstItemHighlighted) {
  host.enter();
  EXPECT_EQ(app::run_menu(), 1);
  const std::string bar = row_text(24, 25, 55);
  EXPECT_EQ(bar, std::string("..") + std::string(cp866_text<"ФУНКЦИЯ">()) + "..." +
                     std::string(cp866_text<"ПРОЦЕДУРА">()) + "..." + std::string(cp866_text<"ВЫХОД">()) + "..");
  EXPECT_EQ(highlighted(), 1);
  // The cursor rests one column past the highlighted label: 33 + 1 = 34.
  EXPECT_EQ(cursor(), std::make_pair(34, 24));
  EXPECT_EQ(screen.window_left, 24);
  EXPECT_EQ(screen.window_right, 54);
  EXPECT_EQ(screen.window_top, 23);
  EXPECT_EQ(screen.text_attribute & 15, 14);
}

TEST_F(MenuTest, KeysMoveTheHighlightOneItemWithoutWrapping) {
  struct Case {
    const char* keys;  // L, R: arrows; K, M, k, m, 0, U (Up), H (Home), F (F1), c (Ctrl-C) typed as themselves
    int result;
    int cursor_column;
  };
  // Typed K and M have the codes 75 and 77 that the arrows send after their 0, so they move the
  // highlight too; lowercase k and m do not. RmRk therefore goes 1, 2, 2, 3, 3, and MMK goes 1, 2,
  // 3, 2.
  const Case cases[] = {
      {"", 1, 34},     {"L", 1, 34},    {"R", 2, 46},   {"RR", 3, 54},  {"RRR", 3, 54},    {"RL", 1, 34},
      {"RRL", 2, 46},  {"RRLL", 1, 34}, {"M", 2, 46},   {"MM", 3, 54},  {"MMK", 2, 46},    {"mk", 1, 34},
      {"RmRk", 3, 54}, {"0R", 2, 46},   {"UHF", 1, 34}, {"RcU", 2, 46}, {"LLLLRR", 3, 54},
  };
  for (const Case& c : cases) {
    start_console(host);
    for (const char* k = c.keys; *k; ++k) {
      switch (*k) {
        case 'L':
          host.left();
          break;
        case 'R':
          host.right();
          break;
        case 'U':
          host.extended(72);
          break;
        case 'H':
          host.extended(71);
          break;
        case 'F':
          host.extended(59);
          break;
        case 'c':
          host.type(3);
          break;
        default:
          host.type(static_cast<std::uint8_t>(*k));
          break;
      }
    }
    host.enter();
    EXPECT_EQ(app::run_menu(), c.result) << c.keys;
    EXPECT_EQ(highlighted(), c.result) << c.keys;
    EXPECT_EQ(cursor(), std::make_pair(c.cursor_column, 24)) << c.keys;
  }
}

TEST_F(MenuTest, NeverWritesBetweenTheLabels) {
  // The highlight visits 2, 3, 2, 1 and 2, so each label both gains and loses it before the gaps
  // are checked.
  host.right().right().left().left().right().enter();
  app::run_menu();
  for (const int x : {25, 26, 34, 35, 36, 46, 47, 48, 54, 55}) {
    EXPECT_FALSE(screen.written[screen.index(x - 1, 23)]) << x;
    EXPECT_EQ(row_text(24, x, x), ".") << x;
  }
}

TEST_F(MenuTest, AMoveAtAnEndRedrawsNothing) {
  // Marks the labels while the menu waits: any redraw would overwrite a mark.
  auto mark_labels = [] {
    for (const auto [first, last] : placements)
      for (int x = first; x <= last; ++x) screen.cell(x - 1, 23).character = '!';
  };
  for (const bool at_the_right_end : {false, true}) {
    start_console(host);
    if (at_the_right_end) host.right().right();
    // One wait per queued keystroke brings the menu to the end under test, so the marks go in at
    // the wait after those: the third with two Rights queued, the first with none. The count
    // starts from host.waits because one host serves both passes.
    const int moves = host.waits + static_cast<int>(host.script.size());
    host.on_wait = [&] {
      if (host.waits == moves + 1) mark_labels();
    };
    if (at_the_right_end) {
      host.right();
    } else {
      host.left();
    }
    host.enter();
    EXPECT_EQ(app::run_menu(), at_the_right_end ? 3 : 1);
    // The hook refers to variables of this pass, so it must not outlive the pass.
    host.on_wait = nullptr;
    for (const auto [first, last] : placements)
      for (int x = first; x <= last; ++x) EXPECT_EQ(row_text(24, x, x), "!") << x;
  }
}

TEST_F(MenuTest, ReopensOnTheFirstItem) {
  host.right().enter();
  EXPECT_EQ(app::run_menu(), 2);
  host.enter();
  EXPECT_EQ(app::run_menu(), 1);
  EXPECT_EQ(highlighted(), 1);
}

TEST_F(MenuTest, CtrlBreakWhileWaitingBlanksTheBarAndEnds) {
  host.right();
  host.on_wait = [this] {
    // The first wait takes Right, so the break arrives after the highlight has moved.
    if (host.waits == 2) host.ctrl_break();
  };
  try {
    app::run_menu();
    FAIL() << "Ctrl-Break should end the program";
  } catch (const testing_support::ProgramEnded& end) {
    EXPECT_EQ(end.status, 255);
  }
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  EXPECT_EQ(row_text(24, 1, 24), std::string(24, '.'));
  EXPECT_EQ(row_text(24, 56, 80), std::string(25, '.'));
}

}  // namespace
