// The screen mirror the end-to-end tests read: only a file of the right form
// is used, and each frame lands in its slot with its cells.
#include "console/screen_mirror.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): setenv, unsetenv
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace console {
namespace {

// Fewer slots than the three frames the test sends, so the last one has to wrap round to slot 0.
constexpr std::uint32_t slots = 2;
// Four columns by two rows, the size the test gives its screen. The two must agree, or the slots
// would not fit the frames.
constexpr std::size_t cells = std::size_t{4} * 2;

// A file the size the harness makes, its header as given.
std::filesystem::path mirror_file(const std::string& name, std::uint32_t magic) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  const std::size_t slot_bytes = mirror_slot_bytes(cells);
  // The vector starts zeroed, so the published count and both slots are empty until a frame is
  // stored.
  std::vector<char> bytes(sizeof(MirrorHeader) + slots * slot_bytes);
  MirrorHeader header{};
  header.magic = magic;
  header.slot_count = slots;
  header.slot_bytes = static_cast<std::uint32_t>(slot_bytes);
  std::memcpy(bytes.data(), &header, sizeof header);
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is handed out.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<char> contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenMirror, StoresEachFrameInItsSlotOnlyInAFileMadeForIt) {
  Screen screen;
  screen.screen_columns = 4;
  screen.screen_rows = 2;
  screen.cell(1, 0) = Cell{'A', 0x1e};
  screen.written[screen.index(1, 0)] = true;
  screen.cursor_x = 2;
  screen.cursor_y = 1;

  // Another file: never written.
  const std::filesystem::path wrong = mirror_file("lab6-mirror-wrong-", 0x12345678);
  const std::vector<char> untouched = contents(wrong);
  // Has to come before the open below, which finds the file through this variable.
  setenv("LAB6_SCREEN_MIRROR", wrong.c_str(), 1);
  open_screen_mirror();
  mirror_frame(screen, "\x1b[1;2HA", 4, 2, 0);
  EXPECT_EQ(contents(wrong), untouched);
  std::filesystem::remove(wrong);

  const std::filesystem::path right = mirror_file("lab6-mirror-", mirror_magic);
  setenv("LAB6_SCREEN_MIRROR", right.c_str(), 1);
  open_screen_mirror();
  // The frames below still land in the file, so the variable matters only while the mirror is
  // being opened.
  unsetenv("LAB6_SCREEN_MIRROR");
  mirror_frame(screen, "\x1b[1;2HA", 4, 2, 0);
  screen.cell(0, 1) = Cell{'z', 0x07};
  screen.written[screen.index(0, 1)] = true;
  // Three visible columns on a screen of four: the frame must record both numbers and still hold
  // all 8 cells.
  mirror_frame(screen, "z", 3, 2, mirror_cleared);
  // Frame number 2 goes to slot 2 % 2 = 0 and replaces frame 0, which is why the table below has
  // no entry for the first frame.
  mirror_frame(screen, "third, in the first slot again", 4, 2, mirror_cut_short);

  const std::vector<char> file = contents(right);
  std::filesystem::remove(right);
  MirrorHeader header{};
  std::memcpy(static_cast<void*>(&header), file.data(), sizeof header);
  // Counts the frames sent, not the slots in use: 3 with two slots.
  EXPECT_EQ(header.published.load(), 3U);
  const std::size_t slot_bytes = mirror_slot_bytes(cells);
  struct Expected {
    std::size_t slot;
    std::uint64_t number;
    std::string_view bytes;
    int visible_columns;
    std::uint32_t flags;
  };
  const Expected expected[] = {{1, 1, "z", 3, mirror_cleared},
                               {0, 2, "third, in the first slot again", 4, mirror_cut_short}};
  for (const Expected& e : expected) {
    const char* slot = file.data() + sizeof(MirrorHeader) + e.slot * slot_bytes;
    MirrorFrame frame{};
    std::memcpy(&frame, slot, sizeof frame);
    EXPECT_EQ(frame.number, e.number);
    EXPECT_EQ(frame.length, e.bytes.size());
    EXPECT_EQ(frame.hash, mirror_hash(e.bytes));
    // The head keeps at most the first 16 bytes: the 30-byte frame is compared as "third, in the
    // fi", the one-byte frame as "z".
    EXPECT_EQ(std::string_view(frame.head, std::min<std::size_t>(16, e.bytes.size())), e.bytes.substr(0, 16));
    EXPECT_EQ(frame.columns, 4);
    EXPECT_EQ(frame.rows, 2);
    EXPECT_EQ(frame.visible_columns, e.visible_columns);
    EXPECT_EQ(frame.flags, e.flags);
    EXPECT_EQ(frame.cursor_x, 2);
    EXPECT_EQ(frame.cursor_y, 1);
    ASSERT_EQ(frame.cell_count, cells);
    // Three bytes a cell: character, attribute, written.
    const char* cell = slot + sizeof frame;
    // Cells lie row by row, so column x of row y starts at byte 3 * (y * 4 + x): (1, 0) at 3 and
    // (0, 1) at 12.
    EXPECT_EQ(cell[3], 'A');
    EXPECT_EQ(static_cast<unsigned char>(cell[4]), 0x1e);
    EXPECT_EQ(cell[5], 1);
    EXPECT_EQ(cell[2], 0) << "a cell the program never wrote";
    EXPECT_EQ(cell[12], 'z');
    EXPECT_EQ(cell[14], 1);
  }
}

TEST(ScreenMirror, HashTellsFramesApart) {
  EXPECT_NE(mirror_hash("\x1b[1;1Ha"), mirror_hash("\x1b[1;1Hb"));
  // The same bytes in another order: a plain sum of the bytes would fail here.
  EXPECT_NE(mirror_hash("ab"), mirror_hash("ba"));
}

}  // namespace
}  // namespace console
