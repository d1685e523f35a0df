/*
 * Maps a shared file once and then records each frame in a ring of slots inside it. The opening
 * function checks the file's size and header before it sets the one pointer both functions share;
 * while that is null, storing a frame returns at once. A stored frame goes into its slot first,
 * and only then does the published count rise.
 */
#include "console/screen_mirror.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace console {

namespace {

MirrorHeader* mirror = nullptr;

}  // namespace

void open_screen_mirror() {
  const char* path = std::getenv("LAB6_SCREEN_MIRROR");
  if (path == nullptr || *path == '\0' || mirror != nullptr) return;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  void* mapped = MAP_FAILED;
  // The size comes first: reading a header beyond the end of a shorter file would fault.
  if (::fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) >= sizeof(MirrorHeader)) {
    mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  if (mapped == MAP_FAILED) return;
  auto* header = static_cast<MirrorHeader*>(mapped);
  // Widened before multiplying, so that a 64-bit size_t holds the product of the two 32-bit
  // fields.
  const std::size_t needed = sizeof(MirrorHeader) + std::size_t{header->slot_count} * header->slot_bytes;
  if (header->magic != mirror_magic || header->slot_count == 0 || header->slot_bytes < sizeof(MirrorFrame) ||
      needed > static_cast<std::size_t>(status.st_size)) {
    ::munmap(mapped, static_cast<std::size_t>(status.st_size));
    return;
  }
  mirror = header;
}

void mirror_frame(const Screen& screen, std::string_view bytes, int visible_columns, int visible_rows,
                  std::uint32_t flags) {
  if (mirror == nullptr) return;
  // The count lives in the file, so numbering continues from the value found there.
  const std::uint64_t number = mirror->published.load(std::memory_order_relaxed);
  // With 4 slots, frame 6 lands in slot 2, replacing frame 2.
  auto* slot = reinterpret_cast<unsigned char*>(mirror + 1) + (number % mirror->slot_count) * mirror->slot_bytes;
  const std::size_t cells = std::size_t{screen.screen_columns} * screen.screen_rows;
  const bool fits = mirror_slot_bytes(cells) <= mirror->slot_bytes;
  MirrorFrame frame{};
  frame.number = number;
  frame.length = bytes.size();
  frame.hash = mirror_hash(bytes);
  std::memcpy(frame.head, bytes.data(), std::min(bytes.size(), sizeof frame.head));
  frame.columns = screen.screen_columns;
  frame.rows = screen.screen_rows;
  frame.visible_columns = static_cast<std::uint16_t>(visible_columns);
  frame.visible_rows = static_cast<std::uint16_t>(visible_rows);
  frame.cursor_x = screen.cursor_x;
  frame.cursor_y = screen.cursor_y;
  // A screen too big for the slot still gets its frame record; the zero count makes the cell loop
  // below copy nothing.
  frame.cell_count = fits ? static_cast<std::uint32_t>(cells) : 0;
  frame.flags = flags | (screen.scrolls.overflowed ? mirror_scrolls_overflowed : 0);
  frame.scroll_count = screen.scrolls.count;
  for (std::size_t i = 0; i < screen.scrolls.count && i < Scrolls::capacity; ++i) {
    frame.scroll_rows[2 * i] = screen.scrolls.windows[i].top;
    frame.scroll_rows[2 * i + 1] = screen.scrolls.windows[i].bottom;
  }
  std::memcpy(slot, &frame, sizeof frame);
  unsigned char* cell = slot + sizeof frame;
  for (std::size_t i = 0; i < frame.cell_count; ++i) {
    *cell++ = screen.cells[i].character;
    *cell++ = screen.cells[i].attribute;
    *cell++ = screen.written[i] ? 1 : 0;
  }
  // Release order keeps the slot's writes ahead of the new count for a reader that loads it with
  // acquire.
  mirror->published.store(number + 1, std::memory_order_release);
}

}  // namespace console
