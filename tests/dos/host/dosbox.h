// One case of the DOS tests: a folder of its own with the programs, the
// case file and a DOSBox configuration whose autoexec mounts the folder as
// C:, runs the run helper (RUN.COM) and leaves; then the helper's dump of
// the displays it saw, read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/dos/case_format.h"
#include "tests/dos/host/pc_screen.h"

namespace dos_test {

// Where the DOS build put lab6.com (set by CMake; LAB6_DOS_PROGRAM names
// another, such as one built by another compiler), and its ELF beside it.
std::filesystem::path lab6_com();
std::filesystem::path lab6_elf();
// A test helper of the DOS build: "run", "errtest", "rtcheck" (.com, .elf).
std::filesystem::path helper(const std::string& name, const std::string& suffix);

// A display the run helper saw.
struct Shot {
  std::uint8_t mode = 0;
  std::uint8_t page = 0;
  PcScreen screen;
  int cursor_x = 0;  // from 1, as the screen's positions
  int cursor_y = 0;
};

struct Dump {
  // The display as the helper left it for the program.
  Shot before;
  // At each of the program's waits for a key, in order.
  std::vector<Shot> waits;
  // After the program's end.
  Shot after;
  dos_case::End end;
  bool ended = false;
};

// Steps of a key script.
dos_case::Step key(std::uint8_t character, std::uint8_t scan);
dos_case::Step left();
dos_case::Step right();
dos_case::Step enter();
dos_case::Step bios_break();
dos_case::Step outside();
dos_case::Step enter_then_break_in_code();

struct Options {
  dos_case::Case setup;
  // The program run, copied into the folder under this name.
  std::filesystem::path program = lab6_com();
  std::string program_name = "LAB6.COM";
  // Pressed on DOSBox's own keyboard once the helper has marked an outside
  // step's wait (xdotool key names); the case then runs under an X server
  // of its own (Xvfb) instead of with no display at all.
  std::vector<std::string> outside_keys;
  std::chrono::seconds time_limit{40};
};

struct CaseRun {
  Dump dump;
  // What the program wrote to its standard output (the autoexec sends the
  // helper's, which it inherits, to OUT.TXT).
  std::string output;
  std::filesystem::path folder;
  // Why the run failed, if it did: DOSBox did not end, no dump, ...
  std::string problem;
};

// A fresh folder for the case named `name` (the test's), under the current
// directory's "cases".
CaseRun run_case(const std::string& name, const Options& options);

// The standard case: the display filled with the pattern in light grey on
// blue (17h), the cursor at column 11 of row 13 on a blinking light cyan on
// red cell (CBh), so that the colours found there are 4Bh.
dos_case::Case patterned_display();
inline constexpr std::uint8_t fill_attribute = 0x17;
inline constexpr std::uint8_t found_cell_attribute = 0xCB;
inline constexpr std::uint8_t found_attribute = 0x4B;
inline constexpr int found_cursor_x = 11;
inline constexpr int found_cursor_y = 13;
// What the patterned display shows before the program starts.
PcScreen patterned_screen(int columns = 80, int rows = 25);

// The run's problems as one text, empty when there are none: DOSBox's end,
// the dump, a program that waited for more keys than the script had.
std::string run_problems(const CaseRun& run);

// An offset of `symbol` in lab6.elf, and the size of its code.
struct Symbol {
  std::uint16_t address = 0;
  std::uint16_t size = 0;
};
std::optional<Symbol> find_symbol(const std::filesystem::path& elf, const std::string& mangled);

}  // namespace dos_test
