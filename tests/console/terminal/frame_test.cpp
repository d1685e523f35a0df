// The frame writer against a real terminal emulator: whatever it sends must
// make the terminal show the screen model, and nothing the program did not
// write may change.
#include "console/terminal/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/shared/shown_cells.h"
#include "tests/e2e/harness/emulator.h"

namespace {

using namespace console;

using e2e::Colour;
using e2e::Emulator;

// What cell (x, y) shows, counted from 0 as the model counts.
std::string text_at(const Emulator& terminal, int x, int y) { return terminal.cell(x + 1, y + 1).text; }

// The letter the terminal showed at a cell before the program started.
char earlier_letter(int x, int y) { return static_cast<char>('a' + (x + y) % 26); }
std::string earlier_text(int x, int y) { return std::string(1, earlier_letter(x, y)); }

// The palette index a PC colour is shown in.
int pc_to_palette(int colour) {
  constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[colour & 7] + (colour & 8);
}

class FrameTest : public ::testing::Test {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;

 protected:
  void SetUp() override {
    model_ = std::make_unique<Screen>();
    model_->screen_columns = columns;
    model_->screen_rows = rows;
    writer_ = std::make_unique<FrameWriter>();
    writer_->reset(columns, rows);
    buffer_.resize(max_frame_bytes);
    // What the terminal showed before: a letter in every cell.
    std::string earlier = "\x1b[H";
    for (int y = 0; y < rows; ++y) {
      earlier += "\x1b[" + std::to_string(y + 1) + ";1H";
      for (int x = 0; x < columns; ++x) earlier += earlier_letter(x, y);
    }
    emulator_.feed(earlier);
  }

  void put(int x, int y, std::uint8_t character, std::uint8_t attribute) {
    model_->cell(x, y) = Cell{character, attribute};
    model_->written[model_->index(x, y)] = true;
  }

  std::string frame() {
    const std::size_t n = writer_->render(*model_, buffer_);
    std::string bytes(buffer_.data(), n);
    emulator_.feed(bytes);
    return bytes;
  }

  // The emulator shows every written cell as the model has it and every
  // other cell as it was, as far as the terminal reaches; the cursor too,
  // where it is on the terminal. Alike as every screen the tests compare is
  // (e2e::looks_same): a blank shows its background only.
  void expect_terminal_shows_model() {
    for (int y = 0; y < std::min(rows, emulator_.rows()); ++y) {
      for (int x = 0; x < std::min(columns, emulator_.columns()); ++x) {
        const std::size_t i = model_->index(x, y);
        if (!model_->written[i]) {
          ASSERT_EQ(text_at(emulator_, x, y), earlier_text(x, y)) << x << "," << y;
          continue;
        }
        // A blank's foreground shows too: a terminal may draw its cursor in
        // the colours of the cell under it (libvterm keeps the pen's
        // foreground in the cells it erases). Its blink moves no stroke.
        const e2e::Cell shown = emulator_.cell(x + 1, y + 1);
        const e2e::Cell expected = e2e::model_look(model_->cells[i]);
        ASSERT_TRUE(e2e::looks_same(expected, shown, e2e::BlankLook::colours))
            << x << "," << y << ": " << expected << " -> " << shown;
      }
    }
    if (model_->cursor_x < emulator_.columns() && model_->cursor_y < emulator_.rows()) {
      EXPECT_EQ(emulator_.cursor(), (e2e::Position{model_->cursor_x + 1, model_->cursor_y + 1}));
    }
  }

  std::unique_ptr<Screen> model_;
  std::unique_ptr<FrameWriter> writer_;
  std::vector<char> buffer_;
  Emulator emulator_{columns, rows};
};

TEST(Sgr, PcColoursInPcOrder) {
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(sgr_foreground(static_cast<std::uint8_t>(colour)), foreground[colour]) << colour;
    if (colour < 8) {
      EXPECT_EQ(sgr_background(static_cast<std::uint8_t>(colour << 4)), foreground[colour] + 10) << colour;
    }
  }
}

// The cells the frame writer need not send again are those a terminal shows
// alike, by the tests' rule for every screen they compare: on every pair of
// PC cells its likeness of shown cells never takes alike two cells that look
// different (a change left unsent), and takes alike any two that look the
// same (bytes sent for nothing): blanks whose blink alone differs among them,
// and not blanks whose foreground differs, which a terminal that draws its
// cursor in the colours of the cell under it shows. NUL, which the writer sends as a space, is the exception it
// makes: never taken alike with another cell, it is resent whenever it
// changes.
TEST(Likeness, TheFrameWritersIsTheTerminalsLook) {
  const ShownCells shown(ShownCells::Likeness::blanks_without_blink);
  // A blank, a letter, a full block, a no-break space (blank to the eye,
  // not to the writer) and NUL.
  const std::uint8_t characters[] = {' ', 'x', 0xdb, 0xff, 0x00};
  std::vector<Cell> cells;
  std::vector<e2e::Cell> looks;
  for (const std::uint8_t character : characters) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      cells.push_back(Cell{character, static_cast<std::uint8_t>(attribute)});
      looks.push_back(e2e::model_look(cells.back()));
    }
  }
  int disagreements = 0;
  for (std::size_t a = 0; a < cells.size(); ++a) {
    for (std::size_t b = 0; b < cells.size(); ++b) {
      const bool writer = shown.alike(cells[a], cells[b]);
      const bool look = e2e::looks_same(looks[a], looks[b], e2e::BlankLook::colours);
      const bool resent_nul = !writer && (cells[a].character == 0 || cells[b].character == 0);
      if (writer == look || resent_nul) continue;
      if (++disagreements <= 5) {
        ADD_FAILURE() << "character " << int{cells[a].character} << " attribute " << int{cells[a].attribute}
                      << " and character " << int{cells[b].character} << " attribute " << int{cells[b].attribute}
                      << ": the writer takes " << (writer ? "them alike" : "them apart") << ", the terminal shows "
                      << looks[a] << " and " << looks[b];
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST_F(FrameTest, EveryAttributeAndGlyphReachesTheTerminal) {
  // All 256 attributes and all 256 characters, spread over the screen.
  for (int i = 0; i < 256; ++i) put(i % 64, 2 + i / 64, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  for (int i = 0; i < 256; ++i) put(i % 64, 10 + i / 64, static_cast<std::uint8_t>(i), 0x1E);
  model_->cursor_x = 5;
  model_->cursor_y = 20;
  frame();
  expect_terminal_shows_model();
}

TEST_F(FrameTest, SendsOnlyWhatChanged) {
  put(26, 23, 'A', 0x0E);
  put(27, 23, 'B', 0x0E);
  model_->cursor_x = 28;
  model_->cursor_y = 23;
  const std::string first = frame();
  EXPECT_EQ(first, "\x1b[24;27H\x1b[0;93;40mAB");
  EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";
  // Same characters, another colour: only the foreground changes.
  model_->cell(26, 23).attribute = 0x0F;
  model_->cell(27, 23).attribute = 0x0F;
  EXPECT_EQ(frame(), "\b\b\x1b[97mAB");
  model_->cursor_x = 0;
  EXPECT_EQ(frame(), "\r");
  // A blank whose foreground alone changes is sent again; one whose blink
  // alone changes is not.
  put(40, 23, ' ', 0x0E);
  frame();
  model_->cell(40, 23).attribute = 0x0F;
  EXPECT_EQ(frame(), "\x1b[41G\x1b[97m \r");
  model_->cell(40, 23).attribute = 0x8F;
  EXPECT_EQ(frame(), "");
  model_->cell(40, 23).attribute = 0x1F;
  EXPECT_EQ(frame(), "\x1b[41G\x1b[44m \r") << "only the background changes";
  expect_terminal_shows_model();
}

TEST_F(FrameTest, RandomFramesKeepTheTerminalEqualToTheModel) {
  std::mt19937 random(1234);
  for (int round = 0; round < 60; ++round) {
    const int changes = static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      // Clusters on a few rows, like the program's own output.
      const int y = static_cast<int>(random() % 5) * 5 + static_cast<int>(random() % 2);
      const int x = static_cast<int>(random() % columns);
      const std::uint8_t attributes[] = {0x07, 0x0E, 0x0F, 0x8F, 0x1E, 0x70};
      const std::uint8_t attribute = attributes[random() % 6];
      if (random() % 4 == 0) {
        // A run of blanks, as a cleared line or a padded text leaves.
        const int end = std::min(columns, x + 1 + static_cast<int>(random() % 30));
        for (int blank = x; blank < end; ++blank) put(blank, y, ' ', attribute);
      } else {
        put(x, y, static_cast<std::uint8_t>(random() % 256), attribute);
      }
    }
    model_->cursor_x = static_cast<std::uint8_t>(random() % columns);
    model_->cursor_y = static_cast<std::uint8_t>(random() % rows);
    frame();
    ASSERT_NO_FATAL_FAILURE(expect_terminal_shows_model()) << "round " << round;
  }
}

// A run of blanks sent as an erase (CSI n X) must blank exactly its own cells
// in its own background, whatever the pen was before and whatever follows.
enum class AfterTheRun { unwritten, letter, other_background };

struct BlankRun {
  const char* name;
  int first;
  int length;
  std::uint8_t attribute;
  AfterTheRun after;
  int visible_columns;
  const char* erase;  // the erase the frame must hold
};

void PrintTo(const BlankRun& run, std::ostream* out) { *out << run.name; }

class BlankRunTest : public FrameTest, public ::testing::WithParamInterface<BlankRun> {};

TEST_P(BlankRunTest, ErasesOnlyItsCellsInItsBackground) {
  const BlankRun& run = GetParam();
  constexpr int y = 3;
  writer_->set_visible_size(run.visible_columns, rows);
  // Sent first on the same row: the pen has another background and another
  // foreground when the run comes.
  put(0, y, 'A', 0x4F);
  for (int x = run.first; x < run.first + run.length; ++x) put(x, y, ' ', run.attribute);
  const int after = run.first + run.length;
  if (run.after == AfterTheRun::letter) put(after, y, 'Z', 0x4F);
  if (run.after == AfterTheRun::other_background) {
    for (int x = after; x < after + 12; ++x) put(x, y, ' ', 0x20);
  }
  model_->cursor_x = 2;
  model_->cursor_y = 10;
  const std::string bytes = frame();
  EXPECT_NE(bytes.find(run.erase), std::string::npos) << "no erase in the frame";
  if (run.visible_columns < columns) {
    for (int x = run.first; x < run.visible_columns; ++x) {
      ASSERT_EQ(text_at(emulator_, x, y), " ") << x;
      ASSERT_EQ(emulator_.cell(x + 1, y + 1).background, Colour::palette(pc_to_palette(run.attribute >> 4))) << x;
    }
    for (int x = run.visible_columns; x < columns; ++x) ASSERT_EQ(text_at(emulator_, x, y), earlier_text(x, y)) << x;
    writer_->set_visible_size(columns, rows);
    frame();
  }
  expect_terminal_shows_model();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BlankRunTest,
    ::testing::Values(
        BlankRun{"before_unwritten_cells", 10, 20, 0x1E, AfterTheRun::unwritten, FrameTest::columns, "\x1b[20X"},
        BlankRun{"before_a_letter", 10, 20, 0x07, AfterTheRun::letter, FrameTest::columns, "\x1b[20X"},
        BlankRun{"before_another_background", 10, 20, 0x17, AfterTheRun::other_background, FrameTest::columns,
                 "\x1b[20X"},
        BlankRun{"to_the_last_column", 50, 30, 0x70, AfterTheRun::unwritten, FrameTest::columns, "\x1b[30X"},
        BlankRun{"past_a_narrowed_terminal", 20, 40, 0x1E, AfterTheRun::unwritten, 40, "\x1b[20X"}),
    [](const ::testing::TestParamInfo<BlankRun>& info) { return std::string(info.param.name); });

// The blank the cursor rests on is written as a space with the whole pen,
// never left to an erase: not every terminal gives an erased cell the pen's
// foreground, and one that draws its cursor in the colours of the cell under
// it shows them. Here the erase shows by what this terminal drops from an
// erased cell, the blink; a space written keeps it. Whether the cursor lands
// on the run in the frame that erases it, or in a later one.
TEST_F(FrameTest, TheBlankUnderTheCursorIsWrittenNotErased) {
  constexpr int y = 23;
  constexpr std::uint8_t blinking_white_on_blue = 0x9F;
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "the cursor comes later" : "the cursor is there at once");
    emulator_.feed(
        "\x1b"
        "c");  // RIS: the terminal as it started
    SetUp();
    put(10, y, 'A', 0x0E);
    for (int x = 24; x < 55; ++x) put(x, y, ' ', blinking_white_on_blue);
    model_->cursor_x = later ? 11 : 24;
    model_->cursor_y = y;
    const std::string erasing = frame();
    ASSERT_NE(erasing.find("X"), std::string::npos) << "the run is erased: " << erasing;
    ASSERT_FALSE(emulator_.cell(31, y + 1).blink) << "this terminal keeps an erased cell's blink";
    if (later) {
      model_->cursor_x = 24;
      frame();
    }
    ASSERT_NO_FATAL_FAILURE(expect_terminal_shows_model());
    EXPECT_TRUE(emulator_.cell(25, y + 1).blink) << "the cell under the cursor was erased, not written";
    EXPECT_EQ(frame(), "") << "nothing left to send";
  }
}

TEST_F(FrameTest, ForgettingRepaintsEveryWrittenCell) {
  for (int x = 0; x < 30; ++x) put(x, 4, static_cast<std::uint8_t>('0' + x % 10), 0x0F);
  frame();
  // The terminal lost its contents (say, a resize that cleared it).
  emulator_.feed("\x1b[0m\x1b[2J");
  writer_->forget();
  frame();
  for (int x = 0; x < 30; ++x) EXPECT_EQ(text_at(emulator_, x, 4), std::string(1, static_cast<char>('0' + x % 10)));
  EXPECT_EQ(text_at(emulator_, 40, 4), " ") << "a cell never written is not painted";
}

TEST_F(FrameTest, NothingIsSentOutsideAShrunkenTerminal) {
  writer_->set_visible_size(40, 10);
  put(50, 2, 'X', 0x0F);
  put(5, 20, 'Y', 0x0F);
  put(5, 5, 'Z', 0x0F);
  model_->cursor_x = 60;
  model_->cursor_y = 22;
  const std::string bytes = frame();
  EXPECT_EQ(text_at(emulator_, 50, 2), earlier_text(50, 2));
  EXPECT_EQ(text_at(emulator_, 5, 20), earlier_text(5, 20));
  EXPECT_EQ(text_at(emulator_, 5, 5), "Z");
  // Back to full size: the cells left out are sent now.
  writer_->set_visible_size(80, 25);
  frame();
  expect_terminal_shows_model();
}

TEST_F(FrameTest, TheLastColumnOfANarrowedTerminalKeepsTheCursor) {
  // The terminal was narrowed to 32 columns while the program ran.
  emulator_.resize(32, rows);
  writer_->set_visible_size(32, rows);
  // A label across the new right edge: its sixth cell lands in the last
  // column the terminal has, where the terminal's cursor stays. Sent as a
  // letter, or as one of a few blanks.
  for (const std::string_view label : {"ABCDEFG", "ABC    "}) {
    SCOPED_TRACE(label);
    writer_->forget();
    for (int x = 26; x < 33; ++x) put(x, 23, static_cast<std::uint8_t>(label[static_cast<std::size_t>(x - 26)]), 0x0E);
    model_->cursor_x = 33;
    model_->cursor_y = 23;
    frame();
    ASSERT_NO_FATAL_FAILURE(expect_terminal_shows_model());
    // The same label in another colour: the moves back along the row start
    // from where the terminal's cursor really is.
    for (int x = 26; x < 33; ++x) model_->cell(x, 23).attribute = 0x0F;
    model_->cursor_x = 27;
    frame();
    ASSERT_NO_FATAL_FAILURE(expect_terminal_shows_model());
  }
}

TEST_F(FrameTest, RingsTheBells) {
  model_->bells = 2;
  EXPECT_EQ(frame(), "\x1b[H\a\a");
}

// --------------------------------------------------------------------------
// Scrolling windows: the console model itself, drawn through the frame writer
// on a terminal that showed a letter in every cell before the program began.

class TerminalRig final : public ConsoleHost {
 public:
  TerminalRig(ScreenSize model, ScreenSize terminal)
      : emulator(terminal.columns, terminal.rows),
        writer_(std::make_unique<FrameWriter>()),
        buffer_(max_frame_bytes),
        model_size_(model) {
    std::string earlier;
    for (int y = 0; y < terminal.rows; ++y) {
      earlier += "\x1b[" + std::to_string(y + 1) + ";1H";
      for (int x = 0; x < terminal.columns; ++x) earlier += earlier_letter(x, y);
    }
    // The terminal as the program runs it: autowrap off.
    emulator.feed(earlier + "\x1b[?7l");
    writer_->reset(model.columns, model.rows);
    if (terminal.columns != model.columns || terminal.rows != model.rows) {
      writer_->set_visible_size(terminal.columns, terminal.rows);
    }
  }

  ScreenSize start() override { return model_size_; }
  std::uint16_t present(const Screen& screen) override {
    last_frame.assign(buffer_.data(), writer_->render(screen, buffer_));
    emulator.feed(last_frame);
    return 0;
  }
  bool wait_key(KeyStroke& key) override {
    key = {13, 0};
    return true;
  }
  void poll_keys() override {}
  void discard_keys() override {}
  [[noreturn]] void end_process(int /*status*/, std::string_view /*report*/) override {
    throw std::logic_error("the program ended");
  }

  Emulator emulator;
  std::string last_frame;

 private:
  std::unique_ptr<FrameWriter> writer_;
  std::vector<char> buffer_;
  ScreenSize model_size_;
};

struct ScrollStep {
  std::uint8_t x1, y1, x2, y2;  // the window, as set_window takes it
  int line_feeds;
  // Whether the terminal can scroll this window itself.
  bool followed;
};

// What each cell of the terminal must show, worked out from the steps alone.
class Oracle {
 public:
  Oracle(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) at(x, y) = {earlier_letter(x, y), false, false};
  }

  // The program's text, from screen cell (x, y) on.
  void write(int x, int y, std::string_view text) {
    for (const char ch : text) at(x++, y) = {ch, true, false};
  }
  void scroll(const ScrollStep& step) {
    for (int n = 0; n < step.line_feeds; ++n) {
      for (int y = step.y1 - 1; y < step.y2; ++y)
        for (int x = step.x1 - 1; x < step.x2; ++x) at(x, y) = y + 1 < step.y2 ? at(x, y + 1) : Cell{' ', true};
    }
    if (!step.followed) blank_earlier_text(step.x1, step.y1, step.x2, step.y2);
  }
  // Screen positions from 1, as set_window takes them.
  void blank_earlier_text(int x1, int y1, int x2, int y2) {
    for (int y = y1 - 1; y < y2; ++y)
      for (int x = x1 - 1; x < x2; ++x)
        if (!at(x, y).ours) at(x, y) = {' ', false, true};
  }

  // Empty when the terminal shows every cell as it must; otherwise the first
  // one that it does not.
  std::string difference(const Emulator& terminal) const {
    for (int y = 0; y < std::min(rows_, terminal.rows()); ++y) {
      for (int x = 0; x < std::min(columns_, terminal.columns()); ++x) {
        const Cell e = cells_[static_cast<std::size_t>(y) * columns_ + x];
        const e2e::Cell shown = terminal.cell(x + 1, y + 1);
        e2e::Cell default_blank;  // in the terminal's default colours
        default_blank.text = " ";
        const bool blank_shown = e2e::looks_same(default_blank, shown, e2e::BlankLook::colours);
        if (shown.text == std::string(1, e.character) && (!e.blank || blank_shown)) continue;
        const char* what = e.ours ? "the program's text" : e.blank ? "a blank" : "the earlier text";
        std::ostringstream out;
        out << "cell " << x << "," << y << " should show " << what << " (\"" << e.character << "\"), shows " << shown
            << (e.blank && !blank_shown ? ", not in the default colours" : "");
        return out.str();
      }
    }
    return "";
  }

 private:
  struct Cell {
    char character = ' ';
    // Written by the program; otherwise the terminal's earlier text.
    bool ours = false;
    // Earlier text that a scroll moved where the terminal could not follow:
    // a blank in the terminal's default colours.
    bool blank = false;
  };
  Cell& at(int x, int y) { return cells_[static_cast<std::size_t>(y) * columns_ + x]; }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

struct ScrollCase {
  const char* name;
  ScreenSize model;
  ScreenSize terminal;
  std::vector<ScrollStep> steps;
  // Rows (from 1) whose earlier text is blanked whatever the steps: where
  // more windows scrolled in one frame than the screen notes one by one.
  int blanked_from = 0;
  int blanked_to = -1;
};

void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.name; }

class ScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, TheTerminalShowsTheScrolledWindow) {
  const ScrollCase& c = GetParam();
  TerminalRig rig(c.model, c.terminal);
  start_console(rig);
  Oracle oracle(c.model.columns, c.model.rows);

  // The first frame: a line at the top of each window and one above its
  // bottom row.
  for (const ScrollStep& step : c.steps) {
    set_window(step.x1, step.y1, step.x2, step.y2);
    write_text("Top");
    check_output();
    oracle.write(step.x1 - 1, step.y1 - 1, "Top");
    if (step.y2 - step.y1 >= 2) {
      go_to(2, static_cast<std::uint8_t>(step.y2 - step.y1));
      write_text("ABCDEFGH");
      check_output();
      oracle.write(step.x1, step.y2 - 2, "ABCDEFGH");
    }
  }
  read_key();

  // The second frame: every window scrolls in turn, and a word lands on the
  // last one's bottom row.
  for (const ScrollStep& step : c.steps) {
    set_window(step.x1, step.y1, step.x2, step.y2);
    go_to(1, static_cast<std::uint8_t>(step.y2 - step.y1 + 1));
    for (int i = 0; i < step.line_feeds; ++i) write_char('\n');
    check_output();
    oracle.scroll(step);
  }
  if (c.blanked_from > 0) oracle.blank_earlier_text(1, c.blanked_from, c.model.columns, c.blanked_to);
  write_text("end");
  check_output();
  const ScrollStep& last = c.steps.back();
  oracle.write(last.x1 - 1, last.y2 - 1, "end");
  read_key();

  EXPECT_EQ(oracle.difference(rig.emulator), "");
  EXPECT_EQ(rig.emulator.cursor(), (e2e::Position{last.x1 + 3, last.y2}));
  // Where the terminal scrolled the rows itself, text that stayed in the
  // window is not sent again.
  if (c.steps.size() == 1 && last.followed && last.line_feeds <= last.y2 - last.y1 - 2) {
    EXPECT_EQ(rig.last_frame.find("ABCDEFGH"), std::string::npos) << "sent again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScrollTest,
    testing::Values(
        ScrollCase{"WholeScreenOf80x6", {80, 6}, {80, 6}, {{1, 1, 80, 6, 3, true}}},
        ScrollCase{"FullWidthRows5To12", {80, 25}, {80, 25}, {{1, 5, 80, 12, 2, true}}},
        ScrollCase{"FullWidthOnATerminalNarrowedTo40", {80, 25}, {40, 25}, {{1, 5, 80, 12, 2, true}}},
        ScrollCase{"NarrowerThanTheTerminal", {80, 25}, {80, 25}, {{11, 5, 20, 12, 2, false}}},
        ScrollCase{"MoreRowsThanTheWindowHas", {80, 25}, {80, 25}, {{1, 5, 80, 7, 5, true}}},
        ScrollCase{
            "TwoOverlappingWindowsInTurn", {80, 25}, {80, 25}, {{1, 3, 80, 10, 1, true}, {1, 6, 80, 14, 2, true}}},
        ScrollCase{
            "AFullWidthWindowThenANarrowOne", {80, 25}, {80, 25}, {{1, 3, 80, 10, 1, true}, {11, 5, 20, 12, 1, false}}},
        ScrollCase{"FiveWindowsInTurn",
                   {80, 25},
                   {80, 25},
                   {{1, 2, 80, 4, 1, true},
                    {1, 6, 80, 8, 1, true},
                    {1, 10, 80, 12, 1, true},
                    {1, 14, 80, 16, 1, true},
                    {1, 18, 80, 20, 1, true}},
                   14,
                   20}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

}  // namespace
