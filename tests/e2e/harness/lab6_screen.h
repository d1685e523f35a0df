// lab6's screen as its end-to-end tests see it: where the title and the
// menu bar are, in which colours, and what the tests expect of a run: the bar
// showing an item, the terminal put back at the end.
#pragma once

#include <string>
#include <string_view>

#include "pty_session.h"

namespace e2e {

// The screen layout of lab6, shared by its end-to-end tests.
namespace lab6 {

inline constexpr std::string_view title = "Лабораторная работа - 6, вариант - 13.";
inline constexpr int title_length = 38;

struct MenuLabel {
  std::string_view text;
  int first_column;  // on row 24
  int length;
};
inline constexpr int menu_row = 24;
inline constexpr int menu_first_column = 25;
inline constexpr int menu_last_column = 55;
inline constexpr MenuLabel menu_labels[3] = {
    {"ФУНКЦИЯ", 27, 7},
    {"ПРОЦЕДУРА", 37, 9},
    {"ВЫХОД", 49, 5},
};

// ПРОЦЕДУРА's results: each count after its caption, in three columns,
// zero_count_length cells in all, on rows 5 and 6 while nothing has
// scrolled. The first run counts 20 zeros in А and 4 in Б, the second 16
// and 8, the third 9 and 11.
inline constexpr std::string_view zeros_in_a = "Количество нулей в матрице А: ";
inline constexpr std::string_view zeros_in_b = "Количество нулей в матрице Б: ";
inline constexpr int zero_count_length = 33;
std::string zero_count(std::string_view caption, int count);

// Palette indices the terminal shows for the program's colours.
inline constexpr int light_grey = 7;  // the start attribute
inline constexpr int yellow = 11;     // PC colour 14
inline constexpr int white = 15;      // PC colour 15
inline constexpr int black = 0;

// How a terminal shows the program's black background: as palette index 0,
// as lab6 sends it, or also as the terminal's own background, as wine's
// console shows it.
enum class Black { palette, or_terminal_default };

// Whether the menu bar shows item `item` (1 to 3) highlighted: every label in
// place, that one yellow, the others white, all on black, and the cursor
// just after the yellow label.
bool menu_shows(const Emulator& screen, int item, Black black_shown = Black::palette);
// 1 to 3 when the bar shows exactly one consistent highlight, 0 otherwise.
int highlighted_item(const Emulator& screen);
// The three labels with their colours, and the cursor: for failure messages.
std::string describe_menu(const Emulator& screen);

// Empty when the program, now ended, left the terminal as it found it: the
// same termios, autowrap as it was before the start, the main screen, and the
// pen reset so that the next prompt is not coloured; otherwise what is not,
// one per line.
std::string restoration_problems(const PtySession& session);

// The two steps of nearly every session, each "" when it went as it should
// and otherwise what did not, with the screen, for the failure message
// (checks.h makes them GoogleTest assertions).
//
// Reads the output until the bar shows item `item` highlighted (menu_shows).
std::string wait_for_menu(PtySession& session, int item, Milliseconds timeout = Milliseconds(5000),
                          Black black_shown = Black::palette);
// Waits for the end: the program ended with `status` and left the terminal
// as it found it (restoration_problems).
std::string end_problems(PtySession& session, int status, Milliseconds timeout = Milliseconds(5000));

}  // namespace lab6

}  // namespace e2e
