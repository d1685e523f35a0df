// Turns the bytes a terminal sends for keys into PC keystrokes.
//
// A pure state machine: it sees only the bytes and the times they arrived, so
// split input and the wait after a lone ESC are decided the same way whether
// the bytes come from a terminal or from a test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/screen.h"

namespace console {

struct KeyEvent {
  enum class Kind : std::uint8_t { key, ctrl_break };
  Kind kind = Kind::key;
  KeyStroke key;
  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The events one call completes: a handful at most.
struct KeyEvents {
  static constexpr std::size_t capacity = 4;
  std::array<KeyEvent, capacity> events{};
  std::size_t count = 0;
  const KeyEvent* begin() const { return events.data(); }
  const KeyEvent* end() const { return events.data() + count; }
};

class KeyDecoder {
 public:
  // How long a lone ESC (or any unfinished sequence) may wait for the rest.
  static constexpr std::int64_t escape_wait_ms = 25;

  // Takes one byte that arrived at `now_ms` (a monotonic clock in
  // milliseconds) and returns the keys it completes.
  KeyEvents feed(std::uint8_t byte, std::int64_t now_ms);
  // Settles whatever is left waiting once its wait is over at `now_ms`.
  KeyEvents expire(std::int64_t now_ms);
  // The time at which `expire` has something to settle, or -1 when nothing waits.
  std::int64_t deadline() const;
  // Forgets anything half-received.
  void reset();

 private:
  static constexpr std::size_t max_pending = 32;
  std::array<std::uint8_t, max_pending> pending_{};
  std::size_t pending_count_ = 0;
  std::int64_t pending_since_ = 0;
};

}  // namespace console
