// The menu bar of the running lab6 driven by keys as terminals send them:
// each script is a list of keys, each with the item highlighted after it.
#include <gtest/gtest.h>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct Step {
  std::string_view key;
  int item;  // highlighted after the key
  // The key must leave every cell and the cursor as they were. Enter is not
  // marked: the command it runs may write its results.
  bool changes_nothing;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

// A step whose key is ignored.
Step ignored(std::string_view key, int item) { return Step{key, item, true}; }
Step moves(std::string_view key, int item) { return Step{key, item, false}; }

const Script scripts[] = {
    {"right_moves_one_item", {moves(keys::right, 2)}},
    {"right_stops_at_the_last_item",
     {moves(keys::right, 2), moves(keys::right, 3), ignored(keys::right, 3), ignored(keys::right, 3)}},
    {"left_stops_at_the_first_item", {ignored(keys::left, 1), ignored(keys::left, 1)}},
    {"left_moves_back",
     {moves(keys::right, 2), moves(keys::right, 3), moves(keys::left, 2), moves(keys::left, 1), ignored(keys::left, 1),
      moves(keys::right, 2)}},
    {"application_mode_arrows",
     {moves(keys::right_ss3, 2), moves(keys::right_ss3, 3), ignored(keys::right_ss3, 3), moves(keys::left_ss3, 2),
      moves(keys::left_ss3, 1), ignored(keys::left_ss3, 1)}},
    {"shifted_arrows_move_too", {moves("\x1b[1;2C", 2), moves("\x1b[1;2D", 1)}},
    {"capital_k_and_m_move",
     {moves("M", 2), moves("M", 3), ignored("M", 3), moves("K", 2), moves("K", 1), ignored("K", 1)}},
    {"capital_letters_and_arrows_mix", {moves("M", 2), moves(keys::right, 3), moves("K", 2), moves(keys::left, 1)}},
    {"lower_case_k_and_m_do_nothing",
     {ignored("m", 1), ignored("k", 1), moves(keys::right, 2), ignored("k", 2), ignored("m", 2)}},
    {"cursor_and_editing_keys_do_nothing",
     {ignored(keys::up, 1), ignored(keys::down, 1), ignored(keys::home, 1), ignored(keys::end, 1),
      ignored(keys::page_up, 1), ignored(keys::page_down, 1), ignored(keys::insert, 1), ignored(keys::delete_key, 1),
      moves(keys::right, 2), ignored(keys::up_ss3, 2), ignored(keys::down_ss3, 2)}},
    {"function_and_character_keys_do_nothing",
     {ignored(keys::f1, 1), ignored(keys::f5, 1), ignored(keys::tab, 1), ignored(keys::backspace, 1), ignored("x", 1),
      ignored("Щ", 1), moves(keys::right, 2), ignored(keys::escape, 2)}},
    {"ctrl_and_alt_arrows_and_alt_letters_do_nothing",
     {ignored("\x1b[1;5C", 1), ignored("\x1b[1;3C", 1), ignored("\x1bm", 1), ignored("\x1bM", 1), moves(keys::right, 2),
      ignored("\x1b[1;5D", 2), ignored("\x1b[1;3D", 2), ignored("\x1bk", 2), ignored("\x1bK", 2)}},
    {"ctrl_c_is_an_ordinary_key", {ignored(keys::ctrl_c, 1), moves(keys::right, 2), ignored(keys::ctrl_c, 2)}},
    {"ctrl_s_ctrl_q_and_ctrl_z_are_ordinary_keys",
     {ignored(keys::ctrl_s, 1), moves(keys::right, 2), ignored(keys::ctrl_q, 2), ignored(keys::ctrl_z, 2),
      moves(keys::right, 3)}},
    {"enter_on_the_first_item_reopens_the_menu", {Step{keys::enter, 1, false}, moves(keys::right, 2)}},
    {"enter_on_the_second_item_reopens_on_the_first",
     {moves(keys::right, 2), Step{keys::enter, 1, false}, moves(keys::right, 2), moves(keys::right, 3)}},
    {"keypad_enter_selects", {moves(keys::right, 2), Step{keys::keypad_enter, 1, false}}},
    {"a_line_feed_selects_like_enter", {moves(keys::right, 2), Step{keys::line_feed, 1, false}}},
    // Ctrl+M as a terminal in kitty's keyboard protocol reports it: Enter's code.
    {"ctrl_m_reported_by_kitty_selects_like_enter", {moves(keys::right, 2), Step{"\x1b[109;5u", 1, false}}},
    {"keys_arriving_together", {moves("\x1b[C\x1bOC", 3), moves("\x1b[D\x1b[D\x1b[D", 1), moves("MM\x1b[DK\x1b[C", 2)}},
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class Lab6Menu : public testing::TestWithParam<Script> {};

TEST_P(Lab6Menu, HighlightFollowsTheKeys) {
  PtySession session;
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));

  int step_number = 0;
  for (const Step& step : GetParam().steps) {
    ++step_number;
    SCOPED_TRACE("step " + std::to_string(step_number) + ": key " + testing::PrintToString(std::string(step.key)) +
                 ", expecting item " + std::to_string(step.item));
    const Emulator::Snapshot before = session.screen().snapshot();
    // Whatever the key does, it has done once the program waits for the next
    // one, however late it ran: then the screen must show the expected
    // state, and a quiet spell after it changes nothing.
    next_frame(session, session.child_pid(), step.key, 5s);
    if (!step.changes_nothing) {
      ASSERT_TRUE(holds(lab6::wait_for_menu(session, step.item, 3s)));
    }
    session.settle(40ms);
    ASSERT_TRUE(lab6::menu_shows(session.screen(), step.item))
        << lab6::describe_menu(session.screen()) << session.screen_dump();
    if (step.changes_nothing) {
      EXPECT_EQ(snapshot_differences(before, session.screen().snapshot()), "");
    }
    ASSERT_FALSE(session.has_exited()) << "the program ended: " << *session.exit_status();
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Lab6Menu, testing::ValuesIn(scripts),
                         [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
