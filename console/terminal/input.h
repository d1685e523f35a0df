// What the terminal sends: the bytes read from it, decoded into keys, a
// break, and the answers to the queries sent at start.
//
// The answers arrive among the keys, in pieces over a slow link, and may
// still be on their way at a stop or at the end: they are taken in here, by
// the program and by a signal handler alike, and no key is made of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/screen.h"
#include "console/shared/key_queue.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/tty.h"

namespace console {

// Notes a break: the program ends at its next break check, and every write
// from then on waits only so long for a terminal that does not read.
// Async-signal-safe.
void note_break();

// Reads the answers still on their way, in a signal handler, until the
// device attributes' answer, which comes last, or until they are due. With
// `hand_over` the bytes read are left for the program (a stop: it carries on
// afterwards); otherwise they go with the process. Async-signal-safe.
void take_answers_in_handler(bool hand_over);

class TerminalReader final : public tty::KeysWhileWriting {
 public:
  // The queries have just been sent: their answers may be on their way.
  void expect_answers();
  // The queries never got to the terminal: no answer will come.
  void answers_lost();
  // Reads and decodes input, keeping the answers and dropping the keys,
  // until every answer is in or `wait_ms` have passed without them (0: only
  // what is there already).
  void await_answers(std::int64_t wait_ms);

  // As ConsoleHost's: the next keystroke, or false when woken without one
  // (a break, a resize, the terminal taken back after a stop).
  bool wait_key(KeyStroke& key);
  // As ConsoleHost's: decodes everything typed and not yet read, without
  // waiting, as far as the queue has room, and notes a Ctrl-Break. What
  // follows a Ctrl-Break is left where it is: the break discards it with
  // the keys queued before.
  void poll_keys();
  // Drops every key typed and not yet read, the terminal's own input among
  // them; the answers waiting there are still taken. While answers are still
  // due, the input is flushed only once they are in (await_answers, which
  // the end calls), so that an answer the break cut in two is not lost.
  void discard_keys();

  // While a frame's write waits: whether the queue has room for what the
  // terminal sends, and taking it in as poll_keys does.
  bool room() override;
  void take() override { poll_keys(); }

 private:
  // What to make of the keys decoded: queue them and note a break, or drop
  // them, keeping only the answers.
  enum class Keys : std::uint8_t { taken, dropped };
  // Decodes the next byte read and not yet decoded; false when there is none.
  bool decode_next(Keys keys);
  // Takes what one byte (or the end of the decoder's wait) completed.
  void take(const TerminalInputs& events, Keys keys = Keys::taken);
  // Takes note of one of the terminal's answers; returns whether `event`
  // was one.
  bool note(const TerminalInput& event);
  // Takes what a signal handler read meanwhile as the next input; false when
  // it read nothing.
  bool take_handed_over();
  void read_input();
  // Forgets what was read and not yet decoded, any half-received sequence
  // and the terminal's input.
  void drop_input();

  KeyDecoder decoder_;
  // Bytes read and not yet decoded: what the queue had no room for, or what
  // follows a Ctrl-Break.
  std::array<char, 256> bytes_{};
  std::size_t length_ = 0;
  std::size_t next_ = 0;
  // The keystrokes typed ahead and not yet read: room for a key for each
  // byte the terminal's own input buffer holds.
  KeyQueue<4096> queue_;
  bool keyboard_gone_ = false;
  // A break discarded the keys while answers were due: the input goes once
  // they are in.
  bool input_to_drop_ = false;
};

}  // namespace console
