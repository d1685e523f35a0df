// The recording of sessions and their replay into libvterm, tmux and
// xterm.js: the file format, finding a frame's bytes, holding a screen
// against the program's, reading what tmux and xterm.js report, and whole
// replays that must find a wrong cell in every emulator.
#include "replay.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): setenv, unsetenv

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "checks.h"
#include "emulators.h"
#include "frame_record.h"
#include "lab6_screen.h"
#include "recording.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Builds the record a program would store for `bytes`: their length, the hash of them all and at
// most their first 16, which are what find_frame has to go by. `cells` is the whole screen after
// the frame, not just what it wrote; only its differences from `before` are kept. A second frame
// therefore needs the first one's cells as `before`, and apply_frame must be given the two in
// order. The visible size is the full size unless the caller changes it afterwards.
ModelFrame frame_of(std::string_view bytes, const std::vector<ModelCell>& cells, int columns, int rows, Position cursor,
                    std::uint64_t number = 0, const std::vector<ModelCell>& before = {}) {
  ModelFrame frame;
  frame.number = number;
  frame.length = bytes.size();
  frame.hash = frame_hash(bytes);
  frame.head = std::string(bytes.substr(0, 16));
  frame.columns = columns;
  frame.rows = rows;
  frame.visible_columns = columns;
  frame.visible_rows = rows;
  frame.cursor = cursor;
  frame.changes = screen_changes(before, cells);
  return frame;
}

// Row by row, with no cell marked as written, so the program owns nothing until put is called.
std::vector<ModelCell> blank_cells(int columns, int rows) {
  return std::vector<ModelCell>(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
}

// Writes one byte per cell, so `text` is in the program's own code page, never UTF-8, and marks
// each cell as the program's. Columns and rows count from 1: on a screen 6 wide, "ab" at (2, 2)
// lands at indices 7 and 8. The caller keeps the text within the row, as a longer one would run on
// into the next.
void put(std::vector<ModelCell>& cells, int columns, int column, int row, std::string_view text,
         std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column - 1) +
          i] = ModelCell{{static_cast<std::uint8_t>(text[i]), attribute}, true};
  }
}

TEST(Recording, WritesAndReadsBackEveryKindOfEntry) {
  Recording recording;
  recording.scenario = "Suite.Test/with spaces#2";
  recording.columns = 40;
  recording.rows = 10;
  // The length is given because the string holds a NUL, at which a plain literal would end. With
  // the 0xff and the line feed it shows that bytes are stored by count and not as lines of text.
  recording.prefill = std::string("\x1b[2J\0\xff\n", 7);
  recording.output = "\x1b[?7l\x1b[1;1Hab\nend";
  // Two events share offset 5, so their order in the file is all that tells which came first.
  recording.events = {{RecordedEvent::Kind::key, 3, "\r", 0, 0},
                      {RecordedEvent::Kind::resize, 5, "", 30, 8},
                      {RecordedEvent::Kind::overdraw, 5, std::string("\x1b[H\n\0", 5), 0, 0}};
  std::vector<ModelCell> first = blank_cells(40, 10);
  put(first, 40, 1, 1, "ab", 0x1e);
  recording.frames.push_back(frame_of(recording.output, first, 40, 10, Position{3, 1}));
  std::vector<ModelCell> later = first;
  put(later, 40, 40, 10, "\x0a", 0x8f);  // a line feed byte is a glyph, not a line end
  // The frame's only byte is a line feed, which a reader working by lines would lose. With `first`
  // as the screen before, the one cell at (40, 10) is all the frame has to store.
  recording.frames.push_back(frame_of("\n", later, 40, 10, Position{40, 10}, 1, first));
  recording.frames_lost = 7;

  std::stringstream file;
  write_recording(file, recording);
  std::string error;
  const std::optional<Recording> back = read_recording(file, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->scenario, recording.scenario);
  EXPECT_EQ(back->columns, 40);
  EXPECT_EQ(back->rows, 10);
  EXPECT_EQ(back->prefill, recording.prefill);
  EXPECT_EQ(back->output, recording.output);
  ASSERT_EQ(back->events.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->events[i].kind, recording.events[i].kind) << i;
    EXPECT_EQ(back->events[i].offset, recording.events[i].offset) << i;
    EXPECT_EQ(back->events[i].bytes, recording.events[i].bytes) << i;
    EXPECT_EQ(back->events[i].columns, recording.events[i].columns) << i;
  }
  ASSERT_EQ(back->frames.size(), 2U);
  EXPECT_EQ(back->frames_lost, 7U);
  // One screen is carried through both frames, because each holds only what changed since the one
  // before.
  ModelScreen screen;
  for (std::size_t i = 0; i < 2; ++i) {
    const ModelFrame& frame = back->frames[i];
    EXPECT_EQ(frame.number, i);
    EXPECT_EQ(frame.hash, recording.frames[i].hash);
    EXPECT_EQ(frame.head, recording.frames[i].head);
    EXPECT_EQ(frame.cursor, recording.frames[i].cursor);
    ASSERT_TRUE(apply_frame(frame, screen));
  }
  // The second frame, applied on the first, gives the whole later screen.
  EXPECT_EQ(screen.cells, later);
  // A frame stored as a whole screen would pass the comparison above but fail here.
  EXPECT_EQ(back->frames[1].changes.size(), 1U);
}

// Each broken file must be refused and also leave a reason in `error`, which replay_main prints
// beside the file's name.
TEST(Recording, RefusesABrokenFile) {
  Recording recording;
  recording.output = "abc";
  recording.frames.push_back(frame_of("abc", blank_cells(2, 1), 2, 1, Position{1, 1}));
  std::stringstream good;
  write_recording(good, recording);
  const std::string whole = good.str();
  struct Case {
    const char* name;
    std::string file;
  };
  // Most cases spoil a good file in one place. In the last one the counts end the data, with no
  // line end after it: "output 1" takes the "x", the entry "key 5 1" follows at once and takes the
  // "y". Its offset of 5 lies past an output of one byte.
  const Case cases[] = {
      {"empty", ""},
      {"another first line", "lab6-recording 2\n" + whole.substr(whole.find('\n') + 1)},
      {"no end line", whole.substr(0, whole.rfind("end\n"))},
      {"bytes cut short", whole.substr(0, whole.find("abc") + 2)},
      {"an unknown entry", "lab6-recording 1\nsomething 1\nend\n"},
      {"an event past the output", "lab6-recording 1\noutput 1\nxkey 5 1\nyend\n"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.file);
    std::string error;
    EXPECT_FALSE(read_recording(in, error)) << c.name;
    EXPECT_NE(error, "") << c.name;
  }
}

// The decoy is as like the frame as it can be. The escapes take 13 bytes, so the 16 bytes of the
// head end inside the second letter, and the last letter takes two bytes in either word. Head and
// length both agree, and only the hash over all the bytes tells them apart.
TEST(Recording, FindsAFrameAfterBytesThatAreNoPartOfIt) {
  const std::string frame_bytes = "\x1b[24;27H\x1b[93mПРОЦЕДУРА\x1b[3C";
  const ModelFrame frame = frame_of(frame_bytes, blank_cells(1, 1), 1, 1, Position{1, 1});
  // The same first bytes with another end, then echo, then the frame.
  const std::string output = "\x1b[24;27H\x1b[93mПРОЦЕДУРЫ\x1b[3Cecho" + frame_bytes + "tail";
  // find_frame gives the offset just past the frame, so its start is that less the frame's length.
  const std::optional<std::size_t> end = find_frame(output, 0, frame);
  ASSERT_TRUE(end);
  EXPECT_EQ(output.substr(*end - frame_bytes.size(), frame_bytes.size()), frame_bytes);
  // A search begun one byte after the frame's start must find nothing, as there is no second copy.
  EXPECT_FALSE(find_frame(output, *end - frame_bytes.size() + 1, frame)) << "found again past its start";
  // Cutting five bytes takes "tail" and the frame's last byte, and the frame sought is one byte
  // longer still. The head matches near the end of the output, but too few bytes follow it, so the
  // answer is none.
  EXPECT_FALSE(find_frame(output.substr(0, output.size() - 5), 0, frame_of(frame_bytes + "x", {}, 1, 1, {})));
}

// ------------------------------------------------------------ one frame

Emulator::Snapshot screen_of(int columns, int rows) {
  Emulator::Snapshot snapshot;
  snapshot.columns = columns;
  snapshot.rows = rows;
  Cell blank;
  // A blank holds a space. An empty text means something else, the second half of a wide
  // character.
  blank.text = " ";
  snapshot.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), blank);
  return snapshot;
}

// Takes positions from 1, like put, but reads the width from the snapshot. It returns a reference
// so that the tests can spoil a single cell in place.
Cell& at(Emulator::Snapshot& screen, int column, int row) {
  return screen.cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(screen.columns) +
                      static_cast<std::size_t>(column - 1)];
}

TEST(ReplayCheck, ModelCellsLookAsTheFrameWriterSendsThem) {
  struct Case {
    std::uint8_t character;
    std::uint8_t attribute;
    const char* text;
    int foreground;
    int background;
    bool blink;
  };
  // The low four bits of an attribute are the foreground, the next three the background and the
  // top one blink. PC colours have red and blue the other way round from ANSI. So 0xe4 is
  // foreground 4, red, which is palette 1; background 6, brown, which is palette 3; and blink.
  const Case cases[] = {
      {'A', 0x07, "A", 7, 0, false},    // the start attribute
      {0x94, 0x0e, "Ф", 11, 0, false},  // yellow: PC 14 is bright yellow, palette 11
      {0x01, 0x1f, "☺", 15, 4, false},  // a control byte shows its PC glyph; PC blue is ANSI 4
      {0xdb, 0xe4, "█", 1, 3, true},    // PC red on brown, blinking
      {' ', 0x70, " ", 0, 7, false},
  };
  for (const Case& c : cases) {
    const Cell look = model_look(console::Cell{c.character, c.attribute});
    // The cast makes the message show a number; a std::uint8_t would be printed as a character.
    EXPECT_EQ(look.text, c.text) << int(c.character);
    EXPECT_EQ(look.foreground, Colour::palette(c.foreground)) << int(c.attribute);
    EXPECT_EQ(look.background, Colour::palette(c.background)) << int(c.attribute);
    EXPECT_EQ(look.blink, c.blink) << int(c.attribute);
  }
}

// Starts from a screen that agrees with the model, then spoils one thing at a time and expects
// that one thing to be reported. The second half goes through what counts as a difference in a
// blank.
TEST(ReplayCheck, HoldsOwnedCellsAgainstTheModelAndTheOthersAgainstTheScreenBefore) {
  ModelScreen model;
  ModelFrame frame = frame_of(
      "",
      [] {
        std::vector<ModelCell> cells = blank_cells(6, 3);
        put(cells, 6, 2, 2, "ab", 0x1e);
        return cells;
      }(),
      6, 3, Position{4, 2});
  ASSERT_TRUE(apply_frame(frame, model));
  // A coloured "z" is put where the program writes nothing, so that an unowned cell has a
  // character and a colour to lose.
  Emulator::Snapshot before = screen_of(6, 3);
  at(before, 6, 3).text = "z";
  at(before, 6, 3).background = Colour::palette(4);

  // What the frame should leave: its two cells, the rest as before.
  Emulator::Snapshot right = before;
  at(right, 2, 2) = model_look(model.cell(2, 2));
  at(right, 3, 2) = model_look(model.cell(3, 2));
  // The cursor belongs just after "ab", which fills columns 2 and 3.
  right.cursor = Position{4, 2};
  EXPECT_TRUE(check_frame(model, right, before, BlankLook::background).empty());

  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to a plain function pointer.
    void (*spoil)(Emulator::Snapshot&);
    Position cell;  // the one reported, or column 0 for the cursor
    bool owned;
  };
  const Case cases[] = {
      {"owned cell's character", [](Emulator::Snapshot& s) { at(s, 3, 2).text = "x"; }, {3, 2}, true},
      {"owned cell's background",
       [](Emulator::Snapshot& s) { at(s, 2, 2).background = Colour::palette(0); },
       {2, 2},
       true},
      {"owned cell's blink", [](Emulator::Snapshot& s) { at(s, 2, 2).blink = true; }, {2, 2}, true},
      {"an unowned cell written over", [](Emulator::Snapshot& s) { at(s, 1, 1).text = "q"; }, {1, 1}, false},
      {"an unowned cell's colour lost",
       [](Emulator::Snapshot& s) { at(s, 6, 3).background = Colour{}; },
       {6, 3},
       false},
      {"the cursor elsewhere",
       [](Emulator::Snapshot& s) {
         s.cursor = Position{5, 2};
       },
       {0, 0},
       false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, or the faults would add up and the count of one below would
    // fail.
    Emulator::Snapshot shown = right;
    c.spoil(shown);
    const FrameMismatch mismatch = check_frame(model, shown, before, BlankLook::background);
    // Columns count from 1, so 0 can stand for the case that has no cell to report.
    if (c.cell.column == 0) {
      EXPECT_TRUE(mismatch.cells.empty()) << c.name;
      ASSERT_TRUE(mismatch.expected_cursor) << c.name;
      EXPECT_EQ(*mismatch.expected_cursor, (Position{4, 2})) << c.name;
      EXPECT_EQ(mismatch.shown_cursor, (Position{5, 2})) << c.name;
      continue;
    }
    ASSERT_EQ(mismatch.cells.size(), 1U) << c.name;
    EXPECT_EQ(mismatch.cells[0].at, c.cell) << c.name;
    EXPECT_EQ(mismatch.cells[0].owned, c.owned) << c.name;
    // `expected_cursor` is set only when the cursor is elsewhere, so a wrong cell alone must leave
    // it unset.
    EXPECT_FALSE(mismatch.expected_cursor) << c.name;
  }
  // A blank's foreground shows only where the emulator keeps it; its
  // background always.
  Emulator::Snapshot blank_model = right;
  ModelScreen blanks = model;
  // Index 1 * 6 + 1 is (2, 2), where the "a" was. It becomes a blank that the program owns, yellow
  // on blue.
  blanks.cells[static_cast<std::size_t>(1 * 6 + 1)] = ModelCell{{' ', 0x1e}, true};
  at(blank_model, 2, 2) = model_look(blanks.cell(2, 2));
  EXPECT_TRUE(check_frame(blanks, blank_model, before, BlankLook::colours).empty());
  // The foreground is lost but the background stays. That is no difference for an emulator that
  // keeps only a blank's background, and one differing cell for one that keeps both colours.
  at(blank_model, 2, 2).foreground = Colour{};
  EXPECT_TRUE(check_frame(blanks, blank_model, before, BlankLook::background).empty());
  EXPECT_EQ(check_frame(blanks, blank_model, before, BlankLook::colours).cells.size(), 1U);
  // Under the cursor it shows on every emulator.
  ModelScreen cursor_on_blank = blanks;
  // The blank shown here still lacks its foreground, which passed a moment ago under the same
  // BlankLook. Only the cursor's being on it turns this into a difference.
  cursor_on_blank.cursor = Position{2, 2};
  Emulator::Snapshot shown_on_blank = blank_model;
  shown_on_blank.cursor = Position{2, 2};
  EXPECT_EQ(check_frame(cursor_on_blank, shown_on_blank, before, BlankLook::background).cells.size(), 1U);
  // Its blink never shows: only a glyph's strokes blink.
  at(blank_model, 2, 2) = model_look(blanks.cell(2, 2));
  at(blank_model, 2, 2).blink = true;
  EXPECT_TRUE(check_frame(blanks, blank_model, before, BlankLook::colours).empty());
  // Even the more lenient of the two looks must notice a lost background.
  at(blank_model, 2, 2).background = Colour{};
  EXPECT_EQ(check_frame(blanks, blank_model, before, BlankLook::background).cells.size(), 1U);
  // A letter's weight shows: the program never asks for bold.
  Emulator::Snapshot bold = right;
  at(bold, 2, 2).bold = true;
  EXPECT_EQ(check_frame(model, bold, before, BlankLook::background).cells.size(), 1U);
}

TEST(ReplayCheck, CellsAndCursorOutsideWhatTheProgramCouldShowAreNotItsOwn) {
  // The program's screen is 6x3, the terminal has shrunk to 4x2.
  std::vector<ModelCell> cells = blank_cells(6, 3);
  // The text fills all six columns, so "e" and "f" are owned cells that a terminal 4 wide cannot
  // show. They must not be looked up in the smaller snapshot.
  put(cells, 6, 1, 1, "abcdef", 0x07);
  ModelFrame frame = frame_of("", cells, 6, 3, Position{6, 3});
  frame.visible_columns = 4;
  frame.visible_rows = 2;
  ModelScreen model;
  ASSERT_TRUE(apply_frame(frame, model));
  EXPECT_EQ(size_problem(model, 4, 2), "");
  // The size has to match the visible one exactly. Five columns would fit within the program's
  // six, yet the frame was made for four.
  EXPECT_NE(size_problem(model, 5, 2), "") << "made for 4 columns, shown on 5";
  EXPECT_NE(size_problem(model, 80, 25), "");
  Emulator::Snapshot before = screen_of(4, 2);
  Emulator::Snapshot shown = before;
  for (int column = 1; column <= 4; ++column) at(shown, column, 1) = model_look(model.cell(column, 1));
  // The program's cursor is at (6, 3), outside the 4x2 terminal, so wherever the emulator has left
  // its own is no mismatch.
  shown.cursor = Position{1, 1};
  const FrameMismatch mismatch = check_frame(model, shown, before, BlankLook::background);
  EXPECT_TRUE(mismatch.empty()) << mismatch.cells.size() << " cells";
}

// First check_frame must pass over the rows of a scrolled window, then merge_replays must compare
// those rows between emulators. Without the second step a wrong scroll would go unnoticed.
TEST(ReplayCheck, RowsAScrollMovedAreHeldToTheOtherEmulatorsNotToTheScreenBefore) {
  ModelScreen model;
  ModelFrame frame = frame_of("", blank_cells(4, 3), 4, 3, Position{1, 1});
  // Both ends are included: the window is rows 2 and 3.
  frame.scrolled_rows = {{2, 3}};
  ASSERT_TRUE(apply_frame(frame, model));
  Emulator::Snapshot before = screen_of(4, 3);
  Emulator::Snapshot moved = before;
  moved.cursor = Position{1, 1};
  at(moved, 1, 2).text = "p";  // pre-filled text that scrolled up
  at(moved, 1, 1).text = "q";  // outside the window: still held to the screen before
  const FrameMismatch mismatch = check_frame(model, moved, before, BlankLook::background);
  ASSERT_EQ(mismatch.cells.size(), 1U);
  EXPECT_EQ(mismatch.cells[0].at, (Position{1, 1}));

  Recording recording;
  recording.scenario = "Replay.Scrolled";
  // Sets rows 2 to 3 as the scrolling window, goes to its last row and sends ESC D, which scrolls
  // it up there. The literal is split because "D" is a hexadecimal digit and would be read as part
  // of \x1b.
  recording.output =
      "\x1b[2;3r\x1b[3H\x1b"
      "D";
  recording.frames.push_back(frame_of(recording.output, blank_cells(4, 3), 4, 3, Position{1, 1}));
  // Makes a replay with no differing frame, so that a problem can come only from comparing the
  // scrolled rows.
  auto replay_showing = [&](const char* emulator, const char* text) {
    EmulatorReplay replay;
    replay.emulator = emulator;
    Emulator::Snapshot shown = screen_of(4, 3);
    at(shown, 2, 3).text = text;
    replay.scrolled.push_back(EmulatorReplay::Scrolled{0, 0, {{2, 3}}, shown});
    return replay;
  };
  EXPECT_TRUE(merge_replays(recording, {replay_showing("one", "x"), replay_showing("two", "x")}).problems.empty());
  const ReplayResult apart = merge_replays(recording, {replay_showing("one", "x"), replay_showing("two", "y")});
  ASSERT_EQ(apart.problems.size(), 1U);
  EXPECT_NE(apart.problems[0].find("cell (column 2, row 3) in a scrolled window"), std::string::npos)
      << apart.problems[0];
  EXPECT_NE(apart.problems[0].find("two: \"y\""), std::string::npos) << apart.problems[0];
}

// ------------------------------------------------------------ the parsers

TEST(ReplayParsers, ReadsTmuxCapturesWithTheirColoursCarriedAcrossRows) {
  // Colours set at the end of one row hold at the start of the next until something resets them,
  // so the rows cannot be parsed apart from each other.
  const std::vector<std::string> lines = {
      "a\x1b[31m\x1b[44mb",
      "c\x1b[0m\x1b[93mdé\x1b[5m\x1b[100mf",
      "\x1b[25m\x1b[38;5;200m\x1b[48;2;1;2;3mg\x1b[39m\x1b[49mh",
  };
  // The capture gives three rows of the four, yet 5 x 4 = 20 cells must come back. A cell's index
  // is (row - 1) * 5 + column - 1, so "c", at the start of row 2, is 5.
  const std::vector<Cell> cells = parse_tmux_capture(lines, 5, 4);
  ASSERT_EQ(cells.size(), 20U);
  struct Expected {
    std::size_t index;
    const char* text;
    Colour foreground;
    Colour background;
    bool blink;
  };
  Colour rgb;
  rgb.kind = Colour::Kind::rgb;
  rgb.red = 1;
  rgb.green = 2;
  rgb.blue = 3;
  // Index 2 is blank in the default colours although red on blue was in force when its row ended:
  // padding does not take the current colours. Index 5 has them, carried over from the row above.
  const Expected expected[] = {
      {0, "a", Colour{}, Colour{}, false},
      {1, "b", Colour::palette(1), Colour::palette(4), false},
      {2, " ", Colour{}, Colour{}, false},  // past the end of the line
      {5, "c", Colour::palette(1), Colour::palette(4), false},
      {6, "d", Colour::palette(11), Colour{}, false},
      {7, "é", Colour::palette(11), Colour{}, false},
      {8, "f", Colour::palette(11), Colour::palette(8), true},
      {10, "g", Colour::palette(200), rgb, false},
      {11, "h", Colour{}, Colour{}, false},
      {15, " ", Colour{}, Colour{}, false},  // a row the capture did not print
  };
  for (const Expected& e : expected) {
    const Cell& cell = cells[e.index];
    EXPECT_EQ(cell.text, e.text) << e.index;
    EXPECT_EQ(cell.foreground, e.foreground) << e.index;
    EXPECT_EQ(cell.background, e.background) << e.index;
    EXPECT_EQ(cell.blink, e.blink) << e.index;
  }
  // The parser throws on what it cannot place or does not know, since skipping it would shift or
  // miscolour the cells that follow.
  EXPECT_THROW(parse_tmux_capture({"abcdef"}, 5, 1), std::runtime_error) << "a row too long";
  EXPECT_THROW(parse_tmux_capture({"a\x1b[2Kb"}, 5, 1), std::runtime_error) << "not SGR";
  EXPECT_THROW(parse_tmux_capture({"a\x1b]0;t\x07"}, 5, 1), std::runtime_error) << "not CSI";
}

TEST(ReplayParsers, ReadsXtermJsRuns) {
  // A run is foreground, background, blink, number of cells and text, parted by 0x1f and ended by
  // 0x1e. A colour is "d" for the default, "p" with a palette number or "r" with red, green and
  // blue. The runs here make 2 + 2 + 1 = 5 cells. The literals are broken up because a digit or a
  // "d" straight after \x1f would be read as part of the escape.
  const std::string payload = std::string(
                                  "d\x1f"
                                  "d\x1f"
                                  "0\x1f"
                                  "2\x1f"
                                  "ab\x1e") +
                              "p11\x1fp4\x1f"
                              "1\x1f"
                              "2\x1f"
                              "ФУ\x1e" +
                              "r1,2,3\x1f"
                              "d\x1f"
                              "0\x1f"
                              "1\x1f\x1e";
  const std::vector<Cell> cells = parse_xterm_cells(payload, 5, 1);
  ASSERT_EQ(cells.size(), 5U);
  EXPECT_EQ(cells[1].text, "b");
  EXPECT_EQ(cells[2].text, "Ф");
  EXPECT_EQ(cells[3].text, "У");
  EXPECT_EQ(cells[3].foreground, Colour::palette(11));
  EXPECT_EQ(cells[3].background, Colour::palette(4));
  EXPECT_TRUE(cells[3].blink);
  EXPECT_EQ(cells[4].text, "") << "the second half of a wide character";
  EXPECT_EQ(cells[4].foreground.kind, Colour::Kind::rgb);
  EXPECT_EQ(cells[4].foreground.blue, 3);
  EXPECT_THROW(parse_xterm_cells(payload, 6, 1), std::runtime_error) << "fewer cells than the screen";
  // The run claims three cells but has text for two.
  EXPECT_THROW(parse_xterm_cells("d\x1f"
                                 "d\x1f"
                                 "0\x1f"
                                 "3\x1f"
                                 "ab\x1e",
                                 3, 1),
               std::runtime_error);
  // A run with one field too few.
  EXPECT_THROW(parse_xterm_cells("d\x1f"
                                 "d\x1f"
                                 "0\x1f"
                                 "ab\x1e",
                                 2, 1),
               std::runtime_error);
}

// ------------------------------------------------------ whole replays

// All three emulators, started once for the tests below.
class ReplayInEmulators : public testing::Test {
 protected:
  // The emulators this build found (see tests/e2e/harness/CMakeLists.txt).
  static constexpr std::string_view found = LAB6_E2E_EMULATORS;
  // Compares the whole string, so the names must come in this very order.
  static bool all_found() { return found == "libvterm,tmux,xterm.js"; }

  // Starts nothing unless all three were found; the pointers then stay null and SetUp skips each
  // test.
  static void SetUpTestSuite() {
    if (!all_found()) return;
    tmux_ = new TmuxServer;
    xterm_js_ = new XtermJsProcess;
  }
  void SetUp() override {
    if (!all_found()) GTEST_SKIP() << "built with the emulators " << found << " only";
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds when nothing was started.
    delete tmux_;
    delete xterm_js_;
  }
  // Forgives no quirk unless told to, so a test sees every departure. The order in which the
  // emulators are added is that of the tallies: 0 is libvterm, 1 tmux and 2 xterm.js.
  static ReplayResult replay(const Recording& recording, const std::vector<KnownQuirk>& quirks = {}) {
    if (tmux_ == nullptr || xterm_js_ == nullptr) throw std::logic_error("replayed without all three emulators");
    // Owns the emulators for as long as replay_recording uses the plain pointers to them.
    std::vector<std::unique_ptr<ReplayEmulator>> owned;
    owned.push_back(libvterm_emulator());
    owned.push_back(tmux_->emulator(0));
    owned.push_back(xterm_js_->emulator());
    std::vector<ReplayEmulator*> emulators;
    emulators.reserve(owned.size());
    for (auto& e : owned) emulators.push_back(e.get());
    return replay_recording(recording, emulators, quirks);
  }

  static TmuxServer* tmux_;
  static XtermJsProcess* xterm_js_;
};
TmuxServer* ReplayInEmulators::tmux_ = nullptr;
XtermJsProcess* ReplayInEmulators::xterm_js_ = nullptr;

// A 20x4 terminal pre-filled with dots; the program writes "Да" in yellow on
// blue at (3, 2), then moves the cursor to (10, 4).
Recording two_cell_session(std::string_view frame_bytes, const std::vector<ModelCell>& model, Position cursor) {
  Recording recording;
  recording.scenario = "Replay.TwoCells";
  recording.columns = 20;
  recording.rows = 4;
  // Each row is addressed by itself and filled to its last column, so every cell the program
  // leaves alone has a dot that would be missed.
  for (int row = 1; row <= 4; ++row) recording.prefill += "\x1b[" + std::to_string(row) + ";1H" + std::string(20, '.');
  // The bytes after the frame turn line wrap back on and reset the colours. They are no part of
  // the frame, whose length and hash cover `frame_bytes` alone.
  recording.output = std::string(frame_bytes) + "\x1b[?7h\x1b[0m";
  recording.frames.push_back(frame_of(frame_bytes, model, 20, 4, cursor));
  return recording;
}

std::vector<ModelCell> da_model() {
  std::vector<ModelCell> cells = blank_cells(20, 4);
  put(cells, 20, 3, 2, "\x84\xa0", 0x1e);  // Да in code page 866
  return cells;
}

// What a faithful program sends for da_model: 93 is palette 11 and 44 is palette 4, which is
// attribute 0x1e. The letters are UTF-8 here and code page 866 in the model.
constexpr std::string_view da_bytes = "\x1b[?7l\x1b[2;3H\x1b[0;93;44mДа\x1b[4;10H";

TEST_F(ReplayInEmulators, AFaithfulFrameShowsTheSameInAllThree) {
  const ReplayResult result = replay(two_cell_session(da_bytes, da_model(), Position{10, 4}));
  ASSERT_EQ(result.tallies.size(), 3U);
  for (const EmulatorTally& tally : result.tallies) {
    EXPECT_EQ(tally.frames_compared, 1U);
    EXPECT_EQ(tally.frames_differing, 0U);
  }
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

TEST_F(ReplayInEmulators, EveryEmulatorTellsAWrongCellAndWhatItShows) {
  struct Case {
    const char* name;
    std::string bytes;
    Position cursor;
    const char* expected;  // in the report
  };
  // The model stays the same and the bytes depart from it, each time in one way.
  const Case cases[] = {
      // The model says yellow; the bytes send white.
      {"a colour", "\x1b[?7l\x1b[2;3H\x1b[0;97;44mДа\x1b[4;10H", {10, 4}, "cell (column 3, row 2), the program's"},
      // One cell more than the program owns: a pre-filled dot overwritten.
      {"a cell it does not own",
       "\x1b[?7l\x1b[2;3H\x1b[0;93;44mДа!\x1b[4;10H",
       {10, 4},
       "cell (column 5, row 2), not the program's, was: \".\""},
      // The cursor left where the program did not put it.
      {"the cursor", "\x1b[?7l\x1b[2;3H\x1b[0;93;44mДа\x1b[4;11H", {10, 4}, "cursor: the program's at (column 10"},
  };
  for (const Case& c : cases) {
    const ReplayResult result = replay(two_cell_session(c.bytes, da_model(), c.cursor));
    ASSERT_EQ(result.tallies.size(), 3U) << c.name;
    // Every emulator counts the frame as differing for itself, but the merged report tells it as
    // one problem.
    for (const EmulatorTally& tally : result.tallies) EXPECT_EQ(tally.frames_differing, 1U) << c.name;
    ASSERT_EQ(result.problems.size(), 1U) << c.name;
    const std::string& report = result.problems[0];
    EXPECT_NE(report.find("Replay.TwoCells: frame 0"), std::string::npos) << report;
    EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    for (const char* emulator : {"libvterm", "tmux", "xterm.js"}) {
      // A wrong cell lists each emulator on an indented line of its own, while a wrong cursor
      // names it as "tmux's at", so either form will do.
      const bool named = report.find(std::string("    ") + emulator + ": ") != std::string::npos ||
                         report.find(std::string(emulator) + "'s at") != std::string::npos;
      EXPECT_TRUE(named) << c.name << ": " << emulator << " not named\n" << report;
    }
  }
}

TEST_F(ReplayInEmulators, TmuxAloneNeedsItsQuirkForgivenForAnErasedRowEnd) {
  // "Да", then the rest of the row erased white on black: blanks the program owns.
  std::vector<ModelCell> cells = da_model();
  // Columns 5 to 20 are 16 blanks in bright white on black, the same number that the 16X below
  // erases.
  for (int column = 5; column <= 20; ++column) put(cells, 20, column, 2, " ", 0x0f);
  const std::string bytes = "\x1b[?7l\x1b[2;3H\x1b[0;93;44mДа\x1b[97;40m\x1b[16X\x1b[4;10H";
  // On a blank terminal: the row ends where "Да" does, as far as tmux has
  // been told.
  Recording recording = two_cell_session(bytes, cells, Position{10, 4});
  // With the dots left in, the row would already reach column 20 and the case would not arise.
  recording.prefill.clear();
  const ReplayResult strict = replay(recording);
  ASSERT_EQ(strict.tallies.size(), 3U);
  EXPECT_EQ(strict.tallies[0].frames_differing, 0U) << "libvterm";
  EXPECT_EQ(strict.tallies[1].frames_differing, 1U) << "tmux";
  EXPECT_EQ(strict.tallies[2].frames_differing, 0U) << "xterm.js";
  const ReplayResult forgiving = replay(recording, known_quirks());
  EXPECT_TRUE(forgiving.problems.empty()) << forgiving.problems.front();
  // One for each erased cell, columns 5 to 20; the two letters need no forgiving.
  EXPECT_EQ(forgiving.tallies[1].cells_forgiven, 16U);
  EXPECT_EQ(forgiving.tallies[0].cells_forgiven + forgiving.tallies[2].cells_forgiven, 0U);
}

TEST_F(ReplayInEmulators, BytesOfNoFrameBecomeTheScreenUnownedCellsAreHeldTo) {
  // Between two frames something else writes "xy" at (1, 1), as the
  // terminal's echo might while the program is stopped.
  Recording recording = two_cell_session(da_bytes, da_model(), Position{10, 4});
  // The second frame rewrites only the "Д", in white, and moves the cursor no further, which
  // leaves it at (4, 2).
  const std::string second = "\x1b[2;3H\x1b[0;97;44mД";
  std::vector<ModelCell> later = da_model();
  put(later, 20, 3, 2, "\x84", 0x1f);
  // If "xy" were not taken as the new screen to hold unowned cells to, the second frame would be
  // told as wrong at (1, 1) and (2, 1), which held dots before it.
  recording.output = std::string(da_bytes) + "\x1b[1;1Hxy" + second;
  recording.frames.push_back(frame_of(second, later, 20, 4, Position{4, 2}, 1, da_model()));
  const ReplayResult result = replay(recording);
  for (const EmulatorTally& tally : result.tallies) {
    EXPECT_EQ(tally.frames_compared, 2U);
    EXPECT_EQ(tally.frames_differing, 0U);
  }
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

TEST_F(ReplayInEmulators, AMissingFrameBeforeOneThatArrivedIsAFaultOfTheRecording) {
  Recording recording = two_cell_session(da_bytes, da_model(), Position{10, 4});
  // Only frames at the end may be missing, as when the terminal went away. This one is followed by
  // a frame that did arrive, so the recording itself is at fault.
  recording.frames.insert(recording.frames.begin(), frame_of("never sent", da_model(), 20, 4, Position{10, 4}));
  const ReplayResult result = replay(recording);
  ASSERT_EQ(result.problems.size(), 1U);
  EXPECT_NE(result.problems[0].find("are not in the output"), std::string::npos) << result.problems[0];
}

// ---------------------------------------------------- the harness records

TEST(SessionRecording, TakesEveryFrameTheProgramShowsWithItsScreen) {
  // Runs the real program and checks that its frames account for every byte of the output, that
  // the model agrees with the harness's own terminal, and that the file is written when the
  // session ends.
  const TemporaryDirectory directory;
  const std::filesystem::path folder = directory.file("recordings");
  const char* earlier = std::getenv("LAB6_E2E_RECORDINGS");
  // Copied at once, because a later setenv may invalidate what getenv returned. After that
  // `earlier` serves only to tell whether the variable was set.
  const std::string kept = earlier != nullptr ? earlier : "";
  // Set before the session is made, so that it records into this test's folder.
  setenv("LAB6_E2E_RECORDINGS", folder.c_str(), 1);
  {
    PtySession session;
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
    session.send(keys::right);
    ASSERT_TRUE(holds(lab6::wait_for_menu(session, 2)));
    // The program stores a frame once it has written it.
    const Recording* recording = session.recording();
    ASSERT_NE(recording, nullptr);
    // Pumps up to 100 times, 10 ms each, and asks for the recording again after every pump, since
    // the screen can show the menu before its frame has been stored.
    for (int wait = 0; wait < 100 && recording->frames.size() < 2; ++wait) {
      session.pump(10ms);
      recording = session.recording();
    }
    ASSERT_EQ(recording->frames.size(), 2U);
    EXPECT_EQ(recording->frames_lost, 0U);
    ModelScreen model;
    std::size_t position = 0;
    for (const ModelFrame& frame : recording->frames) {
      ASSERT_TRUE(apply_frame(frame, model));
      const std::optional<std::size_t> end = find_frame(recording->output, position, frame);
      ASSERT_TRUE(end) << "frame " << frame.number;
      // Each frame starts where the last one ended, the first at 0, so the program sends nothing
      // outside its frames.
      EXPECT_EQ(*end - frame.length, position) << "bytes between frames";
      position = *end;
    }
    EXPECT_EQ(position, recording->output.size());
    // The program's screen after the second frame is what the terminal shows.
    EXPECT_EQ(model.cursor, session.cursor());
    EXPECT_EQ(model.columns, 80);
    for (int column = 1; column <= 80; ++column) {
      const ModelCell& cell = model.cell(column, lab6::menu_row);
      const Cell shown = session.cell(column, lab6::menu_row);
      // Nothing was drawn before the program started, so a cell it has not written must be blank.
      if (cell.written) {
        EXPECT_TRUE(looks_same(model_look(cell), shown, BlankLook::colours)) << "column " << column << ": " << shown;
      } else {
        EXPECT_EQ(shown.text, " ") << "column " << column;
      }
    }
    EXPECT_TRUE(model.cell(1, 1).written);
    EXPECT_FALSE(model.cell(1, 2).written);
    ASSERT_EQ(recording->events.size(), 1U);
    EXPECT_EQ(recording->events[0].bytes, keys::right);
    // The key was sent after all of the first frame had arrived, so its offset is where the second
    // frame's bytes begin.
    EXPECT_EQ(recording->events[0].offset, recording->output.size() - recording->frames[1].length);
  }
  // Puts the environment back for the tests that follow. A variable that was not set is removed,
  // as an empty value is not the same thing.
  if (earlier != nullptr) {
    setenv("LAB6_E2E_RECORDINGS", kept.c_str(), 1);
  } else {
    unsetenv("LAB6_E2E_RECORDINGS");
  }
  // The session was written where the variable said, named after this test.
  const std::filesystem::path file = folder / "SessionRecording.TakesEveryFrameTheProgramShowsWithItsScreen.rec";
  // The session ended with the block above, so its file must be there by now.
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::string error;
  const std::optional<Recording> read = read_recording(in, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->frames.size(), 2U);
}

}  // namespace
}  // namespace e2e
