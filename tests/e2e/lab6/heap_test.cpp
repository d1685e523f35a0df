// lab6 allocates nothing once it runs: under valgrind, a session of forty
// commands uses the heap exactly as a session of none does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Valgrind takes its time to start and runs the program slowly.
constexpr auto patience = 30s;

struct HeapUse {
  long long allocations = -1;
  long long frees = -1;
  long long bytes = -1;
  long long errors = -1;
};

// The number after `label` in a valgrind log, digits grouped by commas.
std::optional<long long> number_after(std::string_view log, std::string_view label) {
  const std::size_t at = log.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + label.size();
  while (i < log.size() && log[i] == ' ') ++i;
  long long value = 0;
  bool any = false;
  for (; i < log.size() && ((log[i] >= '0' && log[i] <= '9') || log[i] == ','); ++i) {
    if (log[i] == ',') continue;
    value = value * 10 + (log[i] - '0');
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

std::optional<HeapUse> heap_use(std::string_view log) {
  // "total heap usage: 1 allocs, 1 frees, 72,704 bytes allocated"
  const std::size_t at = log.find("total heap usage:");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view line = log.substr(at, log.find('\n', at) - at);
  const std::optional<long long> allocations = number_after(line, "total heap usage:");
  const std::optional<long long> frees = number_after(line, "allocs,");
  const std::optional<long long> bytes = number_after(line, "frees,");
  const std::optional<long long> errors = number_after(log, "ERROR SUMMARY:");
  if (!allocations || !frees || !bytes || !errors) return std::nullopt;
  return HeapUse{*allocations, *frees, *bytes, *errors};
}

SessionOptions under_valgrind(const std::string& valgrind, const std::string& log) {
  SessionOptions options;
  options.program = valgrind;
  options.arguments = {"--tool=memcheck", "--log-file=" + log, lab6_binary()};
  return options;
}

constexpr std::string_view statistics_caption = "Средние значения массивов X и Y и их отклонения равны: ";

using Condition = std::function<bool(const Emulator&)>;

// The command's caption on row 5, and the menu reopened on its first item.
Condition command_shown(std::string_view caption, int length) {
  return [caption, length](const Emulator& screen) {
    return screen.text(1, 5, length) == caption && lab6::menu_shows(screen, 1);
  };
}

// Empty once the screen shows what `condition` looks for; otherwise what was
// waited for and what the screen shows.
std::string wait_for(PtySession& session, const Condition& condition, const std::string& what) {
  if (session.wait_until(condition, patience)) return {};
  return "waiting for " + what + "\n" + lab6::describe_menu(session.screen()) + session.screen_dump() +
         session.standard_error();
}

TEST(Lab6Heap, FortyCommandsAllocateExactlyAsMuchAsNone) {
  const std::string valgrind = find_program({"/usr/bin/valgrind", "/bin/valgrind", "/usr/local/bin/valgrind"});
  if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";
  if (built_with_address_sanitizer) GTEST_SKIP() << "lab6 is built with AddressSanitizer, which valgrind cannot run";
  TemporaryDirectory directory;
  const std::string idle_log = directory.file("none.log");
  const std::string busy_log = directory.file("forty.log");
  // Both start at once, so that valgrind's start-up is waited for once.
  PtySession idle(under_valgrind(valgrind, idle_log));
  PtySession busy(under_valgrind(valgrind, busy_log));

  ASSERT_TRUE(holds(lab6::wait_for_menu(idle, 1, patience))) << idle.standard_error();
  idle.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(idle, 2, patience))) << idle.standard_error();
  idle.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(idle, 3, patience))) << idle.standard_error();
  idle.send(keys::enter);

  // "ПРОЦЕДУРА" and "ФУНКЦИЯ" by turns, so that each command shows on the
  // screen before the next key goes.
  ASSERT_TRUE(holds(lab6::wait_for_menu(busy, 1, patience))) << busy.standard_error();
  int commands = 0;
  for (int round = 0; round < 20; ++round) {
    const std::string in_round = ", round " + std::to_string(round);
    busy.send(keys::right);
    ASSERT_TRUE(holds(lab6::wait_for_menu(busy, 2, patience))) << busy.standard_error() << in_round;
    busy.send(keys::enter);
    ASSERT_EQ(wait_for(busy, command_shown(lab6::zeros_in_a, 30), "the zero counts" + in_round), "");
    ++commands;
    busy.send(keys::enter);
    ASSERT_EQ(wait_for(busy, command_shown(statistics_caption, 55), "the statistics" + in_round), "");
    ++commands;
  }
  ASSERT_EQ(commands, 40);
  busy.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(busy, 2, patience))) << busy.standard_error();
  busy.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(busy, 3, patience))) << busy.standard_error();
  busy.send(keys::enter);

  ASSERT_TRUE(idle.wait_exit(patience).exited_with(0)) << *idle.exit_status() << "\n" << idle.standard_error();
  ASSERT_TRUE(busy.wait_exit(patience).exited_with(0)) << *busy.exit_status() << "\n" << busy.standard_error();

  const std::string idle_text = read_whole_file(idle_log);
  const std::string busy_text = read_whole_file(busy_log);
  const std::optional<HeapUse> none = heap_use(idle_text);
  const std::optional<HeapUse> forty = heap_use(busy_text);
  ASSERT_TRUE(none.has_value()) << "no heap summary in the log:\n" << idle_text;
  ASSERT_TRUE(forty.has_value()) << "no heap summary in the log:\n" << busy_text;
  std::printf("no command: %lld allocs, %lld frees, %lld bytes; 40 commands: %lld allocs, %lld frees, %lld bytes\n",
              none->allocations, none->frees, none->bytes, forty->allocations, forty->frees, forty->bytes);
  EXPECT_EQ(forty->allocations, none->allocations) << busy_text;
  EXPECT_EQ(forty->bytes, none->bytes) << busy_text;
  EXPECT_EQ(forty->frees, none->frees);
  EXPECT_EQ(none->errors, 0) << idle_text;
  EXPECT_EQ(forty->errors, 0) << busy_text;
}

}  // namespace
}  // namespace e2e
