/*
 * Maps a sealed file in shared memory and stores each frame handed to it in a ring of equal slots.
 * Opening checks and maps the file, and the first frame fixes the layout from the screen's size.
 * Once every slot is used, a new frame replaces the oldest. The count of stored frames goes into
 * the header last, so that another process can tell when a slot is complete.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "frame_record.h"

namespace e2e {

FrameRecorder::~FrameRecorder() {
  if (file_ != nullptr) munmap(file_, size_);
}

bool FrameRecorder::open(const char* path) noexcept {
  if (path == nullptr || *path == '\0' || file_ != nullptr) return false;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  // Sealed against shrinking, the file keeps every page of the mapping for
  // as long as it is mapped: no store can meet a page that has gone (SIGBUS).
  const int seals = fcntl(fd, F_GET_SEALS);
  void* mapped = MAP_FAILED;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && seals >= 0 && (seals & F_SEAL_SHRINK) != 0 &&
      static_cast<std::size_t>(status.st_size) >= sizeof(RecordHeader)) {
    mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  // The mapping outlives the descriptor, so it is closed here whether or not mmap succeeded.
  close(fd);
  if (mapped == MAP_FAILED) return false;
  file_ = static_cast<unsigned char*>(mapped);
  size_ = static_cast<std::size_t>(status.st_size);
  return true;
}

void FrameRecorder::record(const console::SentFrame& sent) noexcept {
  if (file_ == nullptr) return;
  const console::Screen& screen = sent.screen;
  const std::size_t cells = std::size_t{screen.screen_columns} * screen.screen_rows;
  auto* header = reinterpret_cast<RecordHeader*>(file_);
  if (slot_bytes_ == 0) {
    // The screen keeps its size for the whole run: the file is laid out
    // once, from this process's own figures.
    slot_bytes_ = record_slot_bytes(cells);
    // The division rounds down: a tail too short for a slot stays unused, and the count is 0 when
    // not even one slot fits. The cap keeps the count within the header's 32-bit field.
    slot_count_ =
        std::min<std::size_t>((size_ - sizeof(RecordHeader)) / slot_bytes_, std::numeric_limits<std::uint32_t>::max());
    new (header) RecordHeader{
        record_magic, static_cast<std::uint32_t>(slot_count_), static_cast<std::uint32_t>(slot_bytes_), 0, {0}};
  }
  // A count of 0 would divide by zero below, and a screen larger than the first one would run over
  // into the next slot.
  if (slot_count_ == 0 || record_slot_bytes(cells) > slot_bytes_) return;

  StoredFrame frame{};
  frame.number = stored_;
  frame.length = sent.bytes.size();
  frame.hash = frame_hash(sent.bytes);
  std::memcpy(frame.head, sent.bytes.data(), std::min(sent.bytes.size(), sizeof frame.head));
  frame.columns = screen.screen_columns;
  frame.rows = screen.screen_rows;
  frame.visible_columns = static_cast<std::uint16_t>(sent.visible_columns);
  frame.visible_rows = static_cast<std::uint16_t>(sent.visible_rows);
  frame.cursor_x = screen.cursor_x;
  frame.cursor_y = screen.cursor_y;
  frame.cell_count = static_cast<std::uint32_t>(cells);
  frame.flags = (sent.cleared ? stored_cleared : 0) | (sent.cut_short ? stored_cut_short : 0) |
                (screen.scrolls.overflowed ? stored_scrolls_overflowed : 0);
  frame.scroll_count = std::min<std::uint8_t>(screen.scrolls.count, console::Scrolls::capacity);
  for (std::size_t i = 0; i < frame.scroll_count; ++i) {
    frame.scroll_rows[2 * i] = screen.scrolls.windows[i].top;
    frame.scroll_rows[2 * i + 1] = screen.scrolls.windows[i].bottom;
  }
  // With two slots, frame 3 goes to slot 1, over frame 1.
  unsigned char* slot = file_ + sizeof(RecordHeader) + (stored_ % slot_count_) * slot_bytes_;
  std::memcpy(slot, &frame, sizeof frame);
  unsigned char* cell = slot + sizeof frame;
  for (std::size_t i = 0; i < cells; ++i) {
    *cell++ = screen.cells[i].character;
    *cell++ = screen.cells[i].attribute;
    *cell++ = screen.written[i] ? 1 : 0;
  }
  ++stored_;
  // The release store comes after the frame and its cells, so a reader that loads the count with
  // acquire order and sees n + 1 also sees the bytes of frame n.
  header->published.store(stored_, std::memory_order_release);
}

}  // namespace e2e
