// The two files between a DOS test and its run helper (run.cpp, RUN.COM):
// CASE.BIN, which the test writes before DOSBox starts, and DUMP.BIN, which
// the helper writes while the program under test runs and after it ends.
// Built into both, the DOS helper and the test program on Linux; only bytes
// and 16-bit words, at even offsets, so both lay them out alike.
#pragma once

#include <cstdint>

namespace dos_case {

// What the helper does at one of the program's waits for a key: every time
// the program gives up its time slice (int 2Fh AX=1680h) the helper takes
// the next step.
enum class StepKind : std::uint8_t {
  // Puts `character` and `scan` in the BIOS's keyboard buffer.
  key = 1,
  // What a PC BIOS does for Ctrl-Break: empties the buffer, puts the empty
  // entry 0000h in it and raises int 1Bh.
  bios_break = 2,
  // Nothing: the test presses keys on DOSBox's own keyboard from outside
  // (through the X server its window is on). The helper marks the wait by
  // writing READY.FLG and, from then on, answers every wait as not done,
  // so that the program halts until a key comes. The last step of a case.
  outside = 3,
  // The key, then the BIOS's Ctrl-Break at the first tick of a fast timer
  // that finds the program running code from `Case::code_first` up to
  // `Case::code_end` (the command the key chooses, say).
  key_then_break_in_code = 4,
  // Writes `character` in `drawn_attribute` into the cell at column `scan`
  // and row `row` (from 0) of the active page, as another program would (a
  // clock in a corner), then takes the next step at the same wait.
  draw = 5,
};

struct Step {
  StepKind kind = StepKind::key;
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  std::uint8_t row = 0;
};

inline constexpr std::uint8_t drawn_attribute = 0x5A;

inline constexpr std::uint8_t keep_mode = 0xFF;
inline constexpr std::uint8_t max_steps = 40;

struct Case {
  // The program to run, an 8.3 name.
  char program[14] = "LAB6.COM";
  // The video mode set first (int 10h AH=00h), or keep_mode.
  std::uint8_t mode = keep_mode;
  // 1: the VGA's 8 x 8 font is loaded after it, for 50 rows.
  std::uint8_t font_8x8 = 0;
  // 1: the page is written with `pattern_character` in `fill_attribute`,
  // the cell under the cursor in `cursor_attribute`.
  std::uint8_t fill = 0;
  std::uint8_t fill_attribute = 0x07;
  std::uint8_t cursor_attribute = 0x07;
  // The cursor set before the program starts (with `fill`).
  std::uint8_t cursor_x = 0;
  std::uint8_t cursor_y = 0;
  std::uint8_t step_count = 0;
  // The program's code a key_then_break_in_code step waits for, as offsets
  // in its segment (its addresses in its ELF file).
  std::uint16_t code_first = 0;
  std::uint16_t code_end = 0;
  Step steps[max_steps];
  // The display page made the active one after the mode is set (int 10h
  // AH=05h), when not 0.
  std::uint8_t page = 0;
  std::uint8_t reserved = 0;
};

// The character the helper writes at (x, y), from 0: printable ASCII, never a
// blank, different in neighbouring cells of a row and of a column.
constexpr std::uint8_t pattern_character(int x, int y) { return static_cast<std::uint8_t>('!' + (x + 7 * y) % 94); }

// The records of DUMP.BIN, each a tag byte and what follows it.
enum class Tag : std::uint8_t {
  // The display as the helper left it for the program: a Snapshot.
  before = 'B',
  // The display at one of the program's waits, before the step: a Snapshot.
  wait = 'W',
  // The program has ended: an End, then a Snapshot.
  end = 'E',
};

// A display: its mode, size, active page and cursor, then `rows` x `columns`
// cells of the active page, each a character byte and an attribute byte.
struct Snapshot {
  std::uint8_t mode = 0;
  std::uint8_t columns = 0;
  std::uint8_t rows = 0;
  std::uint8_t page = 0;
  std::uint8_t cursor_x = 0;
  std::uint8_t cursor_y = 0;
};

struct Vector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  friend constexpr bool operator==(const Vector&, const Vector&) = default;
};

// The vectors a program's Ctrl-Break handling takes, in this order.
inline constexpr std::uint8_t watched_vectors[] = {0x1B, 0x23, 0x09};

struct End {
  // int 21h AH=4Dh: the exit status and how the program ended (0: normally).
  std::uint8_t status = 0;
  std::uint8_t how = 0;
  // 1: the program waited for a key when the script had none left, and the
  // helper ended it (status 254).
  std::uint8_t out_of_keys = 0;
  // 1: DOS could not start the program.
  std::uint8_t not_started = 0;
  // Where a key_then_break_in_code step's break came: the program's
  // instruction the timer interrupted (0: it never came).
  std::uint16_t break_at = 0;
  std::uint16_t reserved = 0;
  Vector before[3];
  Vector after[3];
};

inline constexpr std::uint8_t out_of_keys_status = 254;

}  // namespace dos_case
