// Replays a recorded session into several terminal emulators at once and
// holds each one's screen, after every frame, against the program's: the
// cells the program wrote must show what it wrote, the cursor must be where
// it put it, and every other cell must still show what that emulator showed
// when something other than the program last drew on it (the pre-fill, a
// resize, a drawing over the screen, bytes that are no part of any frame
// such as the terminal's own echo while the program was stopped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulators.h"
#include "recording.h"

namespace e2e {

// (How a cell of the program's screen looks, and whether two cells look
// the same: model_look and looks_same in emulator.h, with what the emulator
// keeps of a blank.)

struct CellMismatch {
  Position at;
  bool owned = false;  // written by the program
  Cell expected;       // the program's, or what the emulator showed before
  Cell shown;
};

struct FrameMismatch {
  std::vector<CellMismatch> cells;
  std::optional<Position> expected_cursor;  // set when the cursor is elsewhere
  Position shown_cursor;
  bool empty() const { return cells.empty() && !expected_cursor; }
};

// Empty when the frame can be held against a screen of `columns` x `rows`:
// the program made it for a terminal of that size. Otherwise why not.
std::string size_problem(const ModelScreen& model, int columns, int rows);
// How `shown`, an emulator's screen after the frame, differs from the
// program's screen; `before` is the same emulator's screen when something
// else last drew on it (the same size as `shown`). A blank looks as `blanks`
// says, but the program's cell under the cursor shows its foreground on
// every emulator: the program writes it as a space, for a terminal that
// draws its cursor in the colours of the cell under it.
FrameMismatch check_frame(const ModelScreen& model, const Emulator::Snapshot& shown, const Emulator::Snapshot& before,
                          BlankLook blanks);

// An emulator's known departure from what the frame writer may rely on,
// forgiven only where it applies and always counted in the report.
struct KnownQuirk {
  std::string emulator;
  std::string description;
  // Whether the mismatch at this cell is the quirk's doing.
  bool (*applies)(const ModelScreen& model, const CellMismatch& mismatch);
};
const std::vector<KnownQuirk>& known_quirks();

struct EmulatorTally {
  std::size_t frames_compared = 0;
  std::size_t frames_differing = 0;
  std::size_t cells_forgiven = 0;  // by a known quirk

  EmulatorTally& operator+=(const EmulatorTally& other) {
    frames_compared += other.frames_compared;
    frames_differing += other.frames_differing;
    cells_forgiven += other.cells_forgiven;
    return *this;
  }
};

// One emulator's replay of a recording.
struct EmulatorReplay {
  std::string emulator;
  EmulatorTally tally;
  std::size_t frames_other_size = 0;  // made for a terminal of another size: not compared
  std::size_t frames_disturbed = 0;   // resized or drawn over while their bytes arrived: not compared
  // The last frames, whose bytes never reached the terminal, and those it
  // took only part of.
  std::size_t frames_never_sent = 0;
  std::string fault;  // of the recording itself, which stopped the replay
  // The first frames that differ, with what the emulator showed.
  struct Differing {
    std::size_t frame;         // index in Recording::frames
    std::size_t start;         // of its bytes in the output
    const RecordedEvent* key;  // the last key typed before it, if any
    FrameMismatch mismatch;
    Emulator::Snapshot shown;
  };
  std::vector<Differing> differing;
  // Frames that scrolled a window, with the screen after them: the rows
  // scrolled are held against the other emulators' in merge_replays.
  struct Scrolled {
    std::size_t frame;
    std::size_t start;
    std::vector<std::pair<int, int>> rows;
    Emulator::Snapshot shown;
  };
  std::vector<Scrolled> scrolled;
};

// Replays the recording into one emulator, comparing frames `first` to
// `end` - 1 (the earlier ones are only fed). `quirks` are forgiven (none
// when empty), each use counted in the tally.
EmulatorReplay replay_into(const Recording& recording, ReplayEmulator& emulator,
                           const std::vector<KnownQuirk>& quirks = known_quirks(), std::size_t first = 0,
                           std::size_t end = SIZE_MAX);
// Adds the replay of a later part of a recording to that of the parts before.
void add_part(EmulatorReplay& whole, EmulatorReplay part);

struct ReplayResult {
  std::size_t frames = 0;  // recorded
  std::size_t frames_other_size = 0;
  std::size_t frames_disturbed = 0;
  std::size_t frames_never_sent = 0;
  std::vector<EmulatorTally> tallies;  // one per emulator, in order
  std::vector<std::string> problems;   // differences and faults of the recording, ready to print
};

// The replays of one recording into each emulator, told together: for each
// differing frame, every cell some emulator shows wrong and what each shows;
// and any cell of a scrolled window's rows that the emulators show apart.
ReplayResult merge_replays(const Recording& recording, const std::vector<EmulatorReplay>& replays);

// Both in one: the emulators one after the other.
ReplayResult replay_recording(const Recording& recording, const std::vector<ReplayEmulator*>& emulators,
                              const std::vector<KnownQuirk>& quirks = known_quirks());

// Bytes with escapes and control bytes made readable, for messages.
std::string readable_bytes(std::string_view bytes, std::size_t limit = 200);

}  // namespace e2e
