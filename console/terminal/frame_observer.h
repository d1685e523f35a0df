// What the terminal host tells of each frame once it has written it.
//
// lab6 links the empty observer (no_frame_observer.cpp): the call costs
// nothing and the program keeps no copy of anything. A test program built
// from the same objects links an observer of its own instead, to see the
// screen each frame meant to show beside the bytes that carried it.
#pragma once

#include <string_view>

#include "console/screen.h"

namespace console {

struct SentFrame {
  const Screen& screen;
  // The bytes written to the terminal for the frame, in one write.
  std::string_view bytes;
  // The terminal's size as the host knew it when it made the frame: cells
  // outside it were not sent.
  int visible_columns;
  int visible_rows;
  bool cleared;    // the frame cleared the whole screen first
  bool cut_short;  // only part of it was written (the terminal stalled or went away)
};

// Called after every frame's write, whether or not it succeeded. Must make
// no system call and allocate nothing: the program's waits, writes and
// allocations stay what they are.
void frame_sent(const SentFrame& frame) noexcept;

}  // namespace console
