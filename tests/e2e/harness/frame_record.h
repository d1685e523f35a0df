// The frames lab6's recording build stores for the harness, one by one as
// it sends them.
//
// lab6_recording is lab6 built from the same objects, with a FrameRecorder
// as the observer of its frames (console/terminal/frame_observer.h) in place of
// lab6's empty one. The harness makes a file in shared memory
// of a size it chooses, sealed so that it can neither shrink nor grow, and
// names it in LAB6_FRAME_RECORDING. Before main the recorder maps it, and
// from the first frame on it lays the file out for the program's screen and
// stores every frame there. It takes one thing from the file, its size, once,
// and the seals keep that true: it never reads what is in it. The harness
// (frame_reader.h) takes each frame as the frame's bytes arrive and holds
// every field it reads against the size it made.
//
// Storing into a mapping makes no system call and allocates nothing, so the
// recording build waits, writes and allocates as lab6 does once it runs; the
// tests that count those run lab6 itself all the same.
//
// The file: a RecordHeader, then `slot_count` slots of `slot_bytes` each,
// frame n in slot n % slot_count: a StoredFrame, then its cells, row by row,
// three bytes each (character, attribute, 1 if the program wrote the cell).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "console/terminal/frame_observer.h"

namespace e2e {

inline constexpr std::uint32_t record_magic = 0x5246364c;  // "L6FR"
inline constexpr std::size_t record_cell_bytes = 3;

struct RecordHeader {
  std::uint32_t magic;  // record_magic once the recorder has laid the file out
  std::uint32_t slot_count;
  std::uint32_t slot_bytes;
  std::uint32_t unused;
  // Frames stored so far. Frame n is whole once this exceeds n; it is
  // overwritten by frame n + slot_count.
  std::atomic<std::uint64_t> published;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

struct StoredFrame {
  std::uint64_t number;
  std::uint64_t length;  // bytes of the frame as written to the terminal
  std::uint64_t hash;    // frame_hash of those bytes
  char head[16];         // their first bytes (fewer if the frame is shorter)
  std::uint16_t columns;
  std::uint16_t rows;
  // The terminal's size as the program knew it when it made the frame:
  // cells outside it were not sent.
  std::uint16_t visible_columns;
  std::uint16_t visible_rows;
  std::uint16_t cursor_x;  // 0-based
  std::uint16_t cursor_y;
  std::uint32_t cell_count;  // columns * rows
  std::uint32_t flags;       // stored_cleared, stored_cut_short, stored_scrolls_overflowed
  // The windows the frame scrolled (the terminal moves what they show, the
  // cells the program never wrote with the rest): their top and bottom
  // rows, 0-based; with stored_scrolls_overflowed, any row may have moved.
  std::uint8_t scroll_count;
  std::uint8_t scroll_rows[2 * console::Scrolls::capacity];
};

// The frame cleared the whole screen first (in the terminal's colours).
inline constexpr std::uint32_t stored_cleared = 1;
// Only part of the frame was written (the terminal stalled, or went away).
inline constexpr std::uint32_t stored_cut_short = 2;
// More windows scrolled than the screen notes one by one.
inline constexpr std::uint32_t stored_scrolls_overflowed = 4;

// A slot for a screen of `cells`, rounded up so that every slot is aligned.
inline constexpr std::size_t record_slot_bytes(std::size_t cells) {
  return (sizeof(StoredFrame) + cells * record_cell_bytes + 7) / 8 * 8;
}

// 64-bit FNV-1a: enough to find a frame's bytes in the terminal's stream.
inline constexpr std::uint64_t frame_hash(std::string_view bytes) {
  auto hash = std::uint64_t{0xcbf29ce484222325};
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= std::uint64_t{0x100000001b3};
  }
  return hash;
}

// The program's side.
class FrameRecorder {
 public:
  constexpr FrameRecorder() = default;
  ~FrameRecorder();
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  // Maps the file at `path` when it is one the harness makes: a file in
  // shared memory, sealed against shrinking, with room for the header.
  // Otherwise (or a second time) maps nothing and returns false.
  bool open(const char* path) noexcept;
  // Stores the frame (nothing without a file, or when not even one frame of
  // this screen fits in it).
  void record(const console::SentFrame& frame) noexcept;

 private:
  unsigned char* file_ = nullptr;
  std::size_t size_ = 0;
  std::size_t slot_count_ = 0;
  std::size_t slot_bytes_ = 0;
  std::uint64_t stored_ = 0;
};

}  // namespace e2e
