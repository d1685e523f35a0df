// lab6 in a terminal that an earlier program left in other modes: insert
// mode, origin mode, a scrolling region, autowrap off. The program draws by
// absolute positions, so it sets the modes it relies on before its first
// frame: the title, the bar and the results land where they belong and push
// nothing aside. At the end autowrap is as the terminal said it was, and
// insert mode, origin mode and the scrolling region are off.
#include <gtest/gtest.h>

#include <csignal>

#include "console/terminal/terminal.h"
#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The modes that matter to absolute drawing, as an emulator is left in them:
// each probed on a copy of its screen.
struct Modes {
  bool inserts = false;              // a character pushes the rest of the row right
  bool origin_in_region = false;     // row 1 is the scrolling region's top row
  bool whole_screen_scrolls = true;  // a line feed on the last row scrolls every row
  bool autowraps = true;
};

Modes probe_modes(const PtySession& session) {
  Modes modes;
  {
    const auto copy = session.replay();
    copy->feed("\x1b[1;1Hab\x1b[1;1Hc");
    modes.inserts = copy->text(1, 1, 3) == "cab";
  }
  {
    const auto copy = session.replay();
    copy->feed("\x1b[2J\x1b[1;1Ho");
    modes.origin_in_region = copy->cell(1, 1).text != "o";
  }
  {
    const auto copy = session.replay();
    const std::string last_row = std::to_string(copy->rows());
    // Origin mode off first, or the moves would land inside the region.
    copy->feed("\x1b[?6l\x1b[2J\x1b[1;1Htop\x1b[" + last_row + ";1H\n");
    modes.whole_screen_scrolls = copy->text(1, 1, 3) != "top";
  }
  modes.autowraps = session.emulator_autowraps();
  return modes;
}

std::string describe(const Modes& modes) {
  std::string text;
  text += modes.inserts ? "insert mode" : "replace mode";
  text += modes.origin_in_region ? ", origin mode" : ", no origin mode";
  text += modes.whole_screen_scrolls ? ", the whole screen scrolls" : ", a scrolling region";
  text += modes.autowraps ? ", autowrap" : ", no autowrap";
  return text;
}

struct EarlierModes {
  const char* name;
  std::string bytes;
  bool autowrap_off;
};

void PrintTo(const EarlierModes& modes, std::ostream* out) { *out << modes.name; }

class Lab6EarlierModes : public testing::TestWithParam<EarlierModes> {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.prefill = patterned_prefill(80, 25, Position{5, 10}) + GetParam().bytes;
    session_ = std::make_unique<PtySession>(options);
  }

  void wait_for_item(int item) { ASSERT_TRUE(holds(lab6::wait_for_menu(*session_, item, 3s))); }

  // Row 24 but for the three labels still shows the pre-fill.
  void expect_bar_alone_on_its_row() {
    const int row = lab6::menu_row;
    EXPECT_EQ(prefill_differences(session_->screen(), 1, 26, row), "");
    EXPECT_EQ(prefill_differences(session_->screen(), 34, 36, row), "");
    EXPECT_EQ(prefill_differences(session_->screen(), 46, 48, row), "");
    EXPECT_EQ(prefill_differences(session_->screen(), 54, 80, row), "");
  }

  std::unique_ptr<PtySession> session_;
};

TEST_P(Lab6EarlierModes, DrawsWhereItMeansToAndLeavesTheModesItSays) {
  wait_for_item(1);
  EXPECT_EQ(session_->text(1, 1, lab6::title_length), lab6::title);
  EXPECT_EQ(prefill_differences(session_->screen(), lab6::title_length + 1, 80, 1), "") << session_->screen_dump();
  for (int row = 2; row <= 25; ++row) {
    if (row == lab6::menu_row) continue;
    EXPECT_EQ(prefill_differences(session_->screen(), 1, 80, row), "") << "row " << row;
  }
  expect_bar_alone_on_its_row();

  session_->send(keys::right);
  wait_for_item(2);
  expect_bar_alone_on_its_row();

  session_->send(keys::enter);
  const std::string row5 = lab6::zero_count(lab6::zeros_in_a, 20);
  const std::string row6 = lab6::zero_count(lab6::zeros_in_b, 4);
  ASSERT_TRUE(session_->wait_until(
      [&](const Emulator& s) { return s.text(1, 5, lab6::zero_count_length) == row5 && lab6::menu_shows(s, 1); }, 3s))
      << session_->screen_dump();
  EXPECT_EQ(session_->text(1, 6, lab6::zero_count_length), row6);
  EXPECT_EQ(session_->text(34, 5, 42), std::string(42, ' '));
  for (int row = 5; row <= 6; ++row) {
    EXPECT_EQ(prefill_differences(session_->screen(), 76, 80, row), "") << "row " << row;
  }
  for (int row : {4, 7, 8, 9, 10, 11, 23, 25}) {
    EXPECT_EQ(prefill_differences(session_->screen(), 1, 80, row), "") << "row " << row;
  }
  expect_bar_alone_on_its_row();

  session_->send(keys::right);
  wait_for_item(2);
  session_->send(keys::right);
  wait_for_item(3);
  session_->send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(*session_, 0)));
  EXPECT_EQ(session_->text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  Modes left;
  left.autowraps = !GetParam().autowrap_off;
  EXPECT_EQ(describe(probe_modes(*session_)), describe(left));
}

INSTANTIATE_TEST_SUITE_P(Modes, Lab6EarlierModes,
                         testing::Values(EarlierModes{"insert", "\x1b[4h", false},
                                         EarlierModes{"origin_in_a_scrolling_region", "\x1b[5;10r\x1b[?6h", false},
                                         EarlierModes{"scrolling_region", "\x1b[5;10r\x1b[24;1H", false},
                                         EarlierModes{"no_autowrap", "\x1b[?7l", true},
                                         EarlierModes{"all_of_them", "\x1b[4h\x1b[?7l\x1b[3;20r\x1b[?6h\x1b[5;5H",
                                                      true}),
                         [](const testing::TestParamInfo<EarlierModes>& info) { return std::string(info.param.name); });

// The answers to the queries come on the same input as the keys, and may
// come after a break: among the keys the break check drops, or while the end
// waits for them. Either way autowrap is left as the terminal said it was.
struct LateAnswer {
  const char* name;
  Milliseconds after_the_break;
};

void PrintTo(const LateAnswer& late, std::ostream* out) { *out << late.name; }

class Lab6LateAnswers : public testing::TestWithParam<LateAnswer> {};

TEST_P(Lab6LateAnswers, AutowrapIsStillLeftAsTheTerminalSaid) {
  // What libvterm answers, autowrap reset; the harness itself answers nothing.
  constexpr std::string_view answers = "\x1b[?7;2$y\x1b[?1;2c";
  SessionOptions options;
  options.answer_queries = false;
  options.prefill = patterned_prefill(80, 25, Position{5, 10}) + "\x1b[?7l";
  PtySession session(options);
  // The title is the first frame, which carries the queries.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, lab6::title_length) == lab6::title; }))
      << session.screen_dump();
  if (GetParam().after_the_break == Milliseconds(0)) {
    session.send(std::string(keys::ctrl_backslash) + std::string(answers));
  } else {
    session.send(keys::ctrl_backslash);
    session.settle(GetParam().after_the_break, GetParam().after_the_break);
    ASSERT_FALSE(session.has_exited()) << "ended without waiting for the answers: " << *session.exit_status();
    session.send(answers);
  }
  EXPECT_TRUE(holds(lab6::end_problems(session, 255)));
  EXPECT_EQ(session.last_private_mode(7), false);
}

INSTANTIATE_TEST_SUITE_P(Answers, Lab6LateAnswers,
                         testing::Values(LateAnswer{"with_the_break", Milliseconds(0)},
                                         LateAnswer{"after_the_break", Milliseconds(10)}),
                         [](const testing::TestParamInfo<LateAnswer>& info) { return std::string(info.param.name); });

// A signal that ends the process waits for the answers as every end does:
// still on their way when it came, they would reach a terminal given back
// to line mode, be echoed over the screen and be read by whatever reads the
// terminal next, as if typed.
TEST(Lab6Answers, ASignalThatEndsTheProcessStillTakesTheAnswers) {
  constexpr std::string_view answers = "\x1b[?7;2$y\x1b[?1;2c";
  SessionOptions options;
  options.answer_queries = false;
  options.prefill = patterned_prefill(80, 25, Position{5, 10}) + "\x1b[?7l";
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send_signal(SIGUSR1);
  session.settle(Milliseconds(10), Milliseconds(10));
  ASSERT_FALSE(session.has_exited()) << "ended without waiting for the answers: " << *session.exit_status();
  session.send(answers);
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_EQ(status.kind, ExitStatus::Kind::signalled) << status;
  EXPECT_EQ(status.signal, SIGUSR1) << status;
  session.settle();
  EXPECT_TRUE(lab6::menu_shows(session.screen(), 1)) << lab6::describe_menu(session.screen());
  EXPECT_EQ(session.last_private_mode(7), false);
}

// A terminal that answers nothing: the end waits no longer than the answers
// may take after the queries, and leaves autowrap on, as nearly every
// terminal has it.
TEST(Lab6Answers, ATerminalThatDoesNotAnswerCostsOneBoundedWaitAndGetsAutowrapOn) {
  SessionOptions options;
  options.answer_queries = false;
  options.prefill = "\x1b[?7l";
  PtySession session(options);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  const Clock::time_point sent = Clock::now();
  session.send(keys::ctrl_backslash);
  const ExitStatus status = session.wait_exit(5s);
  const auto took = std::chrono::duration_cast<Milliseconds>(Clock::now() - sent);
  EXPECT_TRUE(status.exited_with(255)) << status;
  EXPECT_LT(took, Milliseconds(console::terminal_answer_wait_ms) + 400ms)
      << "the end waited longer for answers that never came";
  EXPECT_EQ(session.last_private_mode(7), true);
  EXPECT_TRUE(session.emulator_autowraps());
}

}  // namespace
}  // namespace e2e
