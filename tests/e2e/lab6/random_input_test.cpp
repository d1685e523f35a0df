// 1 MiB of random bytes typed into the running lab6 (a quarter of it in a
// sanitizer build): whatever they decode to, the program reads and ignores or
// follows them, and is still in its menu afterwards; Left, Left, Right, Right
// and Enter then choose "ВЫХОД" as ever, and the terminal is given back as it
// was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/terminal/key_decoder.h"
#include "tests/e2e/harness/checks.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A mebibyte; a quarter of it in a sanitizer's unoptimised build, where the
// program takes some 17 microseconds a byte (it compares its whole screen
// with the terminal's at every key) and a mebibyte would take 20 seconds.
constexpr std::size_t random_length = std::size_t{1} << (built_with_address_sanitizer ? 18 : 20);

using console::KeyDecoder;
using console::TerminalInput;
using console::TerminalInputs;

// What would end the menu: Ctrl-Break, Enter (13 as the character), and an
// extended key whose second code is 13 (Alt+= on a PC), which the menu takes
// for Enter as well.
bool ends_the_menu(const TerminalInputs& events) {
  return std::ranges::any_of(events, [](const TerminalInput& event) {
    return event.kind == TerminalInput::Kind::ctrl_break || event.key.character == 13 ||
           (event.key.character == 0 && event.key.scan == 13);
  });
}

// Random bytes with every byte left out that would end the menu, whenever the
// program's wait for the rest of a sequence runs out. The program decodes with
// the same decoder, but the times it sees depend on the machine's load: the
// wait may end before any byte, which settles whatever is pending and decodes
// the byte afresh. So the filter follows every decoder state some timing can
// lead to and keeps a byte only when none of them makes it end the menu.
struct RandomKeys {
  std::string bytes;
  std::size_t dropped = 0;
  std::size_t most_states = 0;
  bool settling_ends_the_menu = false;
};

RandomKeys random_keys(std::size_t length, std::uint32_t seed) {
  constexpr std::int64_t wait_over = std::int64_t{1} << 40;
  RandomKeys result;
  result.bytes.reserve(length);
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte_values(0, 255);
  std::vector<KeyDecoder> states(1);
  std::vector<KeyDecoder> next;
  while (result.bytes.size() < length) {
    const auto byte = static_cast<std::uint8_t>(byte_values(generator));
    next.clear();
    bool ends = false;
    bool any_waiting = false;
    bool ground_kept = false;
    for (const KeyDecoder& state : states) {
      if (state.deadline() >= 0) {
        any_waiting = true;
        KeyDecoder settled = state;
        result.settling_ends_the_menu |= ends_the_menu(settled.expire(wait_over));
      }
      KeyDecoder fed = state;
      ends |= ends_the_menu(fed.feed(byte, 0));
      // States with nothing pending are all the same.
      if (fed.deadline() < 0) {
        if (ground_kept) continue;
        ground_kept = true;
      }
      next.push_back(fed);
    }
    if (any_waiting) {
      // The wait ran out just before this byte: it starts afresh.
      KeyDecoder afresh;
      ends |= ends_the_menu(afresh.feed(byte, 0));
      if (afresh.deadline() >= 0 || !ground_kept) next.push_back(afresh);
    }
    if (ends) {
      ++result.dropped;
      continue;
    }
    result.bytes.push_back(static_cast<char>(byte));
    states.swap(next);
    result.most_states = std::max(result.most_states, states.size());
  }
  for (KeyDecoder& state : states) result.settling_ends_the_menu |= ends_the_menu(state.expire(wait_over));
  return result;
}

TEST(Lab6RandomInput, MenuStillWorksAfterAMebibyteOfRandomKeys) {
  const RandomKeys keys = random_keys(random_length, 20240605);
  ASSERT_FALSE(keys.settling_ends_the_menu) << "a wait running out would end the menu: the filter cannot help";
  // The filter keeps almost everything: it leaves out Enter and Ctrl-\ and a
  // few sequences, not whole classes of bytes.
  EXPECT_LT(keys.dropped, random_length / 64) << keys.dropped << " bytes left out";
  RecordProperty("bytes_left_out", static_cast<int>(keys.dropped));
  RecordProperty("decoder_states_followed", static_cast<int>(keys.most_states));

  PtySession session;
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  // In pieces, so that a program that dies on some byte is seen soon after.
  constexpr std::size_t piece = std::size_t{64} * 1024;
  for (std::size_t sent = 0; sent < keys.bytes.size(); sent += piece) {
    session.send(std::string_view(keys.bytes).substr(sent, piece), 10s);
    ASSERT_FALSE(session.has_exited()) << "ended by the random keys before byte " << sent + piece << ": "
                                       << *session.exit_status();
  }
  // Past the wait for the rest of a sequence the last bytes began.
  session.settle(std::chrono::milliseconds(4 * KeyDecoder::escape_wait_ms));
  ASSERT_FALSE(session.has_exited()) << "ended by the random keys: " << *session.exit_status();
  EXPECT_NE(lab6::highlighted_item(session.screen()), 0) << lab6::describe_menu(session.screen());

  session.send(keys::left);
  session.send(keys::left);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
  session.send(keys::right);
  session.send(keys::right);
  ASSERT_TRUE(holds(lab6::wait_for_menu(session, 3)));
  ASSERT_FALSE(session.has_exited()) << *session.exit_status();
  session.send(keys::enter);
  EXPECT_TRUE(holds(lab6::end_problems(session, 0)));

  EXPECT_EQ(session.text(lab6::menu_first_column, lab6::menu_row, 31), std::string(31, ' '));
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.standard_error(), "");
}

}  // namespace
}  // namespace e2e
