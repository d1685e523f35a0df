// A copy of the screen as each frame leaves it, for the end-to-end tests.
//
// The tests replay every byte lab6 sends into several terminal emulators and
// hold each one, frame by frame, against the screen the program meant to
// show. They make a file in shared memory and name it in LAB6_SCREEN_MIRROR;
// the terminal host then maps it at start-up and, for every frame it has
// sent, stores the frame's length and hash and the screen's cells there.
// Storing into a mapping takes no system call, so the program's writes,
// waits and allocations stay what they are without it. Without the variable
// (or with a file of the wrong form) nothing is mapped and nothing is stored.
//
// The file: a MirrorHeader, then `slot_count` slots of `slot_bytes` each,
// frame n in slot n % slot_count: a MirrorFrame, then its cells, row by row,
// three bytes each (character, attribute, 1 if the program wrote the cell).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace console {

inline constexpr std::uint32_t mirror_magic = 0x524d364c;  // "L6MR"
inline constexpr std::size_t mirror_cell_bytes = 3;

struct MirrorHeader {
  std::uint32_t magic;
  std::uint32_t slot_count;
  std::uint32_t slot_bytes;
  std::uint32_t unused;
  // Frames stored so far. Frame n is whole once this exceeds n; it is
  // overwritten by frame n + slot_count.
  std::atomic<std::uint64_t> published;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

struct MirrorFrame {
  std::uint64_t number;
  std::uint64_t length;  // bytes of the frame as written to the terminal
  std::uint64_t hash;    // mirror_hash of those bytes
  char head[16];         // their first bytes (fewer if the frame is shorter)
  std::uint16_t columns;
  std::uint16_t rows;
  // The terminal's size as the program knew it when it made the frame:
  // cells outside it were not sent.
  std::uint16_t visible_columns;
  std::uint16_t visible_rows;
  std::uint16_t cursor_x;  // 0-based
  std::uint16_t cursor_y;
  std::uint32_t cell_count;  // columns * rows, or 0 when the slot is too small
  std::uint32_t flags;       // mirror_cleared, mirror_cut_short
  // The windows the frame scrolled (the terminal moves what they show, the
  // cells the program never wrote with the rest): their top and bottom
  // rows, 0-based; with mirror_scrolls_overflowed, any row may have moved.
  std::uint8_t scroll_count;
  std::uint8_t scroll_rows[2 * Scrolls::capacity];
};

// The frame cleared the whole screen first (in the terminal's colours).
inline constexpr std::uint32_t mirror_cleared = 1;
// Only part of the frame was written (the terminal stalled, or went away).
inline constexpr std::uint32_t mirror_cut_short = 2;
// More windows scrolled than the screen notes one by one.
inline constexpr std::uint32_t mirror_scrolls_overflowed = 4;

inline constexpr std::size_t mirror_slot_bytes(std::size_t cells) {
  return sizeof(MirrorFrame) + cells * mirror_cell_bytes;
}

// 64-bit FNV-1a: enough to find a frame's bytes in the terminal's stream.
inline constexpr std::uint64_t mirror_hash(std::string_view bytes) {
  auto hash = std::uint64_t{0xcbf29ce484222325};
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= std::uint64_t{0x100000001b3};
  }
  return hash;
}

// Maps the file LAB6_SCREEN_MIRROR names, if any. At start-up only.
void open_screen_mirror();
// Stores the frame just sent (a no-op without a mirror).
void mirror_frame(const Screen& screen, std::string_view bytes, int visible_columns, int visible_rows,
                  std::uint32_t flags);

}  // namespace console
