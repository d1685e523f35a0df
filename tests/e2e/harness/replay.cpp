#include "replay.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace e2e {

namespace {

const Cell& cell_at(const Emulator::Snapshot& screen, int column, int row) {
  return screen.cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(screen.columns) +
                      static_cast<std::size_t>(column - 1)];
}

// tmux's capture leaves out an erased row end (see known_quirks): a blank
// it never printed may be any blank.
bool unseen_blanks(const Cell& a, const Cell& b) { return (a.unseen || b.unseen) && a.text == " " && b.text == " "; }

constexpr std::size_t frames_told_per_recording = 3;
constexpr std::size_t cells_told_per_frame = 12;

}  // namespace

std::string size_problem(const ModelScreen& model, int columns, int rows) {
  if (model.visible_columns == std::min(model.columns, columns) && model.visible_rows == std::min(model.rows, rows)) {
    return "";
  }
  return "made for a " + std::to_string(model.visible_columns) + "x" + std::to_string(model.visible_rows) +
         " terminal, shown on " + std::to_string(columns) + "x" + std::to_string(rows);
}

FrameMismatch check_frame(const ModelScreen& model, const Emulator::Snapshot& shown, const Emulator::Snapshot& before,
                          BlankLook blanks) {
  FrameMismatch mismatch;
  mismatch.shown_cursor = shown.cursor;
  for (int row = 1; row <= shown.rows; ++row) {
    for (int column = 1; column <= shown.columns; ++column) {
      const bool visible = column <= model.visible_columns && row <= model.visible_rows;
      const bool owned = visible && model.cell(column, row).written;
      const Cell& now = cell_at(shown, column, row);
      const bool scrolled =
          std::any_of(model.scrolled_rows.begin(), model.scrolled_rows.end(),
                      [row](const std::pair<int, int>& rows) { return row >= rows.first && row <= rows.second; });
      if (owned) {
        const Cell expected = model_look(model.cell(column, row));
        const bool under_cursor = model.cursor == Position{column, row};
        if (!looks_same(expected, now, under_cursor ? BlankLook::colours : blanks)) {
          mismatch.cells.push_back(CellMismatch{{column, row}, true, expected, now});
        }
      } else if (!scrolled && before.columns == shown.columns && before.rows == shown.rows) {
        // (What the program never wrote in a scrolled window moved with it:
        // the emulators are held to each other there, see merge_replays.)
        const Cell& expected = cell_at(before, column, row);
        if (!looks_same(expected, now, blanks)) {
          mismatch.cells.push_back(CellMismatch{{column, row}, false, expected, now});
        }
      }
    }
  }
  const bool cursor_visible = model.cursor.column <= model.visible_columns && model.cursor.row <= model.visible_rows;
  if (cursor_visible && shown.cursor != model.cursor) mismatch.expected_cursor = model.cursor;
  return mismatch;
}

const std::vector<KnownQuirk>& known_quirks() {
  static const std::vector<KnownQuirk> quirks = {
      {"tmux",
       "capture-pane -e -N leaves out the end of a row from its last written cell on, even where an erase gave the "
       "cells there a background (printf '\\e[44m\\e[2Jab' and the row ends after \"ab\"; printf 'ab\\e[40m\\e[5X' "
       "and it ends after \"ab\" too): such a cell reads as a blank in the default colours, and is forgiven where the "
       "cell compared with it is a blank as well",
       [](const ModelScreen& /*model*/, const CellMismatch& mismatch) {
         return unseen_blanks(mismatch.shown, mismatch.expected);
       }},
  };
  return quirks;
}

std::string readable_bytes(std::string_view bytes, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (out.size() >= limit) {
      out += "... (" + std::to_string(bytes.size()) + " bytes)";
      break;
    }
    const auto u = static_cast<unsigned char>(bytes[i]);
    if (u == 0x1b) {
      out += "\\e";
    } else if (u < 0x20 || u == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", u);
      out += code;
    } else {
      out += static_cast<char>(u);
    }
  }
  return out;
}

// One pass over the recording.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
EmulatorReplay replay_into(const Recording& recording, ReplayEmulator& emulator, const std::vector<KnownQuirk>& quirks,
                           std::size_t first, std::size_t end_frame) {
  EmulatorReplay replay;
  replay.emulator = emulator.name();
  const std::unique_ptr<ReplayTerminal> terminal = emulator.open(recording.columns, recording.rows);
  int columns = recording.columns;
  int rows = recording.rows;
  // Bytes go to the emulator in as few pieces as they can: all of them
  // before anything is asked of it.
  std::string unsent = recording.prefill;
  auto flush = [&] {
    terminal->feed(unsent);
    unsent.clear();
  };
  Emulator::Snapshot before;
  bool drawn_over = true;  // by the pre-fill
  std::size_t next_event = 0;
  const RecordedEvent* last_key = nullptr;
  std::size_t position = 0;
  // Feeds the output up to `end`, the events before each byte on their way
  // (and those at `end` itself if `through`); true when a resize or a
  // drawing came in between.
  auto feed_to = [&](std::size_t end, bool through) {
    bool disturbed = false;
    for (;;) {
      const bool event_due =
          next_event < recording.events.size() &&
          (recording.events[next_event].offset < end || (through && recording.events[next_event].offset == end));
      const std::size_t until = event_due ? recording.events[next_event].offset : end;
      if (until > position) {
        unsent.append(std::string_view(recording.output).substr(position, until - position));
        position = until;
      }
      if (!event_due) return disturbed;
      const RecordedEvent& event = recording.events[next_event++];
      switch (event.kind) {
        case RecordedEvent::Kind::key:
          last_key = &event;
          break;
        case RecordedEvent::Kind::resize:
          flush();
          terminal->resize(event.columns, event.rows);
          columns = event.columns;
          rows = event.rows;
          disturbed = true;
          break;
        case RecordedEvent::Kind::overdraw:
          unsent.append(event.bytes);
          disturbed = true;
          break;
      }
    }
  };

  ModelScreen model;
  std::optional<std::uint64_t> first_unsent;
  const std::size_t last = std::min(end_frame, recording.frames.size());
  for (std::size_t index = 0; index < last; ++index) {
    const ModelFrame& frame = recording.frames[index];
    // Frames before the first to compare are only fed (the replay of an
    // earlier part compares them), and only its own part's are counted.
    const bool compared = index >= first;
    if (!apply_frame(frame, model)) {
      if (compared) replay.fault = "frame " + std::to_string(frame.number) + " changes a cell outside its screen";
      return replay;
    }
    // A frame the terminal took only part of: what of it arrived is drawn
    // over by the frames after it.
    if (frame.cut_short) {
      if (compared) ++replay.frames_never_sent;
      continue;
    }
    const std::optional<std::size_t> end = find_frame(recording.output, position, frame);
    if (!end) {
      if (compared) ++replay.frames_never_sent;
      if (!first_unsent) first_unsent = frame.number;
      continue;
    }
    if (first_unsent) {
      // Only the last frames may be missing: a write that failed, a terminal hung up.
      if (compared) {
        replay.fault = "the bytes of frame " + std::to_string(*first_unsent) +
                       " are not in the output, but those of frame " + std::to_string(frame.number) + " are";
      }
      return replay;
    }
    const std::size_t start = *end - frame.length;
    // Whatever came before the frame and is no part of it was drawn by
    // someone else (the terminal's echo while the program was stopped).
    const bool gap = start > position;
    if (feed_to(start, true) || gap) drawn_over = true;
    if (!compared) {
      feed_to(*end, false);
      continue;
    }
    // At the first frame compared, the cells the program does not own show
    // what they showed after the last drawing by someone else (if the frames
    // before did not touch them, which their own replay checks).
    if (frame.cleared) {
      // It clears the screen in the terminal's colours first.
      before = Emulator::Snapshot{};
      before.columns = columns;
      before.rows = rows;
      Cell blank;
      blank.text = " ";
      before.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), blank);
      drawn_over = false;
    } else if (drawn_over || index == first) {
      flush();
      before = terminal->screen();
      drawn_over = false;
    }
    // Events at its end came after it.
    if (feed_to(*end, false)) {
      ++replay.frames_disturbed;
      drawn_over = true;
      continue;
    }
    if (!size_problem(model, columns, rows).empty()) {
      ++replay.frames_other_size;
      // What it drew is whatever it drew: the next frame is held against it.
      drawn_over = true;
      continue;
    }
    flush();
    Emulator::Snapshot shown = terminal->screen();
    FrameMismatch mismatch = check_frame(model, shown, before, emulator.blanks());
    std::erase_if(mismatch.cells, [&](const CellMismatch& cell) {
      for (const KnownQuirk& quirk : quirks) {
        if (quirk.emulator == replay.emulator && quirk.applies(model, cell)) {
          ++replay.tally.cells_forgiven;
          return true;
        }
      }
      return false;
    });
    ++replay.tally.frames_compared;
    if (!model.scrolled_rows.empty()) {
      // From here on, what the scroll moved is what stays.
      drawn_over = true;
      replay.scrolled.push_back(EmulatorReplay::Scrolled{index, start, model.scrolled_rows, shown});
    }
    if (mismatch.empty()) continue;
    ++replay.tally.frames_differing;
    if (replay.differing.size() < frames_told_per_recording) {
      replay.differing.push_back(
          EmulatorReplay::Differing{index, start, last_key, std::move(mismatch), std::move(shown)});
    }
  }
  return replay;
}

void add_part(EmulatorReplay& whole, EmulatorReplay part) {
  if (whole.emulator.empty()) whole.emulator = part.emulator;
  whole.tally += part.tally;
  whole.frames_other_size += part.frames_other_size;
  whole.frames_disturbed += part.frames_disturbed;
  whole.frames_never_sent += part.frames_never_sent;
  for (EmulatorReplay::Scrolled& frame : part.scrolled) whole.scrolled.push_back(std::move(frame));
  if (whole.fault.empty()) whole.fault = part.fault;
  for (EmulatorReplay::Differing& d : part.differing) {
    if (whole.differing.size() < frames_told_per_recording) whole.differing.push_back(std::move(d));
  }
  std::sort(whole.differing.begin(), whole.differing.end(),
            [](const EmulatorReplay::Differing& a, const EmulatorReplay::Differing& b) { return a.frame < b.frame; });
}

namespace {

// One differing frame as every emulator showed it: the cells any shows
// wrong, with what each shows, and the cursors out of place.
std::string tell_frame(const Recording& recording, std::size_t index, const std::vector<EmulatorReplay>& replays,
                       const std::vector<const EmulatorReplay::Differing*>& per_emulator) {
  const EmulatorReplay::Differing* any = nullptr;
  for (const auto* d : per_emulator) {
    if (d != nullptr) any = d;
  }
  const ModelFrame& frame = recording.frames[index];
  std::ostringstream out;
  out << recording.scenario << ": frame " << frame.number << " of " << recording.frames.size();
  if (any->key != nullptr) out << ", after the key \"" << readable_bytes(any->key->bytes) << "\"";
  out << ", bytes \"" << readable_bytes(std::string_view(recording.output).substr(any->start, frame.length), 400)
      << "\"\n";
  std::map<std::pair<int, int>, CellMismatch> cells;
  for (const auto* d : per_emulator) {
    if (d == nullptr) continue;
    for (const CellMismatch& cell : d->mismatch.cells) cells.emplace(std::pair{cell.at.row, cell.at.column}, cell);
  }
  std::size_t cells_told = 0;
  for (const auto& [where, cell] : cells) {
    if (cells_told++ == cells_told_per_frame) {
      out << "  ... and " << cells.size() - cells_told_per_frame << " more cells\n";
      break;
    }
    out << "  cell " << cell.at << (cell.owned ? ", the program's: " : ", not the program's, was: ") << cell.expected
        << '\n';
    for (std::size_t e = 0; e < replays.size(); ++e) {
      out << "    " << replays[e].emulator << ": ";
      const EmulatorReplay::Differing* d = per_emulator[e];
      // Told in full where it differs at all.
      if (d == nullptr ||
          looks_same(cell_at(d->shown, cell.at.column, cell.at.row), cell.expected, BlankLook::colours)) {
        out << "the same\n";
      } else {
        out << cell_at(d->shown, cell.at.column, cell.at.row) << '\n';
      }
    }
  }
  for (std::size_t e = 0; e < replays.size(); ++e) {
    const EmulatorReplay::Differing* d = per_emulator[e];
    if (d != nullptr && d->mismatch.expected_cursor) {
      out << "  cursor: the program's at " << *d->mismatch.expected_cursor << ", " << replays[e].emulator << "'s at "
          << d->mismatch.shown_cursor << '\n';
    }
  }
  return out.str();
}

// Whether every emulator shows the cell alike.
bool agree(const std::vector<const EmulatorReplay::Scrolled*>& per_emulator, int column, int row) {
  const Emulator::Snapshot& first = per_emulator.front()->shown;
  const Cell& one = cell_at(first, column, row);
  return std::all_of(per_emulator.begin(), per_emulator.end(), [&](const EmulatorReplay::Scrolled* other) {
    if (other->shown.columns != first.columns || other->shown.rows != first.rows) return true;
    const Cell& two = cell_at(other->shown, column, row);
    // Only what every emulator keeps of a blank.
    return looks_same(one, two, BlankLook::background) || unseen_blanks(one, two);
  });
}

// The cells of a scrolled frame's rows that the emulators show apart, told
// (empty when there are none).
std::string tell_scroll_disagreement(const Recording& recording, std::size_t index,
                                     const std::vector<EmulatorReplay>& replays,
                                     const std::vector<const EmulatorReplay::Scrolled*>& per_emulator) {
  const EmulatorReplay::Scrolled& first = *per_emulator.front();
  std::ostringstream out;
  std::size_t apart = 0;
  for (const auto& [top, bottom] : first.rows) {
    for (int row = top; row <= std::min(bottom, first.shown.rows); ++row) {
      for (int column = 1; column <= first.shown.columns; ++column) {
        if (agree(per_emulator, column, row) || apart++ >= cells_told_per_frame) continue;
        out << "  cell " << Position{column, row} << " in a scrolled window:\n";
        for (std::size_t e = 0; e < replays.size(); ++e) {
          out << "    " << replays[e].emulator << ": " << cell_at(per_emulator[e]->shown, column, row) << '\n';
        }
      }
    }
  }
  if (apart == 0) return "";
  const ModelFrame& frame = recording.frames[index];
  return recording.scenario + ": frame " + std::to_string(frame.number) + ", bytes \"" +
         readable_bytes(std::string_view(recording.output).substr(first.start, frame.length), 400) +
         "\": the emulators show the scrolled rows differently (" + std::to_string(apart) + " cells)\n" + out.str();
}

// Entries of every replay, by frame, one slot per replay.
template <typename Entry>
std::map<std::size_t, std::vector<const Entry*>> by_frame(const std::vector<EmulatorReplay>& replays,
                                                          std::vector<Entry> EmulatorReplay::*entries) {
  std::map<std::size_t, std::vector<const Entry*>> frames;
  for (std::size_t e = 0; e < replays.size(); ++e) {
    for (const Entry& entry : replays[e].*entries) {
      auto& slot = frames[entry.frame];
      slot.resize(replays.size(), nullptr);
      slot[e] = &entry;
    }
  }
  return frames;
}

}  // namespace

ReplayResult merge_replays(const Recording& recording, const std::vector<EmulatorReplay>& replays) {
  ReplayResult result;
  result.frames = recording.frames.size();
  if (replays.empty()) return result;
  result.frames_other_size = replays.front().frames_other_size;
  result.frames_disturbed = replays.front().frames_disturbed;
  result.frames_never_sent = replays.front().frames_never_sent;
  if (!replays.front().fault.empty()) result.problems.push_back(recording.scenario + ": " + replays.front().fault);
  std::size_t differing = 0;
  for (const EmulatorReplay& replay : replays) {
    result.tallies.push_back(replay.tally);
    differing = std::max(differing, replay.tally.frames_differing);
  }
  std::size_t told = 0;
  for (const auto& [index, per_emulator] : by_frame(replays, &EmulatorReplay::differing)) {
    if (told == frames_told_per_recording) break;
    ++told;
    result.problems.push_back(tell_frame(recording, index, replays, per_emulator));
  }
  if (differing > told) {
    result.problems.push_back(recording.scenario + ": " + std::to_string(differing - told) +
                              " more frames differ, not told");
  }
  // The rows of scrolled windows: every emulator must show the same.
  std::size_t disagreements = 0;
  for (const auto& [index, per_emulator] : by_frame(replays, &EmulatorReplay::scrolled)) {
    if (std::find(per_emulator.begin(), per_emulator.end(), nullptr) != per_emulator.end()) continue;
    std::string told_apart = tell_scroll_disagreement(recording, index, replays, per_emulator);
    if (told_apart.empty() || disagreements++ >= frames_told_per_recording) continue;
    result.problems.push_back(std::move(told_apart));
  }
  return result;
}

ReplayResult replay_recording(const Recording& recording, const std::vector<ReplayEmulator*>& emulators,
                              const std::vector<KnownQuirk>& quirks) {
  std::vector<EmulatorReplay> replays;
  replays.reserve(emulators.size());
  for (ReplayEmulator* emulator : emulators) replays.push_back(replay_into(recording, *emulator, quirks));
  return merge_replays(recording, replays);
}

}  // namespace e2e
