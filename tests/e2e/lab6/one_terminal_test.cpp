// Two lab6 on one terminal, as `lab6 | lab6` starts them from an
// interactive bash: each takes the terminal in turn, and the terminal's
// modes after both have ended are those the shell had before the first
// started, however the two start and end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Reads until one of `texts` is in what was written from `from` on; returns
// it, or "" after `limit`. Meanwhile it types `keys` every 300 ms.
std::string type_until(PtySession& session, std::size_t from, const std::vector<std::string>& texts,
                       std::string_view keys, Milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  Clock::time_point next_keys = Clock::now();
  while (Clock::now() < end) {
    for (const std::string& text : texts)
      if (session.output_since(from).find(text) != std::string::npos) return text;
    if (!keys.empty() && Clock::now() >= next_keys) {
      session.send(keys);
      next_keys = Clock::now() + 300ms;
    }
    session.pump(10ms);
  }
  return "";
}

// Types `command` at the prompt, followed by a check that echoes
// "modes-kept-N" (N is 100 + `round`) when the modes the shell has then are
// those in $a, and "modes-changed-N" with both otherwise.
void type_with_the_check(PtySession& session, const std::string& command, int round) {
  // As echoed, the command line holds $((100+round)), not the number.
  const std::string number = "$((100+" + std::to_string(round) + "))";
  session.send(command + "; b=$(stty -g); [ \"$a\" = \"$b\" ] && echo modes-kept-" + number +
               " || echo modes-changed-" + number + " \"$a\" \"$b\"\r");
}

// Ends each lab6 the command typed from `from` on started with ВЫХОД,
// however many times it takes. Returns what the check echoed, "" when the
// command did not end.
std::string end_and_check(PtySession& session, std::size_t from, int round) {
  const std::string kept = "modes-kept-" + std::to_string(100 + round);
  const std::string changed = "modes-changed-" + std::to_string(100 + round);
  const std::string seen = type_until(session, from, {kept, changed}, "\x1b[C\x1b[C\r", 20s);
  if (seen == changed) return session.output_since(session.output_since(from).find(changed) + from);
  return seen;
}

std::string run_to_the_end(PtySession& session, const std::string& command, int round) {
  const std::size_t from = session.output_size();
  type_with_the_check(session, command, round);
  return end_and_check(session, from, round);
}

// The two may start in either order, and the first may or may not have set
// its modes by the time the second reads them: ten rounds each.
constexpr int rounds = 10;

std::string kept(int round) { return "modes-kept-" + std::to_string(100 + round); }

class Lab6OnOneTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    session_ = std::make_unique<PtySession>(interactive_shell());
    ASSERT_NE(type_until(*session_, 0, {"$ "}, {}, 5s), "") << session_->screen_dump();
  }
  std::unique_ptr<PtySession> session_;
};

TEST_F(Lab6OnOneTerminal, APipelineOfTwoLeavesTheModesAsTheShellHadThem) {
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    session_->settle(100ms, 2s);
    const std::string seen = run_to_the_end(*session_, "a=$(stty -g); lab6 | lab6", round);
    ASSERT_EQ(seen, kept(round)) << session_->screen_dump();
  }
}

// The one in the background is stopped as it takes the terminal; the other
// has it, and once that one has ended, `fg` gives it to the first.
TEST_F(Lab6OnOneTerminal, OneInTheBackgroundTakesTheTerminalAtFg) {
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    session_->settle(100ms, 2s);
    const std::string seen = run_to_the_end(*session_, "a=$(stty -g); lab6 & lab6; fg", round);
    ASSERT_EQ(seen, kept(round)) << session_->screen_dump();
  }
}

// The processes named `name` whose parent is `parent`.
std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> children;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream after_name(line.substr(close + 1));
    char state = 0;
    pid_t parent_pid = 0;
    after_name >> state >> parent_pid;
    if (parent_pid == parent && line.substr(open + 1, close - open - 1) == name) children.push_back(std::stoi(pid));
  }
  return children;
}

// How many lab6 the shell has started, once it has both or after 5 s.
std::size_t both_started(PtySession& session) {
  const Clock::time_point end = Clock::now() + 5s;
  std::size_t started = children_named(session.child_pid(), "lab6").size();
  while (started < 2 && Clock::now() < end) {
    session.pump(10ms);
    started = children_named(session.child_pid(), "lab6").size();
  }
  return started;
}

// Ctrl-Z stops both, and `fg` continues both: either may have the terminal
// next, and the other waits for it, reading no key, until the first ends.
TEST_F(Lab6OnOneTerminal, APipelineStoppedAndContinuedGivesTheTerminalToOneAtATime) {
  const std::string menu = "\xd0\x92\xd0\xab\xd0\xa5\xd0\x9e\xd0\x94";  // ВЫХОД
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    session_->settle(100ms, 2s);
    const std::size_t from = session_->output_size();
    session_->send("a=$(stty -g); lab6 | lab6\r");
    ASSERT_NE(type_until(*session_, from, {menu}, {}, 5s), "") << "no menu" << session_->screen_dump();
    // The first may draw its menu before the shell has even started the
    // second, and a Ctrl-Z then stops the first alone: the second would take
    // the terminal, and the job would never stop. Once both are lab6, a stop
    // reaches each, held back or not.
    ASSERT_EQ(both_started(*session_), 2u) << "the shell started no second lab6";
    const std::size_t stopped_from = session_->output_size();
    session_->send(keys::ctrl_z);
    ASSERT_NE(type_until(*session_, stopped_from, {"Stopped"}, {}, 5s), "")
        << session_->output_since(stopped_from) << session_->screen_dump();
    session_->settle(100ms, 2s);
    const std::size_t continued_from = session_->output_size();
    type_with_the_check(*session_, "fg", round);
    ASSERT_NE(type_until(*session_, continued_from, {menu}, {}, 5s), "") << "no menu" << session_->screen_dump();
    session_->settle(100ms, 2s);

    // A key the menu ignores: one of the two reads it, the other nothing.
    const std::vector<pid_t> both = children_named(session_->child_pid(), "lab6");
    ASSERT_EQ(both.size(), 2u);
    std::vector<long long> reads_before;
    for (const pid_t pid : both) reads_before.push_back(process_io(pid).value_or(ProcessIo{}).read_calls);
    session_->send("x");
    session_->settle(200ms, 2s);
    int reading = 0;
    for (std::size_t i = 0; i < both.size(); ++i)
      if (process_io(both[i]).value_or(ProcessIo{}).read_calls > reads_before[i]) ++reading;
    EXPECT_EQ(reading, 1) << "of the two lab6, this many read the key";

    const std::string seen = end_and_check(*session_, continued_from, round);
    ASSERT_EQ(seen, kept(round)) << session_->screen_dump();
  }
}

}  // namespace
}  // namespace e2e
