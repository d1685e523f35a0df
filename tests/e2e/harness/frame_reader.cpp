/*
 * Receives frames that another process publishes through a shared in-memory file and turns them
 * into model frames. The constructor makes and maps the file, and path() gives the name by which
 * the writer opens it. Each take() then drains the ring of fixed-size slots from where the
 * previous call stopped, using the published count to see how far it may read. Frames come out as
 * differences, so the cells of the last one taken are kept between calls.
 */
#include "frame_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "frame_record.h"

namespace e2e {

// At least a header long, so that take() can read the published count whatever size was asked for.
FrameReader::FrameReader(std::size_t bytes) : size_(std::max(bytes, sizeof(RecordHeader))) {
  // In memory, with no name anywhere in the file system.
  fd_ = opened(memfd_create("lab6-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING), "memfd_create");
  // The size has to be set before the seals forbid changing it. With it fixed, no one holding the
  // file can truncate it and make a read of the mapping raise SIGBUS.
  if (ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0 ||
      fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    throw system_error("the frame recording's file");
  }
  void* mapped = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_.get(), 0);
  if (mapped == MAP_FAILED) throw system_error("mmap of the frame recording's file");
  file_ = static_cast<const unsigned char*>(mapped);
}

FrameReader::~FrameReader() { munmap(const_cast<unsigned char*>(file_), size_); }

// Works only while this object holds the descriptor open, since the name goes through this
// process's own entry in /proc.
std::string FrameReader::path() const {
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_.get());
}

// Every field is read once, into this process's memory, and checked there
// before it is used.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
FrameReader::Taken FrameReader::take() {
  Taken taken;
  const auto* header = reinterpret_cast<const RecordHeader*>(file_);
  if (!problem_.empty()) return taken;
  for (;;) {
    const std::uint64_t published = header->published.load(std::memory_order_acquire);
    if (taken_ >= published) return taken;
    if (slot_bytes_ == 0) {
      // Laid out before the first frame was published, and never again.
      struct {
        std::uint32_t magic, slot_count, slot_bytes;
      } layout{};
      std::memcpy(&layout, file_, sizeof layout);
      const std::uint64_t slots_end = sizeof(RecordHeader) + std::uint64_t{layout.slot_count} * layout.slot_bytes;
      // A slot count of zero would break the modulo below, and a slot smaller than StoredFrame
      // would let the copy out of slot_ run past its end.
      if (layout.magic != record_magic || layout.slot_count == 0 || layout.slot_bytes < sizeof(StoredFrame) ||
          layout.slot_bytes % 8 != 0 || slots_end > size_) {
        problem_ = "the frame recording is not laid out as the recorder lays it (" + std::to_string(layout.slot_count) +
                   " slots of " + std::to_string(layout.slot_bytes) + " bytes in a file of " + std::to_string(size_) +
                   ")";
        taken.problem = problem_;
        taken.lost += published - taken_;
        taken_ = published;
        return taken;
      }
      slot_count_ = layout.slot_count;
      slot_bytes_ = layout.slot_bytes;
      slot_.resize(slot_bytes_);
    }
    // With 4 slots, 10 frames published and 3 taken, only frames 6 to 9 remain: 3 are lost and
    // reading resumes at 6.
    if (published - taken_ > slot_count_) {
      const std::uint64_t first_kept = published - slot_count_;
      taken.lost += first_kept - taken_;
      taken_ = first_kept;
    }
    std::memcpy(slot_.data(), file_ + sizeof(RecordHeader) + (taken_ % slot_count_) * slot_bytes_, slot_bytes_);
    // Overwritten while it was being copied: lost too.
    if (header->published.load(std::memory_order_acquire) - taken_ > slot_count_) continue;
    StoredFrame stored{};
    std::memcpy(&stored, slot_.data(), sizeof stored);
    const std::size_t cells = stored.cell_count;
    if (stored.number != taken_ || cells == 0 || cells != std::size_t{stored.columns} * stored.rows ||
        sizeof stored + cells * record_cell_bytes > slot_bytes_) {
      ++taken.lost;
      ++taken_;
      continue;
    }
    ModelFrame frame;
    frame.number = stored.number;
    frame.length = stored.length;
    frame.hash = stored.hash;
    // The length can exceed what the head holds, so the copy stops at the smaller.
    frame.head.assign(stored.head, std::min<std::size_t>(stored.length, sizeof stored.head));
    frame.columns = stored.columns;
    frame.rows = stored.rows;
    frame.visible_columns = stored.visible_columns;
    frame.visible_rows = stored.visible_rows;
    frame.cursor = Position{stored.cursor_x + 1, stored.cursor_y + 1};
    frame.cleared = (stored.flags & stored_cleared) != 0;
    frame.cut_short = (stored.flags & stored_cut_short) != 0;
    if ((stored.flags & stored_scrolls_overflowed) != 0) {
      frame.scrolled_rows.emplace_back(1, stored.rows);
    } else {
      // Rows are stored from 0 as first and last pairs: 0 and 23 become 1 and 24.
      for (std::size_t w = 0; w < std::min<std::size_t>(stored.scroll_count, console::Scrolls::capacity); ++w) {
        frame.scrolled_rows.emplace_back(stored.scroll_rows[2 * w] + 1, stored.scroll_rows[2 * w + 1] + 1);
      }
    }
    std::vector<ModelCell> now(cells);
    const unsigned char* cell = slot_.data() + sizeof stored;
    for (ModelCell& model : now) {
      model = ModelCell{{cell[0], cell[1]}, cell[2] != 0};
      cell += record_cell_bytes;
    }
    // Rejected frames never reach last_cells_, so the changes span any gap they leave.
    frame.changes = screen_changes(last_cells_, now);
    last_cells_ = std::move(now);
    taken.frames.push_back(std::move(frame));
    ++taken_;
  }
}

}  // namespace e2e
