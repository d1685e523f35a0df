// The file lab6's recording build stores its frames in: each frame comes back
// whole with its screen, the recorder takes no file but the harness's and is
// not led astray by what others write into it, and the harness reads no
// layout the recorder does not make.
#include "frame_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame_reader.h"

namespace e2e {
namespace {

constexpr int columns = 4;
constexpr int rows = 2;
constexpr std::size_t cells = std::size_t{columns} * rows;
constexpr std::size_t slot_bytes = record_slot_bytes(cells);

// A file with room for `slots` frames of the small screen.
std::size_t file_bytes(std::size_t slots) { return sizeof(RecordHeader) + slots * slot_bytes; }

std::unique_ptr<console::Screen> small_screen() {
  auto screen = std::make_unique<console::Screen>();
  screen->screen_columns = columns;
  screen->screen_rows = rows;
  screen->cursor_x = 2;
  screen->cursor_y = 1;
  return screen;
}

void write_cell(console::Screen& screen, int x, int y, char character, std::uint8_t attribute) {
  screen.cell(x, y) = console::Cell{static_cast<std::uint8_t>(character), attribute};
  screen.written[screen.index(x, y)] = true;
}

console::SentFrame sent(const console::Screen& screen, std::string_view bytes, bool cleared = false,
                        bool cut_short = false) {
  return console::SentFrame{screen, bytes, columns, rows, cleared, cut_short};
}

std::vector<unsigned char> contents(int fd, std::size_t size) {
  std::vector<unsigned char> bytes(size);
  EXPECT_EQ(pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
  return bytes;
}

// A file in shared memory, sealed with `seals` (none: not sealable).
int shared_memory_file(std::size_t size, unsigned seals) {
  const int fd = memfd_create("frame-record-test", MFD_CLOEXEC | (seals != 0 ? MFD_ALLOW_SEALING : 0U));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  if (seals != 0) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
  }
  return fd;
}

std::string path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

TEST(FrameRecord, EachFrameComesBackWithItsScreenAsChangesAndOverwrittenOnesCountAsLost) {
  FrameReader reader(file_bytes(2));
  FrameRecorder recorder;
  ASSERT_TRUE(recorder.open(reader.path().c_str()));
  EXPECT_FALSE(recorder.open(reader.path().c_str())) << "a second file";

  auto screen = small_screen();
  write_cell(*screen, 1, 0, 'A', 0x1e);
  screen->scrolls.count = 1;
  screen->scrolls.windows[0] = console::WindowScroll{0, 0, 3, 1, 1};
  const std::string first = "\x1b[1;2HA and more than sixteen bytes";
  recorder.record(sent(*screen, first, true));

  FrameReader::Taken taken = reader.take();
  EXPECT_EQ(taken.problem, "");
  EXPECT_EQ(taken.lost, 0U);
  ASSERT_EQ(taken.frames.size(), 1U);
  const ModelFrame& frame = taken.frames[0];
  EXPECT_EQ(frame.number, 0U);
  EXPECT_EQ(frame.length, first.size());
  EXPECT_EQ(frame.hash, frame_hash(first));
  EXPECT_EQ(frame.head, first.substr(0, 16));
  EXPECT_EQ(frame.columns, columns);
  EXPECT_EQ(frame.rows, rows);
  EXPECT_EQ(frame.cursor, (Position{3, 2}));
  EXPECT_TRUE(frame.cleared);
  EXPECT_FALSE(frame.cut_short);
  EXPECT_EQ(frame.scrolled_rows, (std::vector<std::pair<int, int>>{{1, 2}}));
  // From a blank screen: the one cell written.
  ASSERT_EQ(frame.changes.size(), 1U);
  EXPECT_EQ(frame.changes[0].index, 1U);
  EXPECT_EQ(frame.changes[0].cell, (ModelCell{{'A', 0x1e}, true}));
  EXPECT_TRUE(reader.take().frames.empty()) << "taken once";

  // Three more into two slots: the first of them is overwritten.
  screen->scrolls = {};
  write_cell(*screen, 0, 1, 'z', 0x07);
  recorder.record(sent(*screen, "z"));
  write_cell(*screen, 3, 1, 'q', 0x4f);
  recorder.record(sent(*screen, "q", false, true));
  screen->scrolls.overflowed = true;
  recorder.record(sent(*screen, "ab"));
  taken = reader.take();
  EXPECT_EQ(taken.lost, 1U);
  ASSERT_EQ(taken.frames.size(), 2U);
  EXPECT_EQ(taken.frames[0].number, 2U);
  EXPECT_EQ(taken.frames[0].head, "q");
  EXPECT_TRUE(taken.frames[0].cut_short);
  EXPECT_TRUE(taken.frames[0].scrolled_rows.empty());
  // Against the last frame taken: the lost frame's cell and this one's.
  ASSERT_EQ(taken.frames[0].changes.size(), 2U);
  EXPECT_EQ(taken.frames[0].changes[0].index, 4U);
  EXPECT_EQ(taken.frames[0].changes[1].index, 7U);
  EXPECT_EQ(taken.frames[0].changes[1].cell, (ModelCell{{'q', 0x4f}, true}));
  EXPECT_TRUE(taken.frames[1].changes.empty());
  EXPECT_EQ(taken.frames[1].scrolled_rows, (std::vector<std::pair<int, int>>{{1, rows}})) << "any row may have moved";
}

TEST(FrameRecord, TheRecorderTakesOnlyASealedFileInSharedMemory) {
  // A private directory for the one ordinary file.
  const TemporaryDirectory directory;
  const std::string ordinary = directory.file("frames");
  const int ordinary_fd = open(ordinary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(ordinary_fd, 0);
  ASSERT_EQ(ftruncate(ordinary_fd, static_cast<off_t>(file_bytes(2))), 0);

  struct Case {
    const char* what;
    int fd;  // -1: the path alone
    std::string path;
  };
  const int unsealed = shared_memory_file(file_bytes(2), 0);
  const int sealed_growing = shared_memory_file(file_bytes(2), F_SEAL_GROW);
  const int too_small = shared_memory_file(sizeof(RecordHeader) - 1, F_SEAL_SHRINK);
  const Case cases[] = {
      {"no name", -1, ""},
      {"a name of nothing", -1, directory.file("nothing")},
      {"an ordinary file", ordinary_fd, ordinary},
      {"shared memory that may shrink", unsealed, path_of(unsealed)},
      {"shared memory sealed only against growing", sealed_growing, path_of(sealed_growing)},
      {"shared memory too small for the header", too_small, path_of(too_small)},
  };
  auto screen = small_screen();
  write_cell(*screen, 0, 0, 'x', 0x07);
  for (const Case& c : cases) {
    FrameRecorder recorder;
    EXPECT_FALSE(recorder.open(c.path.c_str())) << c.what;
    recorder.record(sent(*screen, "x"));
    if (c.fd < 0) continue;
    const auto size = static_cast<std::size_t>(lseek(c.fd, 0, SEEK_END));
    EXPECT_EQ(contents(c.fd, size), std::vector<unsigned char>(size)) << c.what << ": written into";
  }
  FrameRecorder recorder;
  EXPECT_FALSE(recorder.open(nullptr));
  for (const int fd : {ordinary_fd, unsealed, sealed_growing, too_small}) close(fd);

  // The harness's own file cannot be cut short under the recorder.
  FrameReader reader(file_bytes(2));
  EXPECT_NE(ftruncate(reader.descriptor(), 8), 0);
}

// Whatever someone else writes over the layout once the recorder has laid
// the file out, it goes on storing by its own: no division by a slot count
// of 0, no store outside the file.
TEST(FrameRecord, TheRecorderNeverReadsTheFileBack) {
  FrameReader reader(file_bytes(2));
  FrameRecorder recorder;
  ASSERT_TRUE(recorder.open(reader.path().c_str()));
  auto screen = small_screen();
  recorder.record(sent(*screen, "first"));
  const RecordHeader laid_out{record_magic, 2, static_cast<std::uint32_t>(slot_bytes), 0, {1}};
  const std::uint32_t hostile[][2] = {{0, static_cast<std::uint32_t>(slot_bytes)}, {0xffffffff, 1}, {1, 0xffffffff}};
  std::uint64_t number = 1;
  for (const auto& [slot_count, bytes] : hostile) {
    RecordHeader overwritten{record_magic, slot_count, bytes, 0, {0}};
    ASSERT_EQ(pwrite(reader.descriptor(), &overwritten, sizeof overwritten, 0),
              static_cast<ssize_t>(sizeof overwritten));
    write_cell(*screen, static_cast<int>(number % columns), 1, 'n', 0x07);
    recorder.record(sent(*screen, "next"));
    // Where the recorder's own layout puts it.
    StoredFrame stored{};
    const off_t slot = static_cast<off_t>(sizeof(RecordHeader) + (number % 2) * slot_bytes);
    ASSERT_EQ(pread(reader.descriptor(), &stored, sizeof stored, slot), static_cast<ssize_t>(sizeof stored));
    EXPECT_EQ(stored.number, number) << slot_count << " slots of " << bytes;
    EXPECT_EQ(stored.length, 4U);
    ++number;
  }
  // Its own layout again, as it wrote it: the harness reads on.
  std::uint32_t words[3] = {laid_out.magic, laid_out.slot_count, laid_out.slot_bytes};
  ASSERT_EQ(pwrite(reader.descriptor(), words, sizeof words, 0), static_cast<ssize_t>(sizeof words));
  const FrameReader::Taken taken = reader.take();
  EXPECT_EQ(taken.problem, "");
  ASSERT_EQ(taken.frames.size(), 2U);
  EXPECT_EQ(taken.frames[1].number, 3U);
}

// What the harness reads is held against the file it made: a layout the
// recorder does not make is refused whole, a slot that does not hold a frame
// counts as lost.
TEST(FrameRecord, TheReaderRefusesWhatTheRecorderDoesNotStore) {
  struct Case {
    const char* what;
    std::uint32_t magic = record_magic;
    std::uint32_t slot_count = 2;
    std::uint32_t bytes_per_slot = static_cast<std::uint32_t>(slot_bytes);
    std::uint64_t published = 1;
    // The stored frame's fields that differ from a good one.
    std::uint64_t number = 0;
    std::uint16_t frame_columns = columns;
    std::uint32_t cell_count = cells;
    bool layout_refused = false;
  };
  const Case cases[] = {
      {.what = "another magic", .magic = 0x12345678, .layout_refused = true},
      {.what = "no slots", .slot_count = 0, .layout_refused = true},
      {.what = "slots past the end", .slot_count = 3, .layout_refused = true},
      {.what = "four billion slots of one byte", .slot_count = 0xffffffff, .bytes_per_slot = 1, .layout_refused = true},
      {.what = "one slot of four gigabytes", .slot_count = 1, .bytes_per_slot = 0xfffffff8, .layout_refused = true},
      {.what = "a slot smaller than a frame", .bytes_per_slot = 8, .layout_refused = true},
      {.what = "a frame of another number", .number = 5},
      {.what = "more cells than the slot holds", .frame_columns = 100, .cell_count = 200},
      {.what = "cells that are not the screen's", .cell_count = 6},
      {.what = "no cells", .frame_columns = 0, .cell_count = 0},
      {.what = "frames far past any stored", .published = std::uint64_t{1} << 62},
  };
  for (const Case& c : cases) {
    FrameReader reader(file_bytes(2));
    const RecordHeader header{c.magic, c.slot_count, c.bytes_per_slot, 0, {c.published}};
    StoredFrame frame{};
    frame.number = c.published > 1 ? 0 : c.number;
    frame.length = 1;
    frame.head[0] = 'x';
    frame.columns = c.frame_columns;
    frame.rows = rows;
    frame.cell_count = c.cell_count;
    const int fd = reader.descriptor();
    ASSERT_EQ(pwrite(fd, &frame, sizeof frame, sizeof header), static_cast<ssize_t>(sizeof frame)) << c.what;
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header)) << c.what;
    const FrameReader::Taken taken = reader.take();
    EXPECT_TRUE(taken.frames.empty()) << c.what;
    EXPECT_EQ(!taken.problem.empty(), c.layout_refused) << c.what << ": " << taken.problem;
    if (c.published > 1) {
      EXPECT_EQ(taken.lost, c.published) << c.what;
    } else {
      EXPECT_EQ(taken.lost, 1U) << c.what;
    }
    if (c.layout_refused) {
      EXPECT_TRUE(reader.take().problem.empty()) << c.what << ": said once";
    }
  }
}

}  // namespace
}  // namespace e2e
