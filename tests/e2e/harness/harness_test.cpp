// The harness itself, checked against small shell programs: each check the
// lab6 tests rely on must be able to fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "lab6_screen.h"
#include "pc_display.h"
#include "pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The script's own printf turns \\033 into ESC. A script that writes to /dev/tty reaches the
// terminal, while plain output goes to the session's standard output.
SessionOptions shell(const std::string& script) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script};
  return options;
}

// --------------------------------------------------------------- the emulator

TEST(Emulator, ReportsPaletteColoursApartFromTheDefaultOnes) {
  Emulator screen(80, 25);
  // Codes 90 to 97 select the bright half of the palette, so 93 gives 8 + 3 = 11, while 37 gives
  // 7. Code 0 drops both colours, and 39;49 drops them one at a time.
  screen.feed("\x1b[93;40mA\x1b[0mB\x1b[37;40mC\x1b[97mD\x1b[38;2;1;2;3mE\x1b[39;49mF");
  EXPECT_EQ(screen.cell(1, 1).foreground, Colour::palette(11));
  EXPECT_EQ(screen.cell(1, 1).background, Colour::palette(0));
  EXPECT_EQ(screen.cell(2, 1).foreground, Colour::terminal_default());
  EXPECT_EQ(screen.cell(2, 1).background, Colour::terminal_default());
  // Palette black and the terminal's default background may look alike on a screen, but they must
  // compare as different, or a program that forgets to set its background would go unnoticed.
  EXPECT_NE(screen.cell(2, 1).background, Colour::palette(0));
  EXPECT_EQ(screen.cell(3, 1).foreground, Colour::palette(7));
  EXPECT_EQ(screen.cell(4, 1).foreground, Colour::palette(15));
  // 97 changes only the foreground, so D keeps the background that 40 set before C.
  EXPECT_EQ(screen.cell(4, 1).background, Colour::palette(0));
  Cell rgb = screen.cell(5, 1);
  EXPECT_EQ(rgb.foreground.kind, Colour::Kind::rgb);
  EXPECT_EQ(rgb.foreground.blue, 3);
  EXPECT_EQ(screen.cell(6, 1).foreground, Colour::terminal_default());
  EXPECT_EQ(screen.cell(6, 1).background, Colour::terminal_default());
}

TEST(Emulator, ReportsBlinkBoldAndTheCurrentPen) {
  Emulator screen(80, 25);
  // Code 25 ends the blinking before 1 turns bold on, so X and Y each carry one attribute. No
  // character follows the last sequence, so its colours can be seen only in the pen: 96 gives 8 +
  // 6 = 14.
  screen.feed("\x1b[5mX\x1b[25;1mY\x1b[0;7mZ\x1b[0;96;41m");
  EXPECT_TRUE(screen.cell(1, 1).blink);
  EXPECT_FALSE(screen.cell(1, 1).bold);
  EXPECT_FALSE(screen.cell(2, 1).blink);
  EXPECT_TRUE(screen.cell(2, 1).bold);
  EXPECT_TRUE(screen.cell(3, 1).reverse);
  Cell pen = screen.pen();
  EXPECT_EQ(pen.foreground, Colour::palette(14));
  EXPECT_EQ(pen.background, Colour::palette(1));
  screen.feed("\x1b[0m");
  // The pen holds no character, so the cell it is compared with has its text emptied too.
  Cell plain;
  plain.text = "";
  EXPECT_EQ(screen.pen(), plain);
}

TEST(Emulator, ReadsUtf8CellsRowsAndTheCursor) {
  Emulator screen(80, 25);
  // The escape sequence names the row first and the column second, while cell() and Position take
  // the column first: 3;5 is column 5 of row 3. Each Cyrillic letter takes two bytes but one
  // column, so the cursor ends at 5 + 3 = 8.
  screen.feed("\x1b[3;5HЛаб\x1b[?25l");
  EXPECT_EQ(screen.cell(5, 3).text, "Л");
  EXPECT_EQ(screen.text(5, 3, 3), "Лаб");
  EXPECT_EQ(screen.cell(4, 3).text, " ");
  std::string row = screen.row_text(3);
  // 4 blanks, 3 letters and 73 blanks make the 80 columns; blanks at the end of the row are kept.
  EXPECT_EQ(row, std::string(4, ' ') + "Лаб" + std::string(73, ' '));
  EXPECT_EQ(screen.cursor(), (Position{8, 3}));
  EXPECT_FALSE(screen.cursor_visible());
  screen.feed("\x1b[?25h");
  EXPECT_TRUE(screen.cursor_visible());
  // Columns and rows count from 1, so column 81 of 80 and row 0 both lie outside and must throw,
  // not return some neighbouring cell.
  EXPECT_THROW(screen.cell(81, 1), std::out_of_range);
  EXPECT_THROW(screen.cell(1, 0), std::out_of_range);
}

// Autowrap is private mode 7, and it is on in a fresh emulator. Each case has its own emulator, so
// no probe can affect the next.
TEST(Emulator, ProbesAutowrap) {
  Emulator fresh(80, 25);
  EXPECT_TRUE(fresh.probe_autowrap());
  Emulator off(80, 25);
  off.feed("\x1b[?7l");
  EXPECT_FALSE(off.probe_autowrap());
  Emulator back_on(80, 25);
  back_on.feed("\x1b[?7l\x1b[?7h");
  EXPECT_TRUE(back_on.probe_autowrap());
}

TEST(Emulator, TracksTheAlternateScreenAndTheBell) {
  Emulator screen(80, 25);
  screen.feed("main");
  // Mode 1049 switches to a cleared alternate screen and back, so "main" must vanish and then
  // return unharmed.
  screen.feed("\x1b[?1049h\x07");
  EXPECT_TRUE(screen.alternate_screen());
  EXPECT_EQ(screen.bell_count(), 1);
  EXPECT_EQ(screen.text(1, 1, 4), "    ");
  screen.feed("\x1b[?1049l");
  EXPECT_FALSE(screen.alternate_screen());
  EXPECT_EQ(screen.text(1, 1, 4), "main");
}

// An empty expected value means that the stream never sets the mode, which is a different answer
// from switching it off.
struct ModeCase {
  const char* stream;
  int mode;
  std::optional<bool> expected;
};

// One rule for every screen compared: a blank shows its background, an
// underline and its width, its foreground where the emulator keeps it, and
// nothing else unless it is in reverse video.
TEST(LooksSame, ABlankShowsItsBackgroundAndUnderlineAndWhereKeptItsForeground) {
  auto cell = [](std::string text, int foreground, int background) {
    Cell c;
    c.text = std::move(text);
    c.foreground = Colour::palette(foreground);
    c.background = Colour::palette(background);
    return c;
  };
  struct Case {
    const char* what;
    Cell other;
    bool alike_as_blank;           // when both are blanks, to an emulator that keeps their background
    bool alike_as_coloured_blank;  // to one that keeps their foreground too
    bool alike_as_letter;          // the same change to a letter
  };
  // Each case starts from the same blank, foreground 7 on background 1, and changes one thing, so
  // a wrong answer points at a single attribute.
  auto changed = [&](auto change) {
    Cell c = cell(" ", 7, 1);
    change(c);
    return c;
  };
  const Case cases[] = {
      {"the same", changed([](Cell&) {}), true, true, true},
      {"another foreground", changed([](Cell& c) { c.foreground = Colour::palette(3); }), true, false, false},
      {"the default foreground", changed([](Cell& c) { c.foreground = Colour::terminal_default(); }), true, false,
       false},
      {"blinking", changed([](Cell& c) { c.blink = true; }), true, true, false},
      {"bold", changed([](Cell& c) { c.bold = true; }), true, true, false},
      {"italic", changed([](Cell& c) { c.italic = true; }), true, true, false},
      {"another background", changed([](Cell& c) { c.background = Colour::palette(2); }), false, false, false},
      {"underlined", changed([](Cell& c) { c.underline = true; }), false, false, false},
      {"twice as wide", changed([](Cell& c) { c.width = 2; }), false, false, false},
  };
  for (const Case& c : cases) {
    for (const BlankLook blanks : {BlankLook::background, BlankLook::colours}) {
      const bool alike = blanks == BlankLook::background ? c.alike_as_blank : c.alike_as_coloured_blank;
      const char* by = blanks == BlankLook::background ? " (by background)" : " (by colours)";
      EXPECT_EQ(looks_same(cell(" ", 7, 1), c.other, blanks), alike) << "a blank, " << c.what << by;
      // The comparison must not depend on which screen is passed first, so every pair of blanks is
      // tried both ways.
      EXPECT_EQ(looks_same(c.other, cell(" ", 7, 1), blanks), alike) << "a blank, " << c.what << ", turned round" << by;
      // The same attributes on a visible character: here every change counts, blinking and bold
      // included.
      Cell letter = c.other;
      letter.text = "x";
      EXPECT_EQ(looks_same(cell("x", 7, 1), letter, blanks), c.alike_as_letter) << "a letter, " << c.what << by;
      // In reverse video the foreground is the blank's background.
      Cell reversed = c.other;
      reversed.reverse = true;
      Cell reversed_blank = cell(" ", 7, 1);
      reversed_blank.reverse = true;
      // The expectations for a letter serve here as well, under both ways of comparing blanks: in
      // reverse video even blinking, bold or italic makes two blanks differ.
      EXPECT_EQ(looks_same(reversed_blank, reversed, blanks), c.alike_as_letter)
          << "a blank in reverse video, " << c.what << by;
    }
  }
  EXPECT_FALSE(looks_same(cell(" ", 7, 1), cell("x", 7, 1), BlankLook::background)) << "a blank and a letter";
}

// ---------------------------------------------------------- the PC display

// The code point of one UTF-8 character.
char32_t code_point(std::string_view glyph) {
  // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended where char
  // is signed.
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(glyph[i])); };
  if (glyph.size() == 1) return byte(0);
  if (glyph.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  // Takes characters of one to three bytes. The first byte gives the high bits and each later one
  // six more: E2 94 80 gives 0x2000 | 0x14 << 6 | 0 = 0x2500. In two bytes, D0 90 gives 0x10 << 6
  // | 0x10 = 0x410.
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

// The code page table as typed, held to what Unicode and the code page
// agree on: ASCII as itself, the Cyrillic letters in their Unicode order,
// the shades and box drawing within their two Unicode blocks, and every byte
// a glyph of its own but byte 0, which shows as the blank of 0x20.
TEST(PcDisplay, TheCodePageTableKeepsUnicodesOrderAndShowsEachByteApart) {
  // Stops before 0x7F, the DEL control code, which has no printable ASCII form to compare with.
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp866_glyphs[b], std::string(1, static_cast<char>(b))) << b;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(code_point(cp866_glyphs[0x80 + i]), U'А' + i) << "capital " << i;
  // The small letters come in two runs of 16, from 0xA0 and from 0xE0, with the shades and box
  // drawing of 0xB0 to 0xDF between them. In Unicode they are one run of 32.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(code_point(cp866_glyphs[0xA0 + i]), U'а' + i) << "small " << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(code_point(cp866_glyphs[0xE0 + i]), U'р' + i) << "small " << 16 + i;
  for (int b = 0xB0; b < 0xE0; ++b) {
    // U+2500 to U+259F spans the Box Drawing and Block Elements blocks, which lie side by side.
    EXPECT_GE(code_point(cp866_glyphs[b]), U'\u2500') << b;
    EXPECT_LE(code_point(cp866_glyphs[b]), U'\u259F') << b;
  }
  EXPECT_EQ(cp866_glyphs[0x00], " ");
  // Starts at 1 because byte 0 shares its blank with 0x20. Any other repeated glyph would make two
  // different bytes look the same on the screen.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) EXPECT_NE(cp866_glyphs[a], cp866_glyphs[b]) << a << " and " << b;
  }
}

// The colour table is written by the colours' names; the two palettes' bit
// layouts say the same: the PC's bit 0 is blue and bit 2 red, the
// terminal's bit 0 red and bit 2 blue, and bit 1 green and bit 3 bright in
// both.
TEST(PcDisplay, EachPcColourIsTheTerminalColourOfTheSameBits) {
  for (int colour = 0; colour < 16; ++colour) {
    // These are masked values, not 0 or 1: green is 0 or 2 and bright 0 or 8, already in place for
    // the terminal's index. Only red and blue change places, so PC colour 1 becomes 4, 6 becomes 3
    // and 9 becomes 12.
    const int blue = colour & 1, green = colour & 2, red = colour & 4, bright = colour & 8;
    EXPECT_EQ(terminal_index_of_pc_colour[colour], (red ? 1 : 0) | green | (blue ? 4 : 0) | bright) << colour;
  }
}

// One cell to a character, however many bytes it takes.
TEST(InCells, CutsOrPadsAUtf8TextToItsCells) {
  struct Case {
    std::string_view text;
    int cells;
    std::string expected;
  };
  // Counting bytes would give other results: four cells of the Cyrillic word are eight bytes, and
  // the three-byte block with its x fills two cells and needs only one blank to make three.
  const Case cases[] = {
      {"abc", 5, "abc  "}, {"Лабораторная", 4, "Лабо"}, {"ВЫХОД", 5, "ВЫХОД"}, {"", 2, "  "}, {"█x", 3, "█x "},
  };
  for (const Case& c : cases) EXPECT_EQ(in_cells(c.text, c.cells), c.expected) << c.text << " in " << c.cells;
}

TEST(LastPrivateMode, FindsTheLastSettingOfAMode) {
  // One sequence may set several modes, so 25;7 counts for 7 as well as 25. Numbers must match
  // whole: 17, 77 and 70 contain a 7 but say nothing about mode 7.
  const ModeCase cases[] = {
      {"", 7, std::nullopt},
      {"\x1b[?7l", 7, false},
      {"\x1b[?7h", 7, true},
      {"\x1b[?7lxx\x1b[?7h", 7, true},
      {"\x1b[?7h\x1b[?25;7l", 7, false},
      {"\x1b[?25;7h", 25, true},
      {"\x1b[?17l\x1b[?77h\x1b[?70l", 7, std::nullopt},
      {"\x1b[7l\x1b[?7$p", 7, std::nullopt},  // ANSI mode 7 and a query are no setting
      {"\x1b[?1049h", 1049, true},
      {"\x1b[?7", 7, std::nullopt},  // cut short
  };
  for (const ModeCase& c : cases) {
    // PrintToString escapes the control bytes, so a failure message cannot change the modes of the
    // terminal it is shown on.
    EXPECT_EQ(last_private_mode(c.stream, c.mode), c.expected)
        << "mode " << c.mode << " in \"" << testing::PrintToString(std::string(c.stream)) << "\"";
  }
}

TEST(TermiosDifference, NamesTheFieldsThatDiffer) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ISIG | ICANON | ECHO;
  cooked.c_cc[VINTR] = 3;
  EXPECT_EQ(termios_difference(cooked, cooked), "");
  termios raw = cooked;
  cfmakeraw(&raw);
  // Set after cfmakeraw so that one control character differs as well as the flags: 3 is Ctrl-C
  // and 28 is Ctrl-\\.
  raw.c_cc[VINTR] = 28;
  std::string difference = termios_difference(cooked, raw);
  // cfmakeraw changes more than is checked here, such as OPOST, so the report is searched for
  // parts and not compared whole.
  EXPECT_NE(difference.find("-ECHO"), std::string::npos) << difference;
  EXPECT_NE(difference.find("-ICANON"), std::string::npos) << difference;
  EXPECT_NE(difference.find("-ICRNL"), std::string::npos) << difference;
  EXPECT_NE(difference.find("c_cc[VINTR]: 3 -> 28"), std::string::npos) << difference;
}

// ----------------------------------------------------------------- a session

TEST(PtySession, GivesTheChildAControllingTerminalWithoutOneOnStandardInput) {
  SessionOptions options = shell("printf 'hi\\033[31mR' > /dev/tty; exit 3");
  // With /dev/null as standard input, the child can open /dev/tty only through a controlling
  // terminal that the session gave it.
  options.standard_input = Stream::null_device();
  PtySession session(options);
  EXPECT_GT(session.child_pid(), 0);
  EXPECT_TRUE(session.wait_exit(5s).exited_with(3));
  EXPECT_EQ(session.text(1, 1, 3), "hiR");
  EXPECT_EQ(session.cell(3, 1).foreground, Colour::palette(1));
  EXPECT_EQ(session.output(), "hi\x1b[31mR");
}

TEST(PtySession, RunsTheChildAsSessionLeaderInTheForeground) {
  // The shell's /proc stat: after the command name come state, parent,
  // process group, session, terminal and the terminal's foreground group.
  PtySession session(shell("cat /proc/$$/stat"));
  ASSERT_TRUE(session.wait_exit(5s).exited_with(0)) << session.standard_error();
  const std::string& stat = session.standard_output();
  ASSERT_NE(stat.rfind(')'), std::string::npos) << stat;
  // The command name stands in parentheses and may itself hold spaces or parentheses, so the
  // fields are counted from the last closing one.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  long sid = 0;
  long terminal = 0;
  long foreground = 0;
  fields >> state >> parent >> group >> sid >> terminal >> foreground;
  // A process whose session and group numbers equal its own pid leads both. The terminal's
  // foreground group must be the same one, or reading from the terminal would stop the shell with
  // SIGTTIN.
  EXPECT_EQ(sid, session.child_pid());
  EXPECT_EQ(group, session.child_pid());
  EXPECT_EQ(foreground, session.child_pid());
  EXPECT_NE(terminal, 0);
}

TEST(PtySession, CapturesStandardOutputAndErrorApartFromTheTerminal) {
  PtySession session(shell("printf out; printf err >&2; printf tty > /dev/tty"));
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_EQ(session.standard_output(), "out");
  EXPECT_EQ(session.standard_error(), "err");
  EXPECT_EQ(session.output(), "tty");
}

TEST(PtySession, SendsStandardOutputToAFile) {
  const TemporaryDirectory directory;
  const std::string path = directory.file("output");
  SessionOptions options = shell("printf 'to the file'");
  options.standard_output = Stream::file(path);
  PtySession session(options);
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_EQ(read_whole_file(path), "to the file");
}

TEST(PtySession, ReportsTheSignalThatEndedTheChild) {
  PtySession session(shell("kill -TERM $$"));
  ExitStatus status = session.wait_exit(5s);
  EXPECT_EQ(status.kind, ExitStatus::Kind::signalled) << status;
  EXPECT_EQ(status.signal, SIGTERM);
}

TEST(PtySession, KillsAHungChildOnTimeOut) {
  PtySession session(shell("sleep 30"));
  const auto start = Clock::now();
  ExitStatus status = session.wait_exit(200ms);
  EXPECT_EQ(status.kind, ExitStatus::Kind::timed_out) << status;
  // Far below the 30 seconds the child would sleep, yet with room for a slow machine: the wait
  // must end the child and not sit it out.
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST(PtySession, ThrowsWhenTheProgramCannotBeStarted) {
  SessionOptions options;
  options.program = "/nonexistent/program";
  EXPECT_THROW(PtySession session(options), std::runtime_error);
}

// The descriptors open in this process, by number.
std::vector<int> open_descriptors() {
  std::vector<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    open.push_back(std::stoi(entry.path().filename().string()));
  }
  // Directory entries come in no promised order, and the lists are compared element by element.
  std::sort(open.begin(), open.end());
  return open;
}

// Whatever a session opened closes with it, whether it started the program
// or failed at some step of the way.
TEST(PtySession, LeavesNoDescriptorOpenWhetherItStartsOrNot) {
  struct Start {
    const char* what;
    SessionOptions options;
    bool starts;
  };
  // Takes the options by value, so each case changes its own copy and the shared set of pipes
  // stays as it was.
  auto with = [](SessionOptions options, auto change) {
    change(options);
    return options;
  };
  const SessionOptions pipes =
      with(shell("cat; printf err >&2"), [](SessionOptions& o) { o.standard_input = Stream::pipe(); });
  const Start starts[] = {
      {"every stream a pipe", pipes, true},
      {"as a job", with(pipes, [](SessionOptions& o) { o.as_job = true; }), true},
      {"streams closed and to /dev/null",
       with(shell("true"),
            [](SessionOptions& o) {
              o.standard_output = Stream::null_device();
              o.standard_error = Stream::closed();
            }),
       true},
      {"no such program", with(pipes, [](SessionOptions& o) { o.program = "/nonexistent/program"; }), false},
      {"no such program, as a job",
       with(pipes,
            [](SessionOptions& o) {
              o.program = "/nonexistent/program";
              o.as_job = true;
            }),
       false},
      {"standard error into a missing folder",
       with(pipes, [](SessionOptions& o) { o.standard_error = Stream::file("/nonexistent/folder/error"); }), false},
      {"standard input from a missing file",
       with(shell("true"), [](SessionOptions& o) { o.standard_input = Stream::file("/nonexistent/input"); }), false},
  };
  // Taken once before all the cases, so a descriptor left open by one case also fails those after
  // it.
  const std::vector<int> before = open_descriptors();
  for (const Start& start : starts) {
    if (start.starts) {
      // The session lives in this block only, so its destructor has run before the descriptors are
      // counted.
      PtySession session(start.options);
      // cat reads until its input ends; with the pipe left open it would still be waiting when the
      // time runs out.
      if (start.options.standard_input.kind == Stream::Kind::pipe) session.close_standard_input();
      EXPECT_TRUE(session.wait_exit(5s).exited_with(0)) << start.what;
    } else {
      // When a constructor throws, the destructor of that object does not run, so this checks that
      // a failed start cleans up after itself.
      EXPECT_THROW(PtySession session(start.options), std::runtime_error) << start.what;
    }
    EXPECT_EQ(open_descriptors(), before) << start.what;
  }
}

TEST(PtySession, TypesKeysAndMeasuresTheAnswer) {
  // A fresh pty echoes and turns CR into NL: cat sees "abc\n".
  PtySession session(shell("cat"));
  // cat has read nothing yet, because the terminal holds a line back until it ends. The answer is
  // the terminal's own echo.
  EXPECT_EQ(session.send_and_settle("abc", 100ms), "abc");
  EXPECT_EQ(session.send_and_settle("", 20ms), "");
  // Ctrl-D means end of input only at the start of a line. Without the CR before it, it would just
  // hand "abc" to cat, which would go on reading.
  session.send("\r\x04");
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_EQ(session.standard_output(), "abc\n");
}

TEST(PtySession, WritesAndClosesAPipeOnStandardInput) {
  SessionOptions options = shell("tr a-z A-Z");
  options.standard_input = Stream::pipe();
  PtySession session(options);
  session.write_standard_input("piped");
  // tr ends only when its input does, so the pipe has to be closed before the wait.
  session.close_standard_input();
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_EQ(session.standard_output(), "PIPED");
}

struct TermiosCase {
  const char* script;
  bool changes;
};

TEST(PtySession, SeesWhetherTheChildLeftTheTerminalModesChanged) {
  // The third script changes the modes and puts back what stty -g saved, so only the state at the
  // end counts, not what happened on the way. The last one changes a control character and no
  // flag.
  const TermiosCase cases[] = {
      {"true", false},
      {"stty raw -echo", true},
      {"saved=$(stty -g); stty raw -echo; stty \"$saved\"", false},
      {"stty intr '^\\'", true},
  };
  for (const TermiosCase& c : cases) {
    PtySession session(shell(c.script));
    ASSERT_TRUE(session.wait_exit(5s).exited_with(0)) << c.script << session.standard_error();
    ASSERT_TRUE(session.termios_at_exit().has_value());
    std::string difference = termios_difference(session.termios_at_start(), *session.termios_at_exit());
    EXPECT_EQ(difference.empty(), !c.changes) << c.script << ":\n" << difference;
    // Nothing touches the terminal after the child has gone, so the modes noted at its exit must
    // still be the current ones.
    EXPECT_EQ(termios_difference(*session.termios_at_exit(), session.current_termios()), "");
  }
}

TEST(PtySession, TracksAutowrapInTheStreamAndInTheEmulator) {
  PtySession off(shell("printf '\\033[?7l' > /dev/tty"));
  ASSERT_TRUE(off.wait_exit(5s).exited_with(0));
  // Compared with false and not merely tested: an empty result, for a stream that never mentions
  // mode 7, would fail here.
  EXPECT_EQ(off.last_private_mode(7), false);
  EXPECT_FALSE(off.emulator_autowraps());

  PtySession restored(shell("printf '\\033[?7lx\\033[?7h' > /dev/tty"));
  ASSERT_TRUE(restored.wait_exit(5s).exited_with(0));
  EXPECT_EQ(restored.last_private_mode(7), true);
  EXPECT_TRUE(restored.emulator_autowraps());
  // The probe ran on a replay: the session's own screen is untouched.
  EXPECT_EQ(restored.row_text(2), std::string(80, ' '));
}

TEST(PtySession, ShowsThePrefillUnderWhatTheChildWrites) {
  SessionOptions options = shell("printf '\\033[2;3HX' > /dev/tty");
  // The prefill leaves the cursor on row 10, but the child moves to row 2, column 3 by itself, so
  // its X replaces the r of "world".
  options.prefill = "hello\r\nworld\x1b[10;1H";
  PtySession session(options);
  ASSERT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_EQ(session.text(1, 1, 5), "hello");
  EXPECT_EQ(session.text(1, 2, 5), "woXld");
  // A replay starts from the prefill too; without it, row 2 would hold nothing but the X.
  EXPECT_EQ(session.replay()->text(1, 2, 5), "woXld");
}

TEST(PtySession, ReplaysADrawingOverTheScreenWhereItCame) {
  PtySession session(
      shell("stty raw -echo; printf one > /dev/tty; dd bs=1 count=1 2>/dev/null >/dev/null; printf two > /dev/tty"));
  // The child now blocks in dd until one byte arrives, so the drawing falls between its two
  // outputs.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 3) == "one"; }));
  session.draw_over("\x1b[H\x1b[2J");
  session.send("x");
  ASSERT_TRUE(session.wait_exit(5s).exited_with(0));
  // The drawing clears the screen and homes the cursor, so "two" starts at column 1. Replayed
  // before the output, the drawing would leave "onetwo"; replayed after it, a blank screen.
  EXPECT_EQ(session.text(1, 1, 6), "two   ");
  EXPECT_EQ(snapshot_differences(session.screen().snapshot(), session.replay()->snapshot()), "");
}

// The answer comes in as terminal input without a line end. Raw mode lets dd read it at once, and
// without echo it does not show on the screen as well.
TEST(PtySession, AnswersStatusQueriesLikeATerminal) {
  // Ask for the cursor position and read the 6-byte answer "ESC [ 1 ; 1 R".
  PtySession session(
      shell("stty raw -echo; printf '\\033[6n' > /dev/tty; "
            "dd bs=1 count=6 2>/dev/null | od -An -tx1"));
  ASSERT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_NE(session.standard_output().find("1b 5b 31 3b 31 52"), std::string::npos) << session.standard_output();
}

TEST(PtySession, ResizesTheTerminalAndSignalsTheChild) {
  PtySession session(
      shell("trap 'stty size; exit 0' WINCH; printf ready > /dev/tty; "
            "while :; do sleep 0.01; done"));
  // "ready" is printed after the trap is set. SIGWINCH is ignored by default, so a resize before
  // that would be lost and the loop would never end.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 5) == "ready"; }));
  session.resize(100, 30);
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  // stty prints the rows first, while resize() takes the columns first.
  EXPECT_EQ(session.standard_output(), "30 100\n");
  EXPECT_EQ(session.screen().columns(), 100);
  EXPECT_EQ(session.replay()->rows(), 30);
}

TEST(PtySession, DeliversSignalsToTheChild) {
  PtySession session(
      shell("trap 'exit 5' USR1; printf ready > /dev/tty; "
            "while :; do sleep 0.01; done"));
  // Without a trap SIGUSR1 ends a process, so a signal sent too early would show as death by
  // signal and not as exit code 5.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 5) == "ready"; }));
  EXPECT_FALSE(session.has_exited());
  session.send_signal(SIGUSR1);
  EXPECT_TRUE(session.wait_exit(5s).exited_with(5));
}

TEST(PtySession, StartsWithoutAControllingTerminalOnRequest) {
  // The redirection is tried in a subshell because a failed one on the special built-in ':' may
  // end the shell that runs it, and then the exit code 9 would never be reached.
  SessionOptions options = shell("if (: > /dev/tty); then exit 0; else exit 9; fi");
  options.controlling_terminal = false;
  options.standard_input = Stream::null_device();
  PtySession session(options);
  const ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(9)) << status << ": " << session.standard_error();
  EXPECT_NE(session.standard_error().find("/dev/tty"), std::string::npos);
}

TEST(PtySession, SeesTheChildStopAndSleep) {
  PtySession session(shell("printf ready > /dev/tty; read line"));
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 5) == "ready"; }));
  // The shell is asleep only once it blocks in read; "ready" on the screen does not yet prove
  // that.
  ASSERT_TRUE(session.wait_for_state('S'));
  std::optional<ProcessStatus> asleep = session.process_status();
  ASSERT_TRUE(asleep.has_value());
  // The two counts are added because it does not matter how the shell left the processor, only
  // that it has done so.
  EXPECT_GT(asleep->voluntary_switches + asleep->involuntary_switches, 0);
  session.send_signal(SIGSTOP);
  EXPECT_TRUE(session.wait_for_state('T'));
  session.send_signal(SIGCONT);
  // A continued shell goes back to waiting in the same read, so it must be seen asleep again
  // before the line is sent.
  EXPECT_TRUE(session.wait_for_state('S'));
  // The terminal turns CR into NL, which completes the line that read is waiting for.
  session.send("\r");
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0));
  EXPECT_FALSE(session.process_status().has_value());
}

TEST(PtySession, HangsUpTheTerminal) {
  PtySession session(
      shell("trap 'exit 7' HUP; printf ready > /dev/tty; "
            "while :; do sleep 0.01; done"));
  // The trap must be in place first, since SIGHUP ends a process by default and exit code 7 would
  // not be seen.
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 5) == "ready"; }));
  session.hang_up();
  EXPECT_THROW(session.send("x"), std::runtime_error);
  ExitStatus status = session.wait_exit(5s);
  EXPECT_TRUE(status.exited_with(7)) << status;
}

TEST(PtySession, KeepsReadingWhileSendingSoNeitherSideBlocks) {
  // The child echoes back everything it reads, twice: far more than the
  // terminal's queues hold.
  PtySession session(
      shell("stty raw -echo; printf ready > /dev/tty; "
            "dd bs=4096 count=64 iflag=fullblock 2>/dev/null | sed 's/./&&/g' > /dev/tty"));
  // Before raw mode is set, the terminal would echo the input and hold it back line by line, so
  // sending starts only after "ready".
  ASSERT_TRUE(session.wait_until([](const Emulator& s) { return s.text(1, 1, 5) == "ready"; }));
  // 256 KiB is exactly the 64 blocks of 4096 bytes that dd asks for, so the child finishes without
  // an end of input. Full blocks matter: short reads from the terminal would otherwise count as
  // whole ones.
  std::string input(std::size_t{256} * 1024, 'q');
  // Line ends let sed work on short lines and pass its output on while input still arrives. There
  // are 2621 of them, at 100, 200 and so on up to 262100.
  for (std::size_t i = 100; i < input.size(); i += 100) input[i] = '\n';
  session.send(input, 20s);
  EXPECT_TRUE(session.wait_exit(20s).exited_with(0));
  // sed doubles every character except the line ends, so 2 * 262144 - 2621 = 521667 bytes are due,
  // besides "ready". The bound of 518888 leaves a small margin below that.
  EXPECT_GE(session.output_size(), 2 * input.size() - std::size_t{2} * 2700);
  EXPECT_FALSE(session.chunks().empty());
}

}  // namespace
}  // namespace e2e
