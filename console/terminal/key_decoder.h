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
#include "console/utf8.h"

namespace console {

// What the bytes from the terminal meant: a key, the break key, or one of the
// terminal's answers to the queries the program sends at start, which arrive
// on the same input as the keys and are no keys.
struct TerminalInput {
  enum class Kind : std::uint8_t { key, ctrl_break, mode_report, device_attributes };
  Kind kind = Kind::key;
  KeyStroke key;
  // For mode_report (`ESC [ ? mode ; setting $ y`): a DEC private mode and
  // its setting, 1 set, 2 reset, 3 set for good, 4 reset for good, 0 a mode
  // the terminal does not know. device_attributes (`ESC [ ? ... c`) carries
  // nothing: it answers the last query sent, so every answer is in.
  std::uint16_t mode = 0;
  std::uint8_t setting = 0;
  friend constexpr bool operator==(const TerminalInput&, const TerminalInput&) = default;
};

// The events one call completes: a handful at most.
struct TerminalInputs {
  static constexpr std::size_t capacity = 4;
  std::array<TerminalInput, capacity> events{};
  std::size_t count = 0;
  const TerminalInput* begin() const { return events.data(); }
  const TerminalInput* end() const { return events.data() + count; }
};

class KeyDecoder {
 public:
  // How long a lone ESC (or any unfinished sequence) may wait for the rest.
  static constexpr std::int64_t escape_wait_ms = 25;
  // How long the rest of a sequence with a private marker (`ESC [ ?`, `<`,
  // `=`, `>`) may take: only a terminal sends those (the answers to queries,
  // mouse reports), a slow link may deliver them in pieces, and no key is
  // held up by waiting for one.
  static constexpr std::int64_t report_wait_ms = 1000;

  // Takes one byte that arrived at `now_ms` (a monotonic clock in
  // milliseconds) and returns the keys it completes.
  TerminalInputs feed(std::uint8_t byte, std::int64_t now_ms);
  // Settles whatever is left waiting once its wait is over at `now_ms`.
  TerminalInputs expire(std::int64_t now_ms);
  // The time at which `expire` has something to settle, or -1 when nothing waits.
  std::int64_t deadline() const;
  // Forgets anything half-received.
  void reset();
  // Until `until_ms` the terminal's answers to queries may be arriving, in
  // pieces: an ESC or `ESC [`, which may begin one, waits for its rest until
  // then. 0 once they are in.
  void expect_reports_until(std::int64_t until_ms) { reports_until_ = until_ms; }

 private:
  // Where the decoder stands in the bytes of one key.
  enum class State : std::uint8_t {
    ground,                 // nothing pending
    escape,                 // ESC
    escape_escape,          // ESC ESC: Alt+Esc, or rxvt's Alt before a sequence
    csi,                    // ESC [ and its parameter and intermediate bytes
    ss3,                    // ESC O and its parameter bytes
    linux_function_key,     // ESC [ [: the Linux console's F1-F5
    mouse,                  // ESC [ M: an old-style mouse report's three bytes
    string_start,           // ESC ] or ESC P: a control string or an Alt key
    control_string,         // inside an OSC or DCS string, up to BEL or ST
    control_string_escape,  // ESC inside a control string
    utf8,                   // a UTF-8 lead byte and part of its continuation
  };

  // What a byte did to the sequence in progress: took it and wants more,
  // completed it, or cannot continue it (what is pending is settled and the
  // byte decoded again on its own). Only `feed` goes back to ground.
  enum class Next : std::uint8_t { more, done, again };

  Next step(std::uint8_t byte, std::int64_t now_ms, TerminalInputs& out);
  Next step_ground(std::uint8_t byte, std::int64_t now_ms, TerminalInputs& out);
  Next step_escape(std::uint8_t byte, TerminalInputs& out);
  Next step_csi(std::uint8_t byte, TerminalInputs& out);
  Next step_ss3(std::uint8_t byte, TerminalInputs& out);
  Next step_mouse(std::uint8_t byte);
  Next step_utf8(std::uint8_t byte, TerminalInputs& out);
  void parameter_byte(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte, TerminalInputs& out) const;
  bool finish_report(std::uint8_t final_byte, TerminalInputs& out) const;
  void finish_ss3(std::uint8_t final_byte, TerminalInputs& out) const;
  // Begins a character at `lead`; false when no character begins so.
  bool begin_utf8(std::uint8_t lead, bool after_escape);
  void begin_sequence(State state, bool after_escape);
  // Decides what is pending as if nothing more will come, and goes back to
  // ground.
  void settle(TerminalInputs& out);
  unsigned parameter_count() const;

  static constexpr std::size_t max_parameters = 3;

  State state_ = State::ground;
  std::int64_t pending_since_ = 0;
  // An ESC came before the sequence: ESC ESC [ ..., or ESC and a UTF-8 letter.
  bool after_escape_ = false;
  // For string_start: ESC ] (true) or ESC P (false).
  bool operating_system_string_ = false;
  // Sequence bytes after ESC [ or ESC O, saturating; 0 means the bare prefix.
  std::uint8_t length_ = 0;
  // The private marker byte (< = > ?) and the one intermediate byte, 0 when
  // there is none (or, for the intermediate, more than one).
  std::uint8_t marker_byte_ = 0;
  std::uint8_t intermediate_byte_ = 0;
  bool intermediate_ = false;
  bool malformed_ = false;
  std::uint8_t parameter_index_ = 0;
  // Numbers saturate, so a sequence of any length is swallowed to its end.
  std::array<std::uint16_t, max_parameters> parameters_{};
  // Sub-parameters (after `:`), as kitty's key reports carry them: the
  // position in the current parameter (0 for its main value), the
  // parameters that had some (a bit for each), and the event type, the
  // second parameter's first one (1 press, 2 repeat, 3 release; 0 for none).
  std::uint8_t sub_index_ = 0;
  std::uint8_t sub_parameters_ = 0;
  std::uint16_t event_type_ = 0;
  // The character in progress.
  Utf8Decoder utf8_;
  // Mouse report: coordinate bytes still to come, and whether the last one
  // was a UTF-8 lead that a continuation byte may complete.
  std::uint8_t mouse_left_ = 0;
  bool mouse_continuation_ = false;
  std::int64_t reports_until_ = 0;
};

}  // namespace console
