// Runs lab6 in a pseudo-terminal of 80 x 25, goes through one short session
// and writes what the terminal shows as an SVG picture: every cell's
// character in its colours, and the cursor.
//
//   screenshot [--cells CELLS.json] OUTPUT.svg [LAB6]
//
// --cells also writes the terminal's screen itself, cell by cell, as JSON:
// {"columns", "rows", "cursor": {"column", "row", "visible"}, "cells": rows
// of {"text", "foreground", "background", "reverse"}}, a colour null for the
// terminal's default, a number for a palette index or "#RRGGBB". The check of
// the picture (tests/web/screen_svg_test.mjs) draws that screen on its own
// and compares what a browser shows of both.
//
// The session: a shell prompt on the terminal, lab6 started, Right arrow and
// Enter (the zero count of ПРОЦЕДУРА), then Right arrow again, so that the
// picture shows the title, the two counts and the menu with ПРОЦЕДУРА in
// yellow. The screen is checked at each step; if it is not what lab6 shows,
// nothing is written and the exit status is 1. Finally ВЫХОД ends lab6.
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/pty_session.h"

namespace {

using e2e::Cell;
using e2e::Colour;
using e2e::Emulator;

constexpr int columns = 80;
constexpr int rows = 25;
constexpr int cell_width = 10;
constexpr int cell_height = 20;
constexpr int font_size = 16;
constexpr int baseline = 15;  // from the top of a cell
constexpr int margin = 8;

// The 16 colours of the PC text display, in the terminal's palette order
// (ANSI: red before blue), as a VGA card shows them.
constexpr std::string_view vga_palette[16] = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
};
// What an unset colour looks like: the display's light grey on black.
constexpr int default_foreground = 7;
constexpr int default_background = 0;

std::string colour_value(const Colour& colour, int default_index) {
  switch (colour.kind) {
    case Colour::Kind::indexed:
      if (colour.index >= 0 && colour.index < 16) return std::string(vga_palette[colour.index]);
      break;
    case Colour::Kind::rgb: {
      char text[8];
      std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red & 0xFF, colour.green & 0xFF, colour.blue & 0xFF);
      return text;
    }
    case Colour::Kind::terminal_default:
      break;
  }
  return std::string(vga_palette[default_index]);
}

struct Paint {
  std::string foreground;
  std::string background;
};

Paint paint_of(const Cell& cell) {
  Paint paint{colour_value(cell.foreground, default_foreground), colour_value(cell.background, default_background)};
  if (cell.reverse) std::swap(paint.foreground, paint.background);
  return paint;
}

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

// One row: a rectangle for each run of one background colour, and a text
// element for each run of one foreground colour, every character placed on
// its own cell so that the grid holds whatever the font, and every blank
// kept.
void render_row(const Emulator& screen, int row, std::ostream& out) {
  const int top = margin + (row - 1) * cell_height;
  std::vector<Paint> paints;
  std::vector<Cell> cells;
  paints.reserve(columns);
  cells.reserve(columns);
  for (int column = 1; column <= columns; ++column) {
    cells.push_back(screen.cell(column, row));
    paints.push_back(paint_of(cells.back()));
  }
  for (int first = 0; first < columns;) {
    int last = first;
    while (last + 1 < columns && paints[last + 1].background == paints[first].background) ++last;
    if (paints[first].background != vga_palette[default_background]) {
      out << "<rect x='" << margin + first * cell_width << "' y='" << top << "' width='"
          << (last - first + 1) * cell_width << "' height='" << cell_height << "' fill='" << paints[first].background
          << "'/>\n";
    }
    first = last + 1;
  }
  // Runs of one foreground colour, without the blanks at their ends.
  const auto blank = [&](int column) { return cells[column].text == " " || cells[column].text.empty(); };
  for (int first = 0; first < columns;) {
    int end = first;
    while (end < columns && paints[end].foreground == paints[first].foreground) ++end;
    int last = end - 1;
    while (last >= first && blank(last)) --last;
    int start = first;
    while (start <= last && blank(start)) ++start;
    if (start <= last) {
      std::string positions;
      std::string text;
      for (int column = start; column <= last; ++column) {
        if (column > start) positions += ' ';
        positions += std::to_string(margin + column * cell_width);
        append_escaped(text, blank(column) ? std::string_view(" ") : std::string_view(cells[column].text));
      }
      // Blanks inside a run keep their cells only where the text element
      // itself says so (xml:space for SVG 1.1, white-space for SVG 2):
      // browsers collapse them otherwise, whatever the root says, and the
      // characters after them move a cell left.
      out << "<text xml:space='preserve' style='white-space: pre' x='" << positions << "' y='" << top + baseline
          << "' fill='" << paints[start].foreground << "'>" << text << "</text>\n";
    }
    first = end;
  }
}

std::string render_svg(const Emulator& screen) {
  const int width = 2 * margin + columns * cell_width;
  const int height = 2 * margin + rows * cell_height;
  std::ostringstream out;
  out << "<?xml version='1.0' encoding='UTF-8'?>\n";
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height << "' viewBox='0 0 "
      << width << ' ' << height << "' xml:space='preserve'"
      << " font-family='DejaVu Sans Mono, Liberation Mono, Consolas, monospace' font-size='" << font_size << "'>\n";
  out << "<title>lab6 in an 80 x 25 terminal</title>\n";
  out << "<rect width='100%' height='100%' fill='" << vga_palette[default_background] << "'/>\n";
  for (int row = 1; row <= rows; ++row) render_row(screen, row, out);
  if (screen.cursor_visible()) {
    const e2e::Position cursor = screen.cursor();
    const Paint paint = paint_of(screen.cell(cursor.column, cursor.row));
    // An underline cursor, as on the PC display, in the cell's own colour.
    out << "<rect x='" << margin + (cursor.column - 1) * cell_width << "' y='" << margin + cursor.row * cell_height - 3
        << "' width='" << cell_width << "' height='2' fill='" << paint.foreground << "'/>\n";
  }
  out << "</svg>\n";
  return out.str();
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string colour_json(const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::indexed:
      return std::to_string(colour.index);
    case Colour::Kind::rgb: {
      char text[10];
      std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", colour.red & 0xFF, colour.green & 0xFF, colour.blue & 0xFF);
      return text;
    }
    case Colour::Kind::terminal_default:
      break;
  }
  return "null";
}

// The terminal's screen as the emulator holds it (see --cells above).
std::string render_cells(const Emulator& screen) {
  const e2e::Position cursor = screen.cursor();
  std::string out = "{\"columns\": " + std::to_string(columns) + ", \"rows\": " + std::to_string(rows) +
                    ", \"cursor\": {\"column\": " + std::to_string(cursor.column) +
                    ", \"row\": " + std::to_string(cursor.row) +
                    ", \"visible\": " + (screen.cursor_visible() ? "true" : "false") + "},\n\"cells\": [\n";
  for (int row = 1; row <= rows; ++row) {
    out += "  [";
    for (int column = 1; column <= columns; ++column) {
      const Cell cell = screen.cell(column, row);
      if (column > 1) out += ", ";
      out += "{\"text\": ";
      append_json_string(out, cell.text);
      out += ", \"foreground\": " + colour_json(cell.foreground) + ", \"background\": " + colour_json(cell.background) +
             ", \"reverse\": " + (cell.reverse ? "true" : "false") + "}";
    }
    out += row < rows ? "],\n" : "]\n";
  }
  out += "]}\n";
  return out;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::cerr << "screenshot: cannot write " << path << '\n';
  return false;
}

bool zero_counts_shown(const Emulator& screen) {
  return screen.row_text(5).starts_with(e2e::lab6::zero_count(e2e::lab6::zeros_in_a, 20)) &&
         screen.row_text(6).starts_with(e2e::lab6::zero_count(e2e::lab6::zeros_in_b, 4));
}

// Waits for `condition`; on time-out says which step failed and shows the screen.
bool expect(e2e::PtySession& session, const char* step, const std::function<bool(const Emulator&)>& condition) {
  if (session.wait_until(condition)) return true;
  std::cerr << "screenshot: " << step << " did not appear\n"
            << session.screen_dump() << e2e::lab6::describe_menu(session.screen()) << '\n';
  return false;
}

int run(const std::string& output_path, const std::string& cells_path, const std::string& program) {
  e2e::SessionOptions options;
  options.program = program;
  options.columns = columns;
  options.rows = rows;
  // What the terminal showed before: the command that started lab6.
  options.prefill = "$ lab6\r\n";
  e2e::PtySession session(options);

  if (!expect(session, "the start screen", [](const Emulator& screen) {
        return screen.text(1, 1, e2e::lab6::title_length) == e2e::lab6::title && e2e::lab6::menu_shows(screen, 1);
      }))
    return 1;
  session.send(e2e::keys::right);
  if (!expect(session, "ПРОЦЕДУРА highlighted",
              [](const Emulator& screen) { return e2e::lab6::menu_shows(screen, 2); }))
    return 1;
  session.send(e2e::keys::enter);
  if (!expect(session, "the zero counts",
              [](const Emulator& screen) { return zero_counts_shown(screen) && e2e::lab6::menu_shows(screen, 1); }))
    return 1;
  session.send(e2e::keys::right);
  if (!expect(session, "ПРОЦЕДУРА highlighted after the count",
              [](const Emulator& screen) { return zero_counts_shown(screen) && e2e::lab6::menu_shows(screen, 2); }))
    return 1;
  // Nothing more is on its way: the picture is the settled screen.
  session.settle();
  const std::string svg = render_svg(session.screen());
  const std::string cells = render_cells(session.screen());

  session.send(e2e::keys::right);
  session.send(e2e::keys::enter);
  const e2e::ExitStatus status = session.wait_exit();
  if (!status.exited_with(0)) {
    std::cerr << "screenshot: lab6 did not end with status 0 after ВЫХОД: " << status << '\n';
    return 1;
  }

  if (!write_file(output_path, svg)) return 1;
  if (!cells_path.empty() && !write_file(cells_path, cells)) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string cells_path;
  if (arguments.size() >= 2 && arguments[0] == "--cells") {
    cells_path = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.empty() || arguments.size() > 2) {
    std::cerr << "usage: screenshot [--cells CELLS.json] OUTPUT.svg [LAB6]\n";
    return 2;
  }
  try {
    return run(arguments[0], cells_path, arguments.size() == 2 ? arguments[1] : e2e::lab6_binary());
  } catch (const std::exception& error) {
    std::cerr << "screenshot: " << error.what() << '\n';
    return 1;
  }
}
