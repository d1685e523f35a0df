// The console model on a scripted host: windows, cursor, wrap and scroll,
// colours, field widths, the output buffer, keys and the break check.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/fake_host.h"

namespace console {
// Columns and rows from 0, as the screen holds them.
void PrintTo(const WindowScroll& w, std::ostream* out) {
  *out << "columns " << int{w.left} << "-" << int{w.right} << ", rows " << int{w.top} << "-" << int{w.bottom} << " by "
       << int{w.rows};
}
}  // namespace console

namespace {

using namespace console;
using testing_support::attribute_at;
using testing_support::cursor;
using testing_support::FakeHost;
using testing_support::ProgramEnded;
using testing_support::row_text;

// The screen and the output buffer are globals that outlive a test, so each test begins with
// start_console on an 80 x 25 host. Loops over cases call it again for the same reason: a window,
// colour, status or text left by one case would otherwise leak into the next.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { start_console(host); }

  // Fills the whole screen with a pattern that shows any cell a step moves
  // or changes by mistake.
  static void fill_screen() {
    // The letter depends on x + y, so a cell differs from its neighbours in both directions and a
    // shift by one row or column is visible: cell (75, 4) holds 'a' + 79 % 26, which is 'b'.
    // Attribute 0x17 differs from the starting 7 that blanks would carry.
    for (int y = 0; y < screen.screen_rows; ++y)
      for (int x = 0; x < screen.screen_columns; ++x)
        screen.cell(x, y) = Cell{static_cast<std::uint8_t>('a' + (x + y) % 26), 0x17};
  }

  FakeHost host;
};

TEST_F(ConsoleTest, StartsWithTheWholeScreenAsWindowAndDrawsNothing) {
  EXPECT_EQ(screen.screen_columns, 80);
  EXPECT_EQ(screen.screen_rows, 25);
  EXPECT_EQ(screen.window_left, 0);
  EXPECT_EQ(screen.window_top, 0);
  EXPECT_EQ(screen.window_right, 79);
  EXPECT_EQ(screen.window_bottom, 24);
  EXPECT_EQ(screen.text_attribute, 7);
  EXPECT_EQ(screen.pending_scan_code, 0);
  EXPECT_EQ(console_output.io_status, 0);
  // ASSERT stops at the first marked cell; EXPECT could report up to 2000 of them.
  for (std::size_t i = 0; i < std::size_t{80} * 25; ++i) ASSERT_FALSE(screen.written[i]);
  EXPECT_EQ(host.presents, 0);
}

TEST(ConsoleStart, TakesTheTerminalSizeUpTo255) {
  struct Case {
    int columns, rows, expected_columns, expected_rows;
  };
  // Columns and rows are capped separately: 300 x 100 becomes 255 x 100 and 80 x 400 becomes 80 x
  // 255. The window bounds follow the capped size, not the terminal's.
  for (const Case c :
       {Case{40, 10, 40, 10}, Case{132, 50, 132, 50}, Case{300, 100, 255, 100}, Case{80, 400, 80, 255}}) {
    FakeHost host(c.columns, c.rows);
    start_console(host);
    EXPECT_EQ(screen.screen_columns, c.expected_columns);
    EXPECT_EQ(screen.screen_rows, c.expected_rows);
    EXPECT_EQ(screen.window_right, c.expected_columns - 1);
    EXPECT_EQ(screen.window_bottom, c.expected_rows - 1);
  }
}

// A display that can report its cells, as a console can: they are taken as
// they are, and so are its cursor and the colours of the cell under it.
class ReadableDisplay : public FakeHost {
 public:
  // The cursor may be given outside the 40 x 10 display on purpose, to see what start_console
  // makes of it.
  ReadableDisplay(int cursor_x, int cursor_y, std::uint8_t attribute_under_cursor)
      : FakeHost(40, 10), cursor_x_(cursor_x), cursor_y_(cursor_y), attribute_(attribute_under_cursor) {}

  bool read_display(std::span<Cell> cells, int& cursor_x, int& cursor_y) override {
    EXPECT_EQ(cells.size(), std::size_t{40} * 10);
    // The letters repeat every 26 cells and the attributes every 7, so a cell's index can be
    // worked out from what it shows. Row 4 starts at index 120, and 120 % 26 = 16 gives 'Q'; cell
    // 1 has attribute 0x11.
    for (std::size_t i = 0; i < cells.size(); ++i)
      cells[i] = Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(0x10 + i % 7)};
    // The attribute goes under the nearest cell on the display, while the cursor is reported below
    // just as it was given. The console has to do the same clamping to find this attribute.
    const int x = std::clamp(cursor_x_, 0, 39);
    const int y = std::clamp(cursor_y_, 0, 9);
    cells[static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)].attribute = attribute_;
    cursor_x = cursor_x_;
    cursor_y = cursor_y_;
    return true;
  }

 private:
  int cursor_x_, cursor_y_;
  std::uint8_t attribute_;
};

TEST(ConsoleStart, ADisplayThatReportsItsCellsIsTakenAsItIs) {
  struct Case {
    int cursor_x, cursor_y;
    std::uint8_t attribute_under_cursor, expected_attribute;
    int expected_x, expected_y;
  };
  // The colours under the cursor become the current ones without the blink bit 0x80: 143 (0x8F)
  // gives 15 and 0xCF gives 0x4F, while 0x1E and 0x70 stay. The last cursor, (55, -2), is pulled
  // to (39, 0).
  for (const Case c : {Case{12, 3, 0x1E, 0x1E, 12, 3}, Case{0, 0, 143, 15, 0, 0}, Case{39, 9, 0xCF, 0x4F, 39, 9},
                       Case{55, -2, 0x70, 0x70, 39, 0}}) {
    ReadableDisplay host(c.cursor_x, c.cursor_y, c.attribute_under_cursor);
    start_console(host);
    EXPECT_EQ(screen.text_attribute, c.expected_attribute) << c.cursor_x << "," << c.cursor_y;
    EXPECT_EQ(cursor(), std::make_pair(c.expected_x + 1, c.expected_y + 1));
    EXPECT_EQ(row_text(4), "QRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
    EXPECT_EQ(attribute_at(2, 1), 0x11);
    for (std::size_t i = 0; i < std::size_t{40} * 10; ++i) ASSERT_FALSE(screen.written[i]);
    EXPECT_EQ(host.presents, 0);
  }
  // A window scroll moves the display's own text.
  ReadableDisplay host(0, 0, 7);
  start_console(host);
  // The window is rows 2 and 3, and end_line on its lower row scrolls it. Row 2 then shows the old
  // row 3, which starts at index 80, and 80 % 26 = 2 gives 'C'.
  set_window(1, 2, 40, 3);
  go_to(1, 2);
  end_line();
  EXPECT_EQ(row_text(2), "CDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP");
  EXPECT_EQ(row_text(3), std::string(40, ' '));
}

TEST_F(ConsoleTest, SetWindowAcceptsOnlyWindowsOnTheScreen) {
  struct Case {
    std::uint8_t x1, y1, x2, y2;
    bool valid;
  };
  // A window may be as small as one cell. It is refused when its corners are reversed, when a
  // coordinate is 0, or when it reaches past column 80 or row 25.
  const Case cases[] = {
      {25, 24, 55, 24, true}, {1, 5, 75, 7, true},   {1, 1, 80, 25, true},  {80, 25, 80, 25, true},
      {5, 1, 4, 1, false},    {0, 1, 10, 1, false},  {1, 1, 81, 25, false}, {1, 0, 10, 1, false},
      {1, 7, 75, 5, false},   {1, 1, 80, 26, false},
  };
  for (const Case& c : cases) {
    start_console(host);
    // A known window and a cursor away from its corner make a refusal visible: go_to(3, 2) in the
    // window at (10, 10) puts the cursor at (12, 11), and a refused call must leave both as they
    // are.
    set_window(10, 10, 20, 12);
    go_to(3, 2);
    set_window(c.x1, c.y1, c.x2, c.y2);
    if (c.valid) {
      EXPECT_EQ(screen.window_left, c.x1 - 1);
      EXPECT_EQ(screen.window_top, c.y1 - 1);
      EXPECT_EQ(screen.window_right, c.x2 - 1);
      EXPECT_EQ(screen.window_bottom, c.y2 - 1);
      EXPECT_EQ(cursor(), std::make_pair(int{c.x1}, int{c.y1}));
    } else {
      EXPECT_EQ(screen.window_left, 9) << int{c.x1} << "," << int{c.y1} << "," << int{c.x2} << "," << int{c.y2};
      EXPECT_EQ(screen.window_right, 19);
      EXPECT_EQ(screen.window_top, 9);
      EXPECT_EQ(screen.window_bottom, 11);
      EXPECT_EQ(cursor(), std::make_pair(12, 11));
    }
  }
}

TEST_F(ConsoleTest, SetWindowAgainHomesTheCursorAndChangesNoCell) {
  fill_screen();
  // A copy, since the comparison below needs the cells as they were before the calls.
  const auto before = screen.cells;
  set_window(1, 5, 75, 7);
  go_to(10, 3);
  set_window(1, 5, 75, 7);
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
  EXPECT_EQ(screen.cells, before);
}

TEST_F(ConsoleTest, GoToIsRelativeToTheWindowAndIgnoredOutsideIt) {
  struct Case {
    std::uint8_t x1, y1, x2, y2;  // the window
    std::uint8_t x, y;            // go_to
    int expected_x, expected_y;   // the cursor on the screen afterwards
  };
  // The expected cursor is the window's corner plus the argument less 1: column 13 in the window
  // at 25 is 25 + 13 - 1 = 37. That window is 31 columns wide, so 31 is accepted and 32 is not.
  // set_window has just homed the cursor, so an ignored go_to shows as the window's top-left
  // corner.
  const Case cases[] = {
      {1, 1, 80, 25, 1, 1, 1, 1},      {25, 24, 55, 24, 13, 1, 37, 24}, {25, 24, 55, 24, 31, 1, 55, 24},
      {25, 24, 55, 24, 32, 1, 25, 24}, {25, 24, 55, 24, 3, 2, 25, 24},  {1, 5, 75, 7, 2, 6, 1, 5},
      {1, 5, 75, 7, 3, 7, 1, 5},       {1, 5, 75, 7, 3, 6, 1, 5},       {1, 5, 75, 7, 75, 3, 75, 7},
      {1, 5, 75, 7, 0, 1, 1, 5},       {1, 5, 75, 7, 76, 1, 1, 5},
  };
  for (const Case& c : cases) {
    set_window(c.x1, c.y1, c.x2, c.y2);
    go_to(c.x, c.y);
    EXPECT_EQ(cursor(), std::make_pair(c.expected_x, c.expected_y)) << "go_to(" << int{c.x} << "," << int{c.y} << ")";
  }
}

TEST_F(ConsoleTest, TextWrapsAtTheWindowsRightEdge) {
  fill_screen();
  set_window(1, 5, 75, 7);
  // The window is 75 columns wide, so 81 characters fill row 5 and put 6 on row 6, with the cursor
  // on column 7. Fewer than 128 characters stay in the buffer, hence the check_output before the
  // screen is read.
  write_text(std::string(81, 'x'));
  check_output();
  EXPECT_EQ(row_text(5, 1, 75), std::string(75, 'x'));
  EXPECT_EQ(row_text(6, 1, 6), std::string(6, 'x'));
  EXPECT_NE(row_text(6, 7, 7), "x");
  EXPECT_EQ(cursor(), std::make_pair(7, 6));
  // Column 76 and beyond are outside the window and untouched.
  EXPECT_EQ(screen.cell(75, 4).character, 'a' + (75 + 4) % 26);
}

TEST_F(ConsoleTest, AFullRowInAOneRowWindowScrollsItBlank) {
  fill_screen();
  set_text_colour(14);
  set_window(25, 24, 55, 24);
  // Exactly the window's 31 columns. The wrap comes with the last character instead of waiting for
  // a 32nd, and in a one-row window a wrap is a scroll, so the text is gone at once.
  write_text(std::string(31, 'x'));
  check_output();
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  for (int x = 25; x <= 55; ++x) EXPECT_EQ(attribute_at(x, 24), 0x0E);  // blanked in the current colour
  EXPECT_EQ(cursor(), std::make_pair(25, 24));
  EXPECT_EQ(screen.cell(23, 23).character, 'a' + (23 + 23) % 26);
  EXPECT_EQ(screen.cell(55, 23).character, 'a' + (55 + 23) % 26);
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsTheWindowAlone) {
  fill_screen();
  const auto before = screen.cells;
  set_window(11, 5, 20, 7);
  // The bottom row of the window, away from the left edge: a line feed keeps the column, so the
  // cursor must stay at 11 + 4 - 1 = 14.
  go_to(4, 3);
  write_char('\n');
  check_output();
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 10 && x <= 19 && y >= 4 && y <= 6;
      Cell expected = before[screen.index(x, y)];
      // Within the window each row takes the old contents of the row below, and the bottom one is
      // blanked in the current colour 7. Everything else must equal the snapshot, which catches a
      // scroll that spills over an edge.
      if (inside) expected = y < 6 ? before[screen.index(x, y + 1)] : Cell{' ', 0x07};
      ASSERT_EQ(screen.cell(x, y), expected) << "cell " << x << "," << y;
    }
  }
  EXPECT_EQ(cursor(), std::make_pair(14, 7));
}

TEST_F(ConsoleTest, TheScrollsSinceTheLastFrameAreNotedInOrder) {
  struct Case {
    const char* name;
    void (*scroll)();
    std::vector<WindowScroll> noted;
    bool overflowed;
  };
  // Line feeds on the bottom row of a window, set from screen positions.
  static constexpr auto feed = [](std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, int count) {
    set_window(x1, y1, x2, y2);
    // The last row counted within the window, so that the first line feed already scrolls.
    go_to(1, static_cast<std::uint8_t>(y2 - y1 + 1));
    for (int i = 0; i < count; ++i) write_char('\n');
    check_output();
  };
  // Scrolls of the same window in a row add up in one entry, limited to the window's height: 5
  // feeds in three rows are noted as 3. A different window in between starts a new entry, so the
  // order can be replayed. With four entries in use, a fifth window is merged into the last: {4,
  // 12, 19, 14} and {29, 17, 39, 19} become the rectangle {4, 12, 39, 19}, and the overflow flag
  // tells that this entry is no longer an exact scroll.
  const Case cases[] = {
      {"a one-row window moves nothing", [] { feed(25, 24, 55, 24, 2); }, {}, false},
      {"two rows of a three-row window", [] { feed(1, 5, 75, 7, 2); }, {{0, 4, 74, 6, 2}}, false},
      {"a wrap on the bottom row",
       [] {
         set_window(1, 5, 75, 7);
         go_to(1, 3);
         // 75 characters fill the bottom row and wrap once; the other 5 do not reach the edge
         // again.
         write_text(std::string(80, 'x'));
         check_output();
       },
       {{0, 4, 74, 6, 1}},
       false},
      {"no more rows than the window has", [] { feed(1, 5, 75, 7, 5); }, {{0, 4, 74, 6, 3}}, false},
      {"two windows in turn",
       [] {
         feed(1, 5, 75, 7, 1);
         feed(11, 2, 20, 9, 2);
         feed(1, 5, 75, 7, 1);
       },
       {{0, 4, 74, 6, 1}, {10, 1, 19, 8, 2}, {0, 4, 74, 6, 1}},
       false},
      {"five windows in turn: the last entry spans the fourth and the fifth",
       [] {
         feed(1, 1, 80, 3, 1);
         feed(1, 5, 80, 7, 1);
         feed(1, 9, 80, 11, 1);
         feed(5, 13, 20, 15, 1);
         feed(30, 18, 40, 20, 2);
       },
       {{0, 0, 79, 2, 1}, {0, 4, 79, 6, 1}, {0, 8, 79, 10, 1}, {4, 12, 39, 19, 1}},
       true},
  };
  for (const Case& c : cases) {
    start_console(host);
    c.scroll();
    const Scrolls& noted = screen.scrolls;
    // Entries from index count onwards are not part of the record, so just the first count are
    // compared.
    EXPECT_EQ(std::vector<WindowScroll>(noted.windows.begin(), noted.windows.begin() + noted.count), c.noted) << c.name;
    EXPECT_EQ(noted.overflowed, c.overflowed) << c.name;
    // Once the display has been brought up to date there is nothing left to repeat.
    host.enter();
    // Reading a key brings the display up to date before the wait, and that is what empties the
    // record.
    read_key();
    EXPECT_EQ(screen.scrolls.count, 0) << c.name;
    EXPECT_FALSE(screen.scrolls.overflowed) << c.name;
  }
}

TEST_F(ConsoleTest, ControlCharacters) {
  fill_screen();
  set_window(11, 5, 20, 7);
  const auto before = screen.cells;
  // Column 10 of the screen lies to the left, so a backspace that heeded the screen's edge instead
  // of the window's would move there.
  write_char(8);  // at the left edge: nothing
  check_output();
  EXPECT_EQ(cursor(), std::make_pair(11, 5));
  // Column 5 of the window is screen column 15, and one step back gives 14.
  go_to(5, 2);
  write_char(8);  // one left, nothing erased
  check_output();
  EXPECT_EQ(cursor(), std::make_pair(14, 6));
  write_char(7);  // the bell rings, nothing moves
  check_output();
  EXPECT_EQ(cursor(), std::make_pair(14, 6));
  EXPECT_EQ(screen.bells, 1);
  write_char(13);  // to the window's left edge, not the screen's
  check_output();
  EXPECT_EQ(cursor(), std::make_pair(11, 6));
  EXPECT_EQ(screen.cells, before);
  // Every other byte is a character, the other control codes included.
  for (const std::uint8_t c : {0, 1, 9, 12, 27, 127, 255}) write_char(c);
  check_output();
  EXPECT_EQ(row_text(6, 11, 17), std::string("\x00\x01\x09\x0c\x1b\x7f\xff", 7));
}

TEST_F(ConsoleTest, ClearToLineEndBlanksToTheWindowsEdgeOnly) {
  fill_screen();
  set_text_colour(15);
  set_window(1, 5, 75, 7);
  write_text(std::string(33, 'x'));
  // The clear starts at the cursor, which moves once the text leaves the buffer, so the check has
  // to come first. 33 characters leave the cursor on column 34 and 75 - 33 = 42 cells to blank.
  check_output();
  clear_to_line_end();
  EXPECT_EQ(cursor(), std::make_pair(34, 5));
  EXPECT_EQ(row_text(5, 34, 75), std::string(42, ' '));
  EXPECT_EQ(attribute_at(75, 5), 0x0F);
  EXPECT_EQ(screen.cell(75, 4).character, 'a' + (75 + 4) % 26);
  // The first cell of the next row, which a clear running on past the window's edge could reach.
  EXPECT_EQ(screen.cell(0, 5).character, 'a' + 5);
}

TEST_F(ConsoleTest, ClearWindowBlanksItAndHomesTheCursor) {
  fill_screen();
  set_text_colour(15);
  set_window(1, 5, 75, 7);
  go_to(5, 2);
  clear_window();
  for (int y = 5; y <= 7; ++y) EXPECT_EQ(row_text(y, 1, 75), std::string(75, ' '));
  EXPECT_EQ(attribute_at(40, 6), 0x0F);
  EXPECT_EQ(screen.cell(75, 5).character, 'a' + (75 + 5) % 26);
  // Row 8 is just below the window, and its first cell still has the pattern's 'a' + 7.
  EXPECT_EQ(row_text(8, 1, 1), "h");
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
}

TEST_F(ConsoleTest, ColoursKeepTheBackgroundAndTheBlinkBitFollowsTheColour) {
  struct Case {
    std::uint8_t before, colour, after;
  };
  // The new attribute keeps bits 4 to 6 of the old one, takes its low four bits from the colour,
  // and sets bit 7 when the colour is above 15. So 0x07 with 31 gives 0x8F, 0x8F with 15 loses its
  // blink, and 0xF4 with 2 gives 0x70 + 0x02 = 0x72.
  const Case cases[] = {
      {0x0F, 14, 0x0E}, {0x1F, 14, 0x1E},  {0x07, 31, 0x8F}, {0x07, 16, 0x80},
      {0x8F, 15, 0x0F}, {0x70, 255, 0xFF}, {0xF4, 2, 0x72},
  };
  for (const Case& c : cases) {
    screen.text_attribute = c.before;
    set_text_colour(c.colour);
    EXPECT_EQ(screen.text_attribute, c.after) << int{c.before} << " + " << int{c.colour};
  }
}

TEST_F(ConsoleTest, FieldWidths) {
  struct Case {
    const char* name;
    void (*write)();
    std::string shown;
  };
  // A width is a minimum: shorter items are padded on the left, longer ones are shown whole, and
  // zero or a negative width adds nothing. Thus 0 with three decimals takes five columns in a
  // field of 3. Rounding 2.5 to no decimals gives 3, not the even 2, and leaves out the point.
  const Case cases[] = {
      {"integer 4 width 3", [] { write_integer(4, 3); }, "  4"},
      {"integer 20 width 3", [] { write_integer(20, 3); }, " 20"},
      {"integer 441 width 3", [] { write_integer(441, 3); }, "441"},
      {"integer -5 width 3", [] { write_integer(-5, 3); }, " -5"},
      {"integer 12345 width 3", [] { write_integer(12345, 3); }, "12345"},
      {"integer 0 no width", [] { write_integer(0); }, "0"},
      {"integer most negative", [] { write_integer(INT32_MIN, 3); }, "-2147483648"},
      {"text width 5", [] { write_text("ab", 5); }, "   ab"},
      {"text width 0", [] { write_text("ab", 0); }, "ab"},
      {"text negative width", [] { write_text("ab", -4); }, "ab"},
      {"empty text width 0", [] { write_text("", 0); }, ""},
      {"char width 0", [] { write_char(' ', 0); }, " "},
      {"char width 3", [] { write_char('z', 3); }, "  z"},
      {"char width -1", [] { write_char('z', -1); }, "z"},
      {"fixed 2.5 width 8",
       [] {
         write_fixed(Real{{0x82, 0, 0, 0, 0, 0x20}}, 8, 3);
       },
       "   2.500"},
      {"fixed -1.25 width 8",
       [] {
         write_fixed(Real{{0x81, 0, 0, 0, 0, 0xA0}}, 8, 3);
       },
       "  -1.250"},
      {"fixed 0 width 3", [] { write_fixed(Real{}, 3, 3); }, "0.000"},
      {"fixed 2.5 width 3, no decimals",
       [] {
         write_fixed(Real{{0x82, 0, 0, 0, 0, 0x20}}, 3, 0);
       },
       "  3"},
      {"fixed 40 width 0", [] { write_fixed(real_from_integer(40), 0, 3); }, "40.000"},
      {"fixed 49 width -2", [] { write_fixed(real_from_integer(49), -2, 3); }, "49.000"},
  };
  for (const Case& c : cases) {
    start_console(host);
    c.write();
    // The bar marks where the item ended; without it, extra blanks after the item would look the
    // same as the empty screen.
    write_char('|');
    check_output();
    EXPECT_EQ(row_text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + "|") << c.name;
  }
}

TEST_F(ConsoleTest, TheBufferIsShownEvery128Characters) {
  write_text(std::string(127, 'x'));
  EXPECT_FALSE(screen.written[screen.index(0, 0)]) << "nothing is shown before the buffer fills";
  // The 128th character fills the buffer and sends it to the screen without a check_output. On an
  // 80-column row that leaves 128 - 80 = 48 characters on row 2, the last of them the 'y'.
  write_char('y');
  EXPECT_EQ(row_text(1, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(row_text(2, 48, 48), "y");
  EXPECT_EQ(console_output.waiting, 0u);
  write_text(std::string(5, 'z'));
  // The next five wait in the emptied buffer until a check or another full buffer.
  EXPECT_EQ(row_text(2, 49, 53), std::string(5, ' '));
  check_output();
  EXPECT_EQ(row_text(2, 49, 53), std::string(5, 'z'));
  EXPECT_EQ(cursor(), std::make_pair(54, 2));
}

TEST_F(ConsoleTest, ABreakIsNoticedAtTheFirstFullBuffer) {
  // The flag is set directly, as if Ctrl-Break had come before the output began. The write runs
  // until 128 characters have been shown, and the check made there ends the program, so the last
  // two never appear.
  screen.break_flag = true;
  try {
    write_text(std::string(130, 'x'));
    FAIL() << "the break should end the program";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 255);
    EXPECT_TRUE(end.report.empty());
  }
  // 128 characters, then ^C where they stopped, then the line end.
  EXPECT_EQ(row_text(2, 1, 50), std::string(48, 'x') + "^C");
  EXPECT_EQ(cursor(), std::make_pair(1, 3));
  EXPECT_EQ(host.discards, 1);
  EXPECT_GE(host.presents, 1) << "the ^C reaches the display before the end";
}

TEST_F(ConsoleTest, NoBreakCheckOutsideOutputAndKeys) {
  screen.break_flag = true;
  // None of these calls may look at the flag; it must still be set when check_output finds it.
  // That check clears it before the program ends, so the same break is not acted on twice.
  set_window(1, 5, 75, 7);
  go_to(2, 2);
  clear_window();
  clear_to_line_end();
  set_text_colour(15);
  EXPECT_TRUE(screen.break_flag);
  EXPECT_THROW(check_output(), ProgramEnded);
  EXPECT_FALSE(screen.break_flag);
}

TEST_F(ConsoleTest, ExtendedKeysComeAsZeroThenTheirScanCode) {
  // Four keystrokes give five codes: 0 and 75 for Left, then 'K', 3 and 13. 'K' is also 75, so a
  // reader can tell it from Left just by the 0 that comes first. The empty keystroke gives a
  // single 3 with no second code pending.
  host.left().type('K').extended(0).enter();
  EXPECT_EQ(read_key(), 0);
  // Taken between the two codes of Left, so the comparison covers the read of the second one
  // alone.
  const int waits = host.waits;
  EXPECT_EQ(read_key(), 75);
  EXPECT_EQ(host.waits, waits) << "the scan code comes without waiting";
  EXPECT_EQ(read_key(), 'K');
  EXPECT_EQ(read_key(), 3) << "an empty keystroke reads as 3";
  EXPECT_EQ(screen.pending_scan_code, 0);
  EXPECT_EQ(read_key(), 13);
  EXPECT_EQ(host.presents, host.waits) << "the display is brought up to date before every wait";
}

// A host woken without a key (its display was resized) leaves the drawing to
// the frame that comes before the next wait.
TEST_F(ConsoleTest, AWaitWokenWithoutAKeyIsFollowedByAFrameAndAnotherWait) {
  std::vector<int> presents_at_wait;
  host.on_wait = [&] { presents_at_wait.push_back(host.presents); };
  host.wake().type('a');
  EXPECT_EQ(read_key(), 'a');
  // The first frame comes before the wait that is woken without a key, the second before the wait
  // that delivers 'a'. Waking up is not a break either, so the flag stays clear.
  EXPECT_EQ(presents_at_wait, (std::vector<int>{1, 2}));
  EXPECT_FALSE(screen.break_flag);
}

TEST_F(ConsoleTest, CtrlCIsAKeyAndCtrlBreakEndsTheProgram) {
  set_text_colour(14);
  set_window(25, 24, 55, 24);
  write_text("abc");
  check_output();
  // Ctrl-C arrives as the ordinary character 3 and is returned to the caller, while Ctrl-Break
  // never comes back as a code: the read that meets it does not return.
  host.type(3);
  EXPECT_EQ(read_key(), 3);
  host.ctrl_break();
  try {
    read_key();
    FAIL() << "Ctrl-Break should end the program";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 255);
  }
  // "^C" lands after the text and the line end in the one-row window blanks it.
  EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' '));
  EXPECT_EQ(cursor(), std::make_pair(25, 24));
}

// A Ctrl-Break typed after a key, read with it or while its second code is
// pending, ends the program at that key's read, before the key has any
// effect; the keys typed before the break are discarded.
TEST_F(ConsoleTest, ABreakTypedAfterAKeyEndsItsRead) {
  struct Case {
    const char* name;
    void (*type)(FakeHost&);
    // How many codes the case reads by itself before the read under test. With 1, the 0 of Right
    // has been taken and its scan code is pending, so the read under test would need no wait.
    int codes_read_before;
  };
  const Case cases[] = {
      {"typed after the key, in one go", [](FakeHost& h) { h.right().enter().ctrl_break(); }, 0},
      {"typed after the key, with its scan code pending",
       [](FakeHost& h) {
         h.right();
         EXPECT_EQ(read_key(), 0);
         h.enter().ctrl_break();
       },
       1},
  };
  for (const Case& c : cases) {
    // A fresh host sets the discard count back to 0, so each case can expect exactly one discard.
    // start_console must follow, to begin again on the new host.
    host = FakeHost{};
    start_console(host);
    set_window(25, 24, 55, 24);
    write_text("abc");
    check_output();
    c.type(host);
    const int waits = host.waits;
    try {
      // The break has to win over a code that is ready: a value returned here would let the caller
      // act on a key typed before the break.
      const int code = read_key();
      ADD_FAILURE() << c.name << ": read " << code << " instead of ending";
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 255) << c.name;
      EXPECT_EQ(end.report, "") << c.name;
    }
    if (c.codes_read_before == 1) {
      EXPECT_EQ(host.waits, waits) << c.name << ": the pending code needs no wait";
    }
    EXPECT_EQ(host.discards, 1) << c.name;
    EXPECT_TRUE(host.script.empty()) << c.name << ": the keys typed before the break are discarded";
    // "^C" after "abc", and the line end blanks the one-row window.
    EXPECT_EQ(row_text(24, 25, 55), std::string(31, ' ')) << c.name;
    EXPECT_EQ(cursor(), std::make_pair(25, 24)) << c.name;
  }
}

TEST_F(ConsoleTest, AFailedOutputEndsWithTheRuntimeErrorReport) {
  write_text("ab");
  check_output();
  // Stands in for a failed write. The items that follow are dropped silently, and the failure
  // comes out at the next check, which ends the program with this status.
  console_output.io_status = 5;
  write_text("cd");
  write_integer(7, 3);
  end_line();
  EXPECT_EQ(row_text(1, 1, 4), "ab  ") << "items are skipped while the status is set";
  try {
    check_output();
    FAIL() << "a failed output should end the program";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 5);
    // The status is padded to three digits. The address depends on where the check was called from
    // in the built program, so just its form is tested.
    EXPECT_TRUE(std::regex_match(end.report, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << end.report;
  }
}

// Every end closes the output, and its last break check comes after the
// report: a break pending at a failed check ends with the report, "^C" and
// 255.
TEST_F(ConsoleTest, ABreakPendingAtAFailedCheckEndsAsABreakAfterTheReport) {
  const auto failed_check = [] { check_output(); };
  const auto failed_end = [] { end_program(0); };
  // The unary plus turns both lambdas into plain function pointers; without it they would have
  // different types and could not share one list.
  for (const auto& end : {+failed_check, +failed_end}) {
    start_console(host);
    write_text("ab");
    check_output();
    console_output.io_status = 5;
    screen.break_flag = true;
    try {
      // Status 5 and the break are both pending here. The report keeps the 005, but the break
      // comes last and decides the exit status, 255. This holds for a failed check and for
      // end_program(0) alike.
      end();
      ADD_FAILURE() << "the program should end";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 255);
      EXPECT_TRUE(std::regex_match(ended.report, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
          << ended.report;
    }
    EXPECT_EQ(row_text(1, 1, 5), "ab^C ");
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
  }
}

TEST_F(ConsoleTest, EveryItemIsSkippedWhileTheOutputStatusIsSet) {
  struct Case {
    const char* name;
    void (*item)();
  };
  // The fields are wider than their items, so padding that slipped through would be noticed as
  // well as the item itself.
  const Case cases[] = {
      {"write_text", [] { write_text("cd", 4); }},
      {"write_char", [] { write_char('c', 3); }},
      {"write_integer", [] { write_integer(7, 3); }},
      {"write_fixed", [] { write_fixed(real_from_integer(2), 8, 3); }},
      {"end_line", [] { end_line(); }},
  };
  for (const Case& c : cases) {
    start_console(host);
    write_text("ab");
    check_output();
    console_output.io_status = 5;
    c.item();
    // Nothing waits to be shown, nothing was shown, the cursor did not move.
    EXPECT_EQ(console_output.waiting, 0u) << c.name;
    // The two marked cells are those of "ab", shown before the status was set.
    EXPECT_EQ(std::count(screen.written.begin(), screen.written.end(), true), 2) << c.name;
    EXPECT_EQ(cursor(), std::make_pair(3, 1)) << c.name;
  }
}

// Two output statements at places of their own: each check is called from
// its function, not jumped to at the end of it.
int statements_done = 0;
// Kept out of line so that a call through a pointer and a direct call reach the same check_output
// call, and with it the same address in the report. Inlined copies would each have an address of
// their own.
[[gnu::noinline]] void first_statement() {
  write_text("first");
  check_output();
  ++statements_done;
}
[[gnu::noinline]] void second_statement() {
  write_text("second");
  check_output();
  ++statements_done;
}

// The report of a check that fails at `statement`.
std::string report_failing_at(FakeHost& host, void (*statement)()) {
  // With the status already set, the statement's text is skipped and its check fails at once, so
  // the report carries the address of that very check. It serves as the expected value when a
  // frame fails later.
  start_console(host);
  console_output.io_status = 5;
  try {
    statement();
  } catch (const ProgramEnded& end) {
    return end.report;
  }
  // Matches neither the report pattern nor a real report, so a statement that fails to end the
  // program is caught by the assertions on the result.
  return "no report";
}

// A frame that cannot be shown ends the program before the wait, with the
// report naming the first statement whose output it carried.
TEST_F(ConsoleTest, AFailedFrameEndsTheProgramAtTheFirstStatementItCarried) {
  const std::string at_first = report_failing_at(host, first_statement);
  const std::string at_second = report_failing_at(host, second_statement);
  ASSERT_TRUE(std::regex_match(at_first, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << at_first;
  // If both reports were the same, the cases below could not tell which statement was blamed.
  ASSERT_NE(at_first, at_second);

  struct Case {
    const char* name;
    void (*run)(FakeHost&);
    // A reference to one of the two reports above, which live longer than the table of cases.
    const std::string& expected;
    int waits;
  };
  // Both statements wait for the same frame in the first case, so the earlier one is named. In the
  // second, the read of Enter has already shown the first statement's text, so the failing frame
  // carries the second statement alone.
  const Case cases[] = {
      {"the first frame",
       [](FakeHost&) {
         first_statement();
         second_statement();
       },
       at_first, 0},
      {"a frame after one shown",
       [](FakeHost& h) {
         first_statement();
         h.enter();
         EXPECT_EQ(read_key(), 13);
         second_statement();
       },
       at_second, 1},
  };
  for (const Case& c : cases) {
    host = FakeHost{};
    start_console(host);
    c.run(host);
    // Set after the case has run, because the frame shown within the second case must succeed. The
    // value is the 5 used for the expected reports, so the whole texts can be compared.
    host.present_failure = 5;
    // A key is ready so that a read which wrongly gets past the failed frame returns and is
    // reported as a failure.
    host.enter();
    try {
      read_key();
      ADD_FAILURE() << c.name << ": the program should end";
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 5) << c.name;
      EXPECT_EQ(end.report, c.expected) << c.name;
    }
    EXPECT_EQ(host.waits, c.waits) << c.name << ": no wait after the failed frame";
  }
}

// A status whose low byte is 0 must not read as success: it ends with 255.
TEST_F(ConsoleTest, AFailureWhoseLowByteIsZeroEndsWith255) {
  write_text("x");
  check_output();
  host.present_failure = 0x100;
  try {
    read_key();
    FAIL() << "the program should end";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 255);
    // The first 18 characters reach up to the blank after the status; the address that follows
    // varies. The report shows the 255 the program ends with, not the 0x100 of the failure.
    EXPECT_EQ(end.report.substr(0, 18), "Runtime error 255 ");
  }
}

TEST_F(ConsoleTest, TheEndRunsALastBreakCheck) {
  try {
    end_program(0);
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 0);
  }
  // A new start gives an empty screen with the cursor at the top left, so the "^C" of the last
  // check lands in columns 1 and 2. The break replaces the requested status 0 with 255.
  start_console(host);
  screen.break_flag = true;
  try {
    end_program(0);
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(row_text(1, 1, 2), "^C");
  }
}

TEST_F(ConsoleTest, AFailureAtTheEndIsNotReportedAsSuccess) {
  // Bringing the display up to date is part of ending. When that fails, the requested 0 gives way
  // to the failure's 5, and a report is made.
  host.present_failure = 5;
  try {
    end_program(0);
    FAIL();
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.status, 5);
    EXPECT_FALSE(end.report.empty());
  }
}

TEST(Cp866, ProgramTextsBecomeOneBytePerCharacter) {
  // Declared constexpr, so the conversion happens while compiling. The sample crosses the break in
  // the lowercase letters, where 0xAF is followed by 0xE0, and includes the letters and the sign
  // that stand outside the alphabet's runs.
  constexpr auto text = cp866_text<"АБВ абв пр яЁё X №">();
  EXPECT_EQ(std::string_view(text), std::string_view("\x80\x81\x82 \xa0\xa1\xa2 \xaf\xe0 \xef\xf0\xf1 X \xfc"));
  // The size counts characters without a terminator, so it is also the number of columns the line
  // takes.
  EXPECT_EQ(cp866_text<"Лабораторная работа - 6, вариант - 13.">().size(), 38u);
  // Every byte's glyph maps back to the byte (control glyphs aside).
  for (int b = 32; b < 256; ++b) {
    // 127 has a picture glyph like the codes below 32, so it is left out of the round trip with
    // them.
    if (b == 127) continue;
    EXPECT_EQ(unicode_to_cp866(cp866_to_unicode[b]), b) << b;
  }
  // A character the code page lacks gives no value instead of a substitute byte.
  EXPECT_EQ(unicode_to_cp866(U'€'), std::nullopt);
  EXPECT_EQ(cp866_utf8[0x80].view(), "А");
  EXPECT_EQ(cp866_utf8[0x01].view(), "☺");
  EXPECT_EQ(cp866_utf8[0x7F].view(), "⌂");
  EXPECT_EQ(cp866_utf8[0xDB].view(), "█");
}

TEST(Cp866, Utf8TakesOneToFourBytesAcrossEachBoundary) {
  struct Case {
    char32_t character;
    std::string_view bytes;
  };
  // The pairs stand on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000. For 0x80 the two bytes carry the bits 00010 and 000000, which makes C2 80.
  const Case cases[] = {
      {U'A', "A"},
      {U'\x7f', "\x7f"},
      {U'\x80', "\xc2\x80"},
      {U'\x7ff', "\xdf\xbf"},
      {U'\x800', "\xe0\xa0\x80"},
      {U'\xffff', "\xef\xbf\xbf"},
      {U'\x10000', "\xf0\x90\x80\x80"},
      {U'😀', "😀"},
  };
  for (const Case& c : cases) {
    // The number is printed on failure because some of these characters have no visible form.
    EXPECT_EQ(utf8_glyph(c.character).view(), c.bytes) << static_cast<unsigned>(c.character);
  }
}

}  // namespace
