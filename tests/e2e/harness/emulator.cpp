/*
 * Bytes go in through feed(), libvterm parses them, and the callbacks in Hooks record the cursor's
 * visibility, the alternate screen and the bells as the bytes pass. Cells are read from libvterm's
 * screen layer, the cursor and the pen from its state layer; both calls for a position turn
 * libvterm's 0-based row and column into 1-based ones. A snapshot is built from those reads and
 * needs no emulator afterwards. The free functions at the end work on snapshots, single cells or
 * raw bytes: they compare screens, make and check the pre-fill, and search a stream for mode
 * settings.
 */
#include "emulator.h"

#include <vterm.h>

#include <ostream>
#include <sstream>
#include <stdexcept>

#include "console/utf8.h"
#include "pc_display.h"

namespace e2e {

namespace {

// The default flags are tested first: libvterm sets them beside the indexed or RGB type of a
// colour, so a default colour would otherwise come out as an ordinary palette or RGB one.
Colour colour_from(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return Colour::terminal_default();
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return Colour::palette(colour.indexed.idx);
  return Colour::rgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

}  // namespace

// ---------------------------------------------------------------- Colour, Cell

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::terminal_default:
      return out << "default";
    case Colour::Kind::indexed:
      return out << "palette(" << colour.index << ")";
    case Colour::Kind::rgb:
      return out << "rgb(" << colour.red << "," << colour.green << "," << colour.blue << ")";
  }
  return out;
}

// `unseen` is not printed, though == compares it: two cells that differ only there print alike.
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  out << '"' << cell.text << "\" fg=" << cell.foreground << " bg=" << cell.background;
  if (cell.bold) out << " bold";
  if (cell.italic) out << " italic";
  if (cell.underline) out << " underline";
  if (cell.blink) out << " blink";
  if (cell.reverse) out << " reverse";
  if (cell.width != 1) out << " width=" << cell.width;
  return out;
}

std::ostream& operator<<(std::ostream& out, const Position& position) {
  return out << "(column " << position.column << ", row " << position.row << ")";
}

// -------------------------------------------------------------------- Emulator

struct Emulator::Hooks {
  // Value-initialised, so the callbacks not set stay null and libvterm passes over them. libvterm
  // keeps the address of this member, which is why Hooks lives on the heap for as long as the
  // terminal.
  VTermScreenCallbacks callbacks{};

  // Returning 1 tells libvterm that the property was accepted; properties other than these two are
  // accepted and ignored.
  static int set_property(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (property == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean != 0;
    return 1;
  }

  static int bell(void* user) {
    ++static_cast<Emulator*>(user)->bell_count_;
    return 1;
  }

  // Runs inside feed(), while libvterm is still parsing. The view holds only for the call, and
  // with no receiver set the reply is dropped.
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (self->reply_) self->reply_(std::string_view(bytes, length));
  }
};

Emulator::Emulator(int columns, int rows) : columns_(columns), rows_(rows), hooks_(std::make_unique<Hooks>()) {
  if (columns < 1 || rows < 1) throw std::invalid_argument("emulator size must be positive");
  // libvterm takes rows before columns, the reverse of this class; both are int, so a swap would
  // compile.
  terminal_ = vterm_new(rows, columns);
  if (terminal_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(terminal_, 1);
  vterm_output_set_callback(terminal_, &Hooks::output, this);
  state_ = vterm_obtain_state(terminal_);
  screen_ = vterm_obtain_screen(terminal_);
  hooks_->callbacks.settermprop = &Hooks::set_property;
  hooks_->callbacks.bell = &Hooks::bell;
  vterm_screen_set_callbacks(screen_, &hooks_->callbacks, this);
  // Gives libvterm its second buffer; without it a switch to the alternate screen is refused and
  // alternate_screen_ would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  // A hard reset, which libvterm needs before the screen is used. It comes after the callbacks are
  // set, so the properties it sets reach set_property.
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  // The members are destroyed after this body, so the callbacks and reply_ still exist while
  // libvterm shuts down.
  if (terminal_ != nullptr) vterm_free(terminal_);
}

// libvterm keeps its parser state between calls, so an escape sequence or a UTF-8 character may be
// split over two feeds.
void Emulator::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(terminal_, bytes.data(), bytes.size());
}

void Emulator::resize(int columns, int rows) {
  // Checked before anything changes, so a refused size leaves the emulator as it was.
  if (columns < 1 || rows < 1) throw std::invalid_argument("emulator size must be positive");
  vterm_set_size(terminal_, rows, columns);
  columns_ = columns;
  rows_ = rows;
}

Cell Emulator::cell(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows_) {
    throw std::out_of_range("cell (" + std::to_string(column) + ", " + std::to_string(row) + ") is outside the " +
                            std::to_string(columns_) + "x" + std::to_string(rows_) + " screen");
  }
  VTermScreenCell raw{};
  // VTermPos is row first and 0-based: cell(5, 2) asks for {1, 4}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  Cell cell;
  // A first character of 0 marks a cell that was erased or never written. The right half of a wide
  // character keeps an empty text, so that text() does not show that character twice.
  if (raw.chars[0] == 0) {
    cell.text = " ";
  } else if (raw.chars[0] != static_cast<std::uint32_t>(-1)) {  // -1: right half of a wide one
    // A cell holds a base character and its combining marks; the list ends at a 0, or at the
    // array's end when it is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      cell.text += console::utf8_glyph(raw.chars[i]).view();
    }
  }
  cell.foreground = colour_from(raw.fg);
  cell.background = colour_from(raw.bg);
  cell.bold = raw.attrs.bold;
  cell.italic = raw.attrs.italic;
  // libvterm numbers the underline styles; any style but none counts as underlined.
  cell.underline = raw.attrs.underline != 0;
  cell.blink = raw.attrs.blink;
  cell.reverse = raw.attrs.reverse;
  cell.width = static_cast<unsigned char>(raw.width);
  return cell;
}

std::string Emulator::text(int column, int row, int length) const {
  std::string result;
  // `length` counts cells, not bytes or characters, and cell() throws once x passes the right
  // edge.
  for (int x = column; x < column + length; ++x) result += cell(x, row).text;
  return result;
}

std::string Emulator::row_text(int row) const { return text(1, row, columns_); }

std::string Emulator::dump() const {
  std::ostringstream out;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = row_text(row);
    // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << (row < 10 ? " " : "") << row << "|" << line << "\n";
  }
  out << "cursor " << cursor() << (cursor_visible_ ? ", visible" : ", hidden") << "\n";
  return out.str();
}

Position Emulator::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(state_, &position);
  return Position{position.col + 1, position.row + 1};
}

Cell Emulator::pen() const {
  // VTermValue is a union: each caller below must read the member that fits its attribute, which
  // is color for the colours, number for the underline and boolean for the others.
  auto attribute = [this](VTermAttr attribute) {
    VTermValue value{};
    vterm_state_get_penattr(state_, attribute, &value);
    return value;
  };
  Cell pen;
  pen.text.clear();
  pen.foreground = colour_from(attribute(VTERM_ATTR_FOREGROUND).color);
  pen.background = colour_from(attribute(VTERM_ATTR_BACKGROUND).color);
  pen.bold = attribute(VTERM_ATTR_BOLD).boolean != 0;
  pen.italic = attribute(VTERM_ATTR_ITALIC).boolean != 0;
  pen.underline = attribute(VTERM_ATTR_UNDERLINE).number != 0;
  pen.blink = attribute(VTERM_ATTR_BLINK).boolean != 0;
  pen.reverse = attribute(VTERM_ATTR_REVERSE).boolean != 0;
  return pen;
}

Emulator::Snapshot Emulator::snapshot() const {
  Snapshot snapshot;
  snapshot.columns = columns_;
  snapshot.rows = rows_;
  snapshot.cells.reserve(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  for (int row = 1; row <= rows_; ++row) {
    // Cell (column, row) lands at index (row - 1) * columns + column - 1, which
    // snapshot_differences turns back into a position.
    for (int column = 1; column <= columns_; ++column) snapshot.cells.push_back(cell(column, row));
  }
  snapshot.cursor = cursor();
  snapshot.cursor_visible = cursor_visible_;
  return snapshot;
}

bool Emulator::probe_autowrap() {
  // Full-screen scroll region, origin mode off, then one character more than
  // the first row holds: with autowrap the last one lands on row 2.
  feed("\x1b[r\x1b[?6l\x1b[1;1H");
  feed(std::string(static_cast<std::size_t>(columns_), 'a'));
  // The full first row leaves the cursor at the margin; only this further character shows whether
  // the terminal wraps.
  feed("b");
  // With a single row a wrap scrolls the text away and puts "b" in column 1; without one "b"
  // overwrites the last column.
  if (rows_ < 2) return cell(columns_, 1).text != "b";
  return cell(1, 2).text == "b" && cell(columns_, 1).text == "a";
}

void Emulator::on_reply(std::function<void(std::string_view)> reply) { reply_ = std::move(reply); }

// --------------------------------------------------------------- free helpers

Cell model_look(console::Cell cell) {
  Cell look;
  look.text = cp866_glyphs[cell.character];
  // Bits 0 to 3 are the foreground, 4 to 6 the background, 7 the blink: 0x9E gives foreground 14,
  // background 1, blinking.
  look.foreground = Colour::palette(terminal_index_of_pc_colour[cell.attribute & 15]);
  look.background = Colour::palette(terminal_index_of_pc_colour[(cell.attribute >> 4) & 7]);
  look.blink = (cell.attribute & 0x80) != 0;
  return look;
}

bool looks_same(const Cell& a, const Cell& b, BlankLook blanks) {
  // Reverse video swaps the colours, so even a blank then shows its foreground and needs the full
  // comparison.
  if (a.text != " " || b.text != " " || a.reverse || b.reverse) return a == b;
  return a.background == b.background && a.underline == b.underline && a.width == b.width &&
         (blanks == BlankLook::background || a.foreground == b.foreground);
}

std::string snapshot_differences(const Emulator::Snapshot& expected, const Emulator::Snapshot& actual, int limit) {
  std::ostringstream out;
  // With different sizes the same index means different positions, so the cells are not compared
  // at all.
  if (expected.columns != actual.columns || expected.rows != actual.rows) {
    out << "size " << expected.columns << "x" << expected.rows << " -> " << actual.columns << "x" << actual.rows
        << '\n';
    return out.str();
  }
  int shown = 0;
  int more = 0;
  for (std::size_t i = 0; i < expected.cells.size(); ++i) {
    if (looks_same(expected.cells[i], actual.cells[i], BlankLook::colours)) continue;
    // The limit holds for cell lines only: 13 differing cells with a limit of 10 give ten lines
    // and "... and 3 more cells", and the cursor lines still follow.
    if (shown == limit) {
      ++more;
      continue;
    }
    // With 80 columns, index 81 is column 2 of row 2.
    const int column = static_cast<int>(i) % expected.columns + 1;
    const int row = static_cast<int>(i) / expected.columns + 1;
    out << "cell " << Position{column, row} << ": " << expected.cells[i] << " -> " << actual.cells[i] << '\n';
    ++shown;
  }
  if (more) out << "... and " << more << " more cells\n";
  if (expected.cursor != actual.cursor) out << "cursor " << expected.cursor << " -> " << actual.cursor << '\n';
  if (expected.cursor_visible != actual.cursor_visible) {
    out << "cursor " << (actual.cursor_visible ? "shown" : "hidden") << '\n';
  }
  return out.str();
}

std::string in_cells(std::string_view utf8, int cells) {
  std::string out;
  int taken = 0;
  for (std::size_t i = 0; i < utf8.size() && taken < cells; ++taken) {
    // At least one byte is taken each time, so the loop moves on even when the text starts with a
    // stray continuation byte.
    std::size_t length = 1;
    while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80) ++length;
    out += utf8.substr(i, length);
    i += length;
  }
  // The loop stops at `cells`, so the count of blanks is not negative as long as `cells` is not.
  return out + std::string(static_cast<std::size_t>(cells - taken), ' ');
}

Cell prefill_cell(int column, int row) {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  Cell cell;
  // Cell (1, 1) gives index 10, "k", and (2, 1) gives 17, "r". Within a row the pattern repeats
  // after 36 columns, within a column after 12 rows, so text moved by one cell or one row shows.
  cell.text = std::string(1, alphabet[static_cast<std::size_t>(column * 7 + row * 3) % alphabet.size()]);
  if (row % 2 == 0) {
    // The same red on blue as the 31;44 in patterned_prefill; the two must change together.
    cell.foreground = Colour::palette(1);
    cell.background = Colour::palette(4);
  }
  return cell;
}

std::string patterned_prefill(int columns, int rows, Position cursor) {
  std::string bytes;
  for (int row = 1; row <= rows; ++row) {
    // Each row is addressed by itself, so the fill does not depend on autowrap.
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    bytes += row % 2 == 0 ? "\x1b[31;44m" : "\x1b[0m";
    for (int column = 1; column <= columns; ++column) bytes += prefill_cell(column, row).text;
  }
  bytes += "\x1b[0m\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H";
  return bytes;
}

std::string prefill_differences(const Emulator& screen, int first_column, int last_column, int row) {
  std::ostringstream out;
  for (int column = first_column; column <= last_column; ++column) {
    Cell expected = prefill_cell(column, row);
    Cell actual = screen.cell(column, row);
    // Plain equality will do: the alphabet has no space, so a pre-filled cell is never a blank.
    if (actual != expected)
      out << "cell " << Position{column, row} << ": " << actual << ", pre-filled " << expected << '\n';
  }
  return out.str();
}

std::optional<bool> last_private_mode(std::string_view stream, int mode) {
  std::optional<bool> result;
  for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
    if (stream[i] != '\x1b' || stream[i + 1] != '[' || stream[i + 2] != '?') continue;
    std::size_t j = i + 3;
    std::vector<long> parameters;
    // -1 stands for a parameter left out, so that an empty one is not taken for mode 0.
    long current = -1;
    while (j < stream.size() && ((stream[j] >= '0' && stream[j] <= '9') || stream[j] == ';')) {
      if (stream[j] == ';') {
        parameters.push_back(current);
        current = -1;
      } else {
        current = (current < 0 ? 0 : current * 10) + (stream[j] - '0');
        // Capped so that a long run of digits cannot overflow.
        if (current > 100000) current = 100000;
      }
      ++j;
    }
    // The last parameter has no semicolon after it, so it is stored here.
    parameters.push_back(current);
    // Another final byte, or a stream that ends inside the sequence, sets nothing.
    if (j < stream.size() && (stream[j] == 'h' || stream[j] == 'l')) {
      for (long parameter : parameters) {
        if (parameter == mode) result = stream[j] == 'h';
      }
    }
    // The loop's ++i goes on at j, so an escape that broke off this sequence is still seen as the
    // start of the next.
    i = j - 1;
  }
  return result;
}

}  // namespace e2e
