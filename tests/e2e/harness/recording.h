// A recorded end-to-end session, to be replayed into any terminal emulator:
// what the terminal showed before the program started, every byte the
// program's terminal received, the keys, resizes and drawings over it in
// between, and the screen the program meant to show after each of its
// frames (from lab6's recording build, see frame_record.h).
//
// The harness writes one file per session when LAB6_E2E_RECORDINGS names a
// folder; e2e_replay reads them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "emulator.h"

namespace e2e {

// One cell of the program's screen, and whether the program wrote it.
struct ModelCell : console::Cell {
  bool written = false;
  bool operator==(const ModelCell&) const = default;
};

// The program's screen after one frame.
struct ModelScreen {
  int columns = 0;
  int rows = 0;
  // The terminal's size as the program knew it: cells outside it were not sent.
  int visible_columns = 0;
  int visible_rows = 0;
  Position cursor;                                 // 1-based
  std::vector<ModelCell> cells;                    // row by row
  std::vector<std::pair<int, int>> scrolled_rows;  // by the last frame

  const ModelCell& cell(int column, int row) const {
    return cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column - 1)];
  }
};

// One frame: the bytes that carry it (found in the output by length and
// hash) and the screen it leaves. The cells are stored as the changes from
// the frame before (from a blank, unwritten screen for the first).
struct ModelFrame {
  struct Change {
    std::uint16_t index;  // row by row
    ModelCell cell;
  };
  std::uint64_t number = 0;  // the program's count, from 0
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  std::string head;  // the first bytes, at most 16
  int columns = 0;
  int rows = 0;
  int visible_columns = 0;
  int visible_rows = 0;
  Position cursor;
  bool cleared = false;    // the frame cleared the whole screen first
  bool cut_short = false;  // only part of its bytes were written
  // Rows (1-based, first and last) of the windows the frame scrolled: what
  // the program never wrote there moves with the window.
  std::vector<std::pair<int, int>> scrolled_rows;
  std::vector<Change> changes;
};

// Something that happened at a point of the output: before the byte at `offset`.
struct RecordedEvent {
  enum class Kind { key, resize, overdraw };
  Kind kind = Kind::key;
  std::size_t offset = 0;
  std::string bytes;  // the key typed, or what was drawn over the screen
  int columns = 0;    // for a resize
  int rows = 0;
};

struct Recording {
  std::string scenario;
  int columns = 80;
  int rows = 25;
  std::string prefill;
  std::string output;
  std::vector<RecordedEvent> events;  // by offset, in the order they happened
  std::vector<ModelFrame> frames;     // by number
  // Frames the program stored that were overwritten before the harness
  // took them (their bytes are still in the output).
  std::uint64_t frames_lost = 0;
};

void write_recording(std::ostream& out, const Recording& recording);
// The recording, or nothing with `error` saying what is wrong with the file.
std::optional<Recording> read_recording(std::istream& in, std::string& error);

// Applies a frame's changes to the screen of the frame before (an empty
// screen for the first) and takes its size, cursor and visible size.
// Returns false when a change lies outside the screen.
bool apply_frame(const ModelFrame& frame, ModelScreen& screen);
// The changes that turn `before` into `after` (both of the same size; an
// empty `before` counts as blank and unwritten).
std::vector<ModelFrame::Change> screen_changes(const std::vector<ModelCell>& before,
                                               const std::vector<ModelCell>& after);

// Where the frame's bytes lie in `output`, searching from `from`: the offset
// just past its last byte, or nothing.
std::optional<std::size_t> find_frame(const std::string& output, std::size_t from, const ModelFrame& frame);

}  // namespace e2e
