/*
 * Judges lab6's screen and its exit by reading an emulated terminal, and answers in text that a
 * test can print. A strict check of the menu's cells and cursor underlies both the yes-or-no
 * answers and the wait for a given item. When a wait fails, the answer adds a cell-by-cell
 * description of the bar and a screen dump. At the end of a run the exit status is judged first,
 * and what the program left of the terminal's state is compared only if that status is right.
 */
#include "lab6_screen.h"

#include <cstdio>
#include <sstream>

namespace e2e {

// ------------------------------------------------------------------------ lab6

namespace lab6 {

std::string zero_count(std::string_view caption, int count) {
  char digits[8];
  // Pads to three columns, so 4 gives "  4" and 20 gives " 20"; after a caption of 30 characters
  // that makes the 33 cells of zero_count_length.
  std::snprintf(digits, sizeof digits, "%3d", count);
  return std::string(caption) + digits;
}

namespace {

// menu_shows without the cursor.
bool menu_labels_show(const Emulator& screen, int item, Black black_shown) {
  // menu_shows indexes menu_labels with item - 1 after this check, so the range test also guards
  // that access.
  if (item < 1 || item > 3 || screen.rows() < menu_row || screen.columns() < menu_last_column) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    const MenuLabel& label = menu_labels[i];
    // Lengths here are in columns, not bytes: the first label has 7 letters but 14 bytes in UTF-8,
    // so text.size() would not do.
    if (screen.text(label.first_column, menu_row, label.length) != label.text) return false;
    const Colour expected = Colour::palette(i + 1 == item ? yellow : white);
    for (int column = label.first_column; column < label.first_column + label.length; ++column) {
      const Cell cell = screen.cell(column, menu_row);
      const bool on_black =
          cell.background == Colour::palette(lab6::black) ||
          (black_shown == Black::or_terminal_default && cell.background == Colour::terminal_default());
      if (cell.foreground != expected || !on_black || cell.bold || cell.blink || cell.reverse || cell.underline ||
          cell.italic) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool menu_shows(const Emulator& screen, int item, Black black_shown) {
  if (!menu_labels_show(screen, item, black_shown)) return false;
  const MenuLabel& chosen = menu_labels[item - 1];
  // For item 1 the cursor must be at column 27 + 7 = 34.
  return screen.cursor() == Position{chosen.first_column + chosen.length, menu_row};
}

int highlighted_item(const Emulator& screen) {
  for (int item = 1; item <= 3; ++item) {
    // Two items cannot both match, since each needs its own yellow label and cursor column. The
    // default Black::palette applies, so a bar on the terminal's own background gives 0.
    if (menu_shows(screen, item)) return item;
  }
  return 0;
}

std::string describe_menu(const Emulator& screen) {
  std::ostringstream out;
  if (screen.rows() < menu_row || screen.columns() < menu_last_column) {
    return "screen too small for the menu bar\n";
  }
  // 31 is the bar's width, 55 - 25 + 1.
  out << "row 24, columns 25-55: [" << screen.text(menu_first_column, menu_row, 31) << "]\n";
  for (const MenuLabel& label : menu_labels) {
    out << "  " << label.text << " at column " << label.first_column << ": ";
    Cell first = screen.cell(label.first_column, menu_row);
    out << first;
    for (int column = label.first_column + 1; column < label.first_column + label.length; ++column) {
      Cell cell = screen.cell(column, menu_row);
      // Only cells that differ from the label's first one are printed, so an evenly coloured label
      // stays short.
      if (cell.foreground != first.foreground || cell.background != first.background || cell.bold != first.bold ||
          cell.blink != first.blink) {
        out << "; column " << column << ": " << cell;
      }
    }
    out << '\n';
  }
  out << "  cursor " << screen.cursor() << (screen.cursor_visible() ? "" : " (hidden)") << '\n';
  return out.str();
}

std::string restoration_problems(const PtySession& session) {
  std::string problems;
  if (!session.termios_at_exit()) {
    problems += "no termios at exit\n";
  } else {
    problems += termios_difference(session.termios_at_start(), *session.termios_at_exit());
  }
  // Private mode 7 is autowrap. It is compared with its state at the start, not with a fixed "on",
  // both in the last switch sent and in the emulator's resulting state.
  const bool autowrapped = session.emulator_autowrapped_at_start();
  if (session.last_private_mode(7) != autowrapped) {
    problems += autowrapped ? "autowrap not turned back on in the output\n" : "autowrap left on, found off\n";
  }
  if (session.emulator_autowraps() != autowrapped) {
    problems += autowrapped ? "the emulator does not autowrap\n" : "the emulator autowraps, which it did not before\n";
  }
  if (session.screen().alternate_screen()) problems += "left on the alternate screen\n";
  const Cell pen = session.screen().pen();
  if (pen.foreground != Colour::terminal_default() || pen.background != Colour::terminal_default() || pen.bold ||
      pen.blink || pen.reverse || pen.underline || pen.italic) {
    std::ostringstream out;
    out << "the pen is not reset, the next prompt would show as " << pen << "\n";
    problems += out.str();
  }
  return problems;
}

std::string wait_for_menu(PtySession& session, int item, Milliseconds timeout, Black black_shown) {
  if (session.wait_until([item, black_shown](const Emulator& screen) { return menu_shows(screen, item, black_shown); },
                         timeout)) {
    return "";
  }
  std::ostringstream out;
  out << "the bar does not show item " << item << " highlighted";
  if (const std::optional<ExitStatus> status = session.exit_status()) out << "; the program " << *status;
  out << '\n' << describe_menu(session.screen()) << session.screen_dump();
  return out.str();
}

std::string end_problems(PtySession& session, int status, Milliseconds timeout) {
  const ExitStatus ended = session.wait_exit(timeout);
  // A wrong status returns at once, so restoration problems do not hide the main failure.
  if (!ended.exited_with(status)) {
    std::ostringstream out;
    out << "the program " << ended << ", not with status " << status << '\n' << session.screen_dump();
    return out.str();
  }
  return restoration_problems(session);
}

}  // namespace lab6

}  // namespace e2e
