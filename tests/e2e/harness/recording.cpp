/*
 * Turns a Recording into a file and back, and supplies the steps that rebuild the program's
 * screens from it. Frames hold only the cells that changed, so apply_frame has to be run over them
 * in order on one ModelScreen, starting from an empty one; screen_changes computes such a list
 * from two screens. The reader trusts no entry until it parses and gives up at the first bad one.
 * find_frame ties a frame to its bytes in the output, and the position it returns can serve as the
 * start of the next search.
 */
#include "recording.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "frame_record.h"

namespace e2e {

// The file: ASCII header lines, each kind of entry followed by its raw bytes
// where it has any.
//   lab6-recording 1
//   scenario LENGTH\n BYTES
//   size COLUMNS ROWS
//   prefill LENGTH\n BYTES
//   output LENGTH\n BYTES
//   key OFFSET LENGTH\n BYTES | resize OFFSET COLUMNS ROWS | overdraw OFFSET LENGTH\n BYTES
//   frame NUMBER LENGTH HASH HEAD_LENGTH COLUMNS ROWS VISIBLE_COLUMNS VISIBLE_ROWS CURSOR_COLUMN CURSOR_ROW
//         CLEARED CUT_SHORT SCROLLED [TOP BOTTOM]... CHANGES\n
//     HEAD, then CHANGES times five bytes: index (two, low first), character, attribute, written
//   lost COUNT
//   end
namespace {

constexpr std::string_view magic_line = "lab6-recording 1";

// The length comes first because the bytes may hold newlines themselves. Nothing is written after
// them: the next header line starts right behind the last byte.
void put_bytes(std::ostream& out, std::string_view word, std::string_view bytes) {
  out << word << ' ' << bytes.size() << '\n';
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// On a short read `into` still has the full length, so its content counts only when this returns
// true.
bool get_bytes(std::istream& in, std::size_t length, std::string& into) {
  into.resize(length);
  in.read(into.data(), static_cast<std::streamsize>(length));
  return in.gcount() == static_cast<std::streamsize>(length);
}

}  // namespace

void write_recording(std::ostream& out, const Recording& recording) {
  out << magic_line << '\n';
  put_bytes(out, "scenario", recording.scenario);
  out << "size " << recording.columns << ' ' << recording.rows << '\n';
  put_bytes(out, "prefill", recording.prefill);
  put_bytes(out, "output", recording.output);
  for (const RecordedEvent& event : recording.events) {
    switch (event.kind) {
      case RecordedEvent::Kind::key:
      case RecordedEvent::Kind::overdraw:
        // The offset travels as part of the word: a three-byte key at offset 12 gives the header
        // "key 12 3".
        put_bytes(out, (event.kind == RecordedEvent::Kind::key ? "key " : "overdraw ") + std::to_string(event.offset),
                  event.bytes);
        break;
      case RecordedEvent::Kind::resize:
        out << "resize " << event.offset << ' ' << event.columns << ' ' << event.rows << '\n';
        break;
    }
  }
  for (const ModelFrame& frame : recording.frames) {
    // The head's length stands here, but its bytes follow only after the whole line. The number of
    // scrolled pairs goes before the pairs so that the reader knows where they stop and the change
    // count begins.
    out << "frame " << frame.number << ' ' << frame.length << ' ' << frame.hash << ' ' << frame.head.size() << ' '
        << frame.columns << ' ' << frame.rows << ' ' << frame.visible_columns << ' ' << frame.visible_rows << ' '
        << frame.cursor.column << ' ' << frame.cursor.row << ' ' << frame.cleared << ' ' << frame.cut_short << ' '
        << frame.scrolled_rows.size();
    for (const auto& [top, bottom] : frame.scrolled_rows) out << ' ' << top << ' ' << bottom;
    out << ' ' << frame.changes.size() << '\n';
    out.write(frame.head.data(), static_cast<std::streamsize>(frame.head.size()));
    for (const ModelFrame::Change& change : frame.changes) {
      // Index 300 (0x012c) is stored as 0x2c, 0x01, whatever the machine's byte order;
      // read_recording puts it together as 0x2c | 0x01 << 8.
      const char bytes[5] = {static_cast<char>(change.index & 0xff), static_cast<char>(change.index >> 8),
                             static_cast<char>(change.cell.character), static_cast<char>(change.cell.attribute),
                             static_cast<char>(change.cell.written ? 1 : 0)};
      out.write(bytes, sizeof bytes);
    }
  }
  out << "lost " << recording.frames_lost << '\n' << "end\n";
}

// One entry after the other, each checked as it is read.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::optional<Recording> read_recording(std::istream& in, std::string& error) {
  Recording recording;
  std::string line;
  if (!std::getline(in, line) || line != magic_line) {
    error = "not a recording (first line [" + line + "])";
    return std::nullopt;
  }
  bool ended = false;
  while (!ended && std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    std::size_t length = 0;
    bool good = true;
    // The length must parse before any bytes are taken. getline has consumed just the header and
    // its newline, so get_bytes starts at the first payload byte.
    if (word == "scenario" || word == "prefill" || word == "output") {
      good = static_cast<bool>(words >> length) && get_bytes(in, length,
                                                             word == "scenario"  ? recording.scenario
                                                             : word == "prefill" ? recording.prefill
                                                                                 : recording.output);
    } else if (word == "size") {
      good = static_cast<bool>(words >> recording.columns >> recording.rows);
    } else if (word == "key" || word == "overdraw") {
      RecordedEvent event;
      event.kind = word == "key" ? RecordedEvent::Kind::key : RecordedEvent::Kind::overdraw;
      good = words >> event.offset >> length && get_bytes(in, length, event.bytes);
      recording.events.push_back(std::move(event));
    } else if (word == "resize") {
      RecordedEvent event;
      event.kind = RecordedEvent::Kind::resize;
      good = static_cast<bool>(words >> event.offset >> event.columns >> event.rows);
      recording.events.push_back(std::move(event));
    } else if (word == "frame") {
      ModelFrame frame;
      std::size_t head_length = 0;
      std::size_t changes = 0;
      std::size_t scrolled = 0;
      good = static_cast<bool>(words >> frame.number >> frame.length >> frame.hash >> head_length >> frame.columns >>
                               frame.rows >> frame.visible_columns >> frame.visible_rows >> frame.cursor.column >>
                               frame.cursor.row >> frame.cleared >> frame.cut_short >> scrolled) &&
             scrolled <= 256;
      // The limit of 256 is checked before this loop, and a missing number ends it through `good`.
      for (std::size_t i = 0; good && i < scrolled; ++i) {
        std::pair<int, int> rows;
        good = static_cast<bool>(words >> rows.first >> rows.second);
        frame.scrolled_rows.push_back(rows);
      }
      // The order mirrors write_recording: the change count is the last word of the line, then
      // come the head's bytes, then the packed cells.
      good = good && words >> changes && head_length <= 16 && get_bytes(in, head_length, frame.head);
      std::string packed;
      good = good && get_bytes(in, changes * 5, packed);
      for (std::size_t i = 0; good && i < changes; ++i) {
        // Read as unsigned, since a byte from 0x80 up would turn negative as a signed char and
        // spoil the upper half of the index.
        const auto* bytes = reinterpret_cast<const unsigned char*>(packed.data() + i * 5);
        frame.changes.push_back(ModelFrame::Change{static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)),
                                                   ModelCell{{bytes[2], bytes[3]}, bytes[4] != 0}});
      }
      recording.frames.push_back(std::move(frame));
    } else if (word == "lost") {
      good = static_cast<bool>(words >> recording.frames_lost);
    } else if (word == "end") {
      ended = true;
    } else {
      good = false;
    }
    // The one exit for every kind of entry. A half-filled event or frame may already have been
    // appended, but it is dropped with the whole recording.
    if (!good) {
      error = "bad entry [" + line + "]";
      return std::nullopt;
    }
  }
  // Without the end line, a file cut off exactly between two entries would pass as complete.
  if (!ended) {
    error = "the recording is cut short (no end line)";
    return std::nullopt;
  }
  // Checked only now because entries are accepted in any order, so the output may come after the
  // events. An offset equal to the output's size is valid: the event came after the last byte.
  for (const RecordedEvent& event : recording.events) {
    if (event.offset > recording.output.size()) {
      error = "an event lies past the end of the output";
      return std::nullopt;
    }
  }
  return recording;
}

// On false the screen is left half updated, with the new size and the changes before the bad one,
// so it must not be used further.
bool apply_frame(const ModelFrame& frame, ModelScreen& screen) {
  const std::size_t cells = static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows);
  // Only the number of cells counts: going from 80x25 to 40x50 keeps all 2000 by index.
  // screen_changes compares sizes the same way, so its changes fit what is kept here.
  if (screen.cells.size() != cells) screen.cells.assign(cells, ModelCell{});
  screen.columns = frame.columns;
  screen.rows = frame.rows;
  screen.visible_columns = frame.visible_columns;
  screen.visible_rows = frame.visible_rows;
  screen.cursor = frame.cursor;
  screen.scrolled_rows = frame.scrolled_rows;
  for (const ModelFrame::Change& change : frame.changes) {
    if (change.index >= cells) return false;
    screen.cells[change.index] = change.cell;
  }
  return true;
}

std::vector<ModelFrame::Change> screen_changes(const std::vector<ModelCell>& before,
                                               const std::vector<ModelCell>& after) {
  std::vector<ModelFrame::Change> changes;
  // When the sizes differ, the old cells are ignored and each cell is compared with a blank one,
  // matching the reset in apply_frame.
  const bool blank = before.size() != after.size();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const ModelCell was = blank ? ModelCell{} : before[i];
    if (after[i] != was) changes.push_back(ModelFrame::Change{static_cast<std::uint16_t>(i), after[i]});
  }
  return changes;
}

std::optional<std::size_t> find_frame(const std::string& output, std::size_t from, const ModelFrame& frame) {
  // An empty head would match at every position, and a frame shorter than its head could not
  // contain it.
  if (frame.head.empty() || frame.length < frame.head.size()) return std::nullopt;
  // Later matches lie further right, so once one does not fit in the output, none after it can.
  // Stepping by one byte also finds heads that overlap.
  for (std::size_t at = output.find(frame.head, from); at != std::string::npos && at + frame.length <= output.size();
       at = output.find(frame.head, at + 1)) {
    // The head may occur in several places; the hash over the full length decides. A frame of 50
    // bytes found at 120 returns 170.
    if (frame_hash(std::string_view(output).substr(at, frame.length)) == frame.hash) {
      return at + frame.length;
    }
  }
  return std::nullopt;
}

}  // namespace e2e
