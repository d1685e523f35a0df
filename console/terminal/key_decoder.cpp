// Terminal bytes to PC keystrokes.
//
// Terminals disagree about the bytes of a key, and a program that ran before
// this one may have left the terminal in any of its modes, so every common
// form is accepted: xterm in normal and application cursor mode with its
// modifier parameters, VT220 `ESC [ n ~` keys, the Linux console, rxvt,
// tmux and screen, xterm's modifyOtherKeys and the `CSI u` key reports.
//
// Modifiers. xterm sends 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta) as a
// parameter. A PC keyboard has one code per key and modifier, and its BIOS
// looks at Alt first, then Ctrl, then Shift; so does this decoder: with Alt
// (or Meta) held the Alt code is taken, else with Ctrl the Ctrl code, else
// with Shift the Shift code. When the PC has no code for that combination the
// key is dropped, as the PC would ignore it.
//
// Every sequence is decoded or dropped whole. A byte that cannot continue
// the sequence in progress ends it at once: a bare ESC, ESC [ or ESC O then
// stands for Esc, Alt+[ or Alt+O; a longer broken sequence is dropped; and
// the byte is decoded on its own.
#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <cassert>

#include "console/cp866.h"
#include "console/shared/pc_keys.h"

namespace console {

static_assert(KeyDecoder::escape_wait_ms > 0 && KeyDecoder::escape_wait_ms <= 50,
              "a lone ESC must not keep the user waiting");

namespace {

using namespace pc_keys;  // NOLINT(google-build-using-namespace): the key tables, named as the PC names them

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t break_byte = 0x1C;

// The largest modifier parameter any terminal reports (xterm's go to 16;
// some terminals add Caps Lock and Num Lock bits above those). A larger
// number is not a modifier, and the sequence is no key.
constexpr unsigned max_modifier_parameter = 256;

constexpr unsigned modifiers_of(unsigned parameter) {
  // The bits above Meta (the lock keys) mean nothing to the PC codes.
  return parameter >= 2 ? (parameter - 1) & 15u : 0u;
}

// A key reported by its character and modifiers (xterm's modifyOtherKeys
// `ESC [ 27 ; m ; c ~`, and `ESC [ c ; m u`).
KeyStroke character_key(unsigned code, unsigned modifiers) {
  switch (code) {
    case 8:
    case 127:
      return pick(backspace, modifiers);
    case 9:
      return pick(tab, modifiers);
    case 13:
      return pick(enter, modifiers);
    case 27:
      return pick(esc, modifiers);
    default:
      break;
  }
  const bool alt = (modifiers & (alt_bit | meta_bit)) != 0;
  const bool ctrl = (modifiers & ctrl_bit) != 0;
  const bool shift = (modifiers & shift_bit) != 0;
  if (code >= 0x20 && code < 0x7F) {
    const TypewriterKey& key = *typewriter_key_of[code];
    if (alt) return key.alt;
    if (ctrl) return key.ctrl;
    return plain(shift ? key.shifted : static_cast<int>(code));
  }
  if (code < 0x80) return no_key;
  const auto c = static_cast<char32_t>(code);
  if (alt) return alt_russian_letter(c);
  if (ctrl) return no_key;
  const std::optional<std::uint8_t> byte = unicode_to_cp866(shift ? capital_letter(c) : c);
  return byte ? plain(*byte) : no_key;
}

// The keys of `ESC [ n ~`, by n, with Shift added for the numbers the Linux
// console and rxvt send for Shift with F3 to F10.
struct NumberedKey {
  const KeyCodes* key = nullptr;
  bool shifted = false;
};

constexpr auto numbered_keys = [] {
  struct Entry {
    unsigned number;
    NumberedKey key;
  };
  constexpr Entry entries[] = {
      {1, {&home}},      {2, {&insert}},    {3, {&del}},       {4, {&end}},        {5, {&page_up}},   {6, {&page_down}},
      {7, {&home}},      {8, {&end}},       {11, {&f1}},       {12, {&f2}},        {13, {&f3}},       {14, {&f4}},
      {15, {&f5}},       {17, {&f6}},       {18, {&f7}},       {19, {&f8}},        {20, {&f9}},       {21, {&f10}},
      {23, {&f11}},      {24, {&f12}},      {25, {&f3, true}}, {26, {&f4, true}},  {28, {&f5, true}}, {29, {&f6, true}},
      {31, {&f7, true}}, {32, {&f8, true}}, {33, {&f9, true}}, {34, {&f10, true}},
  };
  std::array<NumberedKey, 35> table{};
  for (const Entry& entry : entries) table[entry.number] = entry.key;
  return table;
}();

constexpr NumberedKey numbered_key(unsigned number) {
  return number < numbered_keys.size() ? numbered_keys[number] : NumberedKey{};
}

// The keys named by the final letter of `ESC [ ... X` and `ESC O ... X`.
constexpr auto lettered_keys = [] {
  struct Entry {
    char letter;
    const KeyCodes* key;
  };
  constexpr Entry entries[] = {
      {'A', &up},       {'B', &down},     {'C', &right}, {'D', &left}, {'H', &home}, {'F', &end},
      {'E', &keypad_5}, {'G', &keypad_5}, {'P', &f1},    {'Q', &f2},   {'R', &f3},   {'S', &f4},
  };
  std::array<const KeyCodes*, 128> table{};
  for (const Entry& entry : entries) table[static_cast<unsigned char>(entry.letter)] = entry.key;
  return table;
}();

constexpr const KeyCodes* lettered_key(std::uint8_t final_byte) {
  return final_byte < lettered_keys.size() ? lettered_keys[final_byte] : nullptr;
}

// rxvt's arrows with Shift (`ESC [ a` to `ESC [ d`) and Ctrl (`ESC O a` to `ESC O d`).
constexpr const KeyCodes* rxvt_arrows[] = {&up, &down, &right, &left};

// The keypad's operators and Enter in application keypad mode, `ESC O X`.
constexpr auto keypad_keys = [] {
  struct Entry {
    char letter;
    const KeyCodes* key;
  };
  constexpr Entry entries[] = {
      {'M', &keypad_enter}, {'j', &keypad_star},
      {'k', &keypad_plus},  {'l', &keypad_plus},  // the Linux console's keypad +
      {'m', &keypad_minus}, {'o', &keypad_slash},
  };
  std::array<const KeyCodes*, 128> table{};
  for (const Entry& entry : entries) table[static_cast<unsigned char>(entry.letter)] = entry.key;
  return table;
}();

// The keypad's keys in kitty's key reports, by their codes from 57399 on:
// those with PC codes of their own, and the digits and point, which are
// their characters (with Num Lock on) unless a modifier is held. The
// keypad's = and separator have no PC key.
constexpr unsigned kitty_keypad_first = 57399;
constexpr const KeyCodes* kitty_keypad_keys[] = {
    nullptr, nullptr, nullptr, nullptr,       nullptr,      nullptr,       nullptr,      nullptr,
    nullptr, nullptr, nullptr, &keypad_slash, &keypad_star, &keypad_minus, &keypad_plus, &keypad_enter,
    nullptr, nullptr, &left,   &right,        &up,          &down,         &page_up,     &page_down,
    &home,   &end,    &insert, &del,          &keypad_5,
};
constexpr char kitty_keypad_characters[] = "0123456789.";

constexpr const KeyCodes* kitty_keypad_key(unsigned code) {
  const unsigned i = code - kitty_keypad_first;
  return code >= kitty_keypad_first && i < std::size(kitty_keypad_keys) ? kitty_keypad_keys[i] : nullptr;
}

constexpr char kitty_keypad_character(unsigned code) {
  const unsigned i = code - kitty_keypad_first;
  return code >= kitty_keypad_first && i + 1 < std::size(kitty_keypad_characters) ? kitty_keypad_characters[i] : 0;
}

// The modifiers of `X` in `ESC [ X`, `ESC [ 1 ; m X` and the older
// `ESC [ m X` (likewise after ESC O). False when the numbers fit none of them.
constexpr bool lettered_modifiers(unsigned count, unsigned first, unsigned second, unsigned& modifiers) {
  if (count == 0) {
    modifiers = 0;
  } else if (count == 1 && first <= max_modifier_parameter) {
    modifiers = modifiers_of(first);
  } else if (count == 2 && first <= 1 && second <= max_modifier_parameter) {
    modifiers = modifiers_of(second);
  } else {
    return false;
  }
  return true;
}

constexpr bool is_continuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }
constexpr bool is_parameter_byte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool is_intermediate_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

void add(TerminalInputs& out, KeyStroke key) {
  if (!is_key(key)) return;
  // No byte completes more than three keys (ESC ESC [ then a control byte).
  assert(out.count < TerminalInputs::capacity);
  if (out.count < TerminalInputs::capacity) out.events[out.count++] = TerminalInput{TerminalInput::Kind::key, key};
}

void add_event(TerminalInputs& out, const TerminalInput& event) {
  assert(out.count < TerminalInputs::capacity);
  if (out.count < TerminalInputs::capacity) out.events[out.count++] = event;
}

void add_break(TerminalInputs& out) { add_event(out, TerminalInput{TerminalInput::Kind::ctrl_break, {}}); }

// The keys whose Ctrl sends the break byte: Ctrl-\, and Ctrl-4 on many
// terminals, the Linux console among them.
constexpr bool sends_break_byte_with_ctrl(unsigned code) {
  return code == '\\' || code == '|' || code == '4' || code == '$';
}

// A key reported by its character and modifiers: Ctrl with a key that sends
// the break byte is Ctrl-Break in these reports too (unless Alt is held,
// whose code wins as on the PC).
void add_reported_key(TerminalInputs& out, unsigned code, unsigned modifiers) {
  if ((modifiers & ctrl_bit) != 0 && (modifiers & (alt_bit | meta_bit)) == 0 && sends_break_byte_with_ctrl(code)) {
    add_break(out);
    return;
  }
  add(out, character_key(code, modifiers));
}

// ESC and one more byte: Alt with that key.
KeyStroke alt_key_of_byte(std::uint8_t byte) {
  switch (byte) {
    case 8:
    case 127:
      return backspace.alt;
    case 9:
      return tab.alt;
    case 10:  // ESC and a line feed: Alt with the Enter that sends it
    case 13:
      return enter.alt;
    case 0x1D:
      return typewriter_key_of[']']->alt;
    case 0x1E:
      return typewriter_key_of['6']->alt;
    case 0x1F:
      return typewriter_key_of['-']->alt;
    default:
      break;
  }
  // Ctrl+Alt+letter: Alt wins, as on the PC.
  if (byte >= 1 && byte <= 26) return typewriter_keys[byte - 1].alt;
  if (byte >= 0x20 && byte < 0x7F) return typewriter_key_of[byte]->alt;
  return no_key;
}

}  // namespace

TerminalInputs KeyDecoder::feed(std::uint8_t byte, std::int64_t now_ms) {
  TerminalInputs out;
  // The wait ran out before this byte came: what was pending stands alone.
  if (state_ != State::ground && now_ms >= deadline()) settle(out);
  for (;;) {
    switch (step(byte, now_ms, out)) {
      case Next::more:
        return out;
      case Next::done:
        state_ = State::ground;
        return out;
      case Next::again:
        // The byte cannot continue what is pending: that stands alone, and
        // the byte is decoded on its own.
        settle(out);
        break;
    }
  }
}

TerminalInputs KeyDecoder::expire(std::int64_t now_ms) {
  TerminalInputs out;
  if (state_ != State::ground && now_ms >= deadline()) settle(out);
  return out;
}

std::int64_t KeyDecoder::deadline() const {
  if (state_ == State::ground) return -1;
  const bool report = state_ == State::csi && marker_byte_ != 0;
  const std::int64_t wait_over = pending_since_ + (report ? report_wait_ms : escape_wait_ms);
  // What may begin one of the answers still to come waits for them.
  const bool may_begin_answer =
      state_ == State::escape || (state_ == State::csi && !after_escape_ && (length_ == 0 || marker_byte_ == '?'));
  return may_begin_answer ? std::max(wait_over, reports_until_) : wait_over;
}

void KeyDecoder::reset() { state_ = State::ground; }

void KeyDecoder::settle(TerminalInputs& out) {
  switch (state_) {
    case State::escape:
      add(out, esc.alone);
      break;
    case State::escape_escape:
      add(out, esc.alt);
      break;
    case State::csi:
    case State::ss3:
      // A bare ESC [ or ESC O was Alt+[ or Alt+O; anything longer is a
      // sequence cut short, dropped.
      if (length_ == 0) {
        if (after_escape_) add(out, esc.alt);
        add(out, typewriter_key_of[state_ == State::csi ? '[' : 'O']->alt);
      }
      break;
    case State::string_start:
      add(out, typewriter_key_of[operating_system_string_ ? ']' : 'P']->alt);
      break;
    default:
      // Half a mouse report, control string or UTF-8 character: dropped.
      break;
  }
  state_ = State::ground;
}

void KeyDecoder::begin_sequence(State state, bool after_escape) {
  state_ = state;
  after_escape_ = after_escape;
  length_ = 0;
  marker_byte_ = 0;
  intermediate_byte_ = 0;
  intermediate_ = false;
  malformed_ = false;
  parameter_index_ = 0;
  parameters_ = {};
  sub_index_ = 0;
  sub_parameters_ = 0;
  event_type_ = 0;
}

KeyDecoder::Next KeyDecoder::step(std::uint8_t byte, std::int64_t now_ms, TerminalInputs& out) {
  switch (state_) {
    case State::ground:
      return step_ground(byte, now_ms, out);
    case State::escape:
      return step_escape(byte, out);
    case State::escape_escape:
      if (byte != '[' && byte != 'O') return Next::again;
      begin_sequence(byte == '[' ? State::csi : State::ss3, true);
      return Next::more;
    case State::csi:
      return step_csi(byte, out);
    case State::ss3:
      return step_ss3(byte, out);
    case State::linux_function_key:
      // ESC [ [ A to ESC [ [ E: the Linux console's F1 to F5.
      if (!is_final_byte(byte)) return Next::again;
      if (byte >= 'A' && byte <= 'E') {
        constexpr const KeyCodes* keys[] = {&f1, &f2, &f3, &f4, &f5};
        add(out, pick(*keys[byte - 'A'], after_escape_ ? alt_bit : 0));
      }
      return Next::done;
    case State::mouse:
      return step_mouse(byte);
    case State::string_start: {
      const bool starts =
          operating_system_string_ ? byte >= '0' && byte <= '9' : is_parameter_byte(byte) || is_intermediate_byte(byte);
      if (!starts) return Next::again;
      state_ = State::control_string;
      return Next::more;
    }
    case State::control_string:
      // An OSC or DCS string ends at BEL or ST (ESC \); a control byte is a
      // key typed into a string that never ended.
      if (byte == 0x07) return Next::done;
      if (byte == escape_byte) state_ = State::control_string_escape;
      return byte < 0x20 && byte != escape_byte ? Next::again : Next::more;
    case State::control_string_escape:
      if (byte == '\\') return Next::done;
      // ESC ended the string without a proper terminator and begins
      // whatever comes next.
      state_ = State::escape;
      pending_since_ = now_ms;
      return step_escape(byte, out);
    case State::utf8:
      return step_utf8(byte, out);
  }
  return Next::done;
}

KeyDecoder::Next KeyDecoder::step_ground(std::uint8_t byte, std::int64_t now_ms, TerminalInputs& out) {
  if (byte == escape_byte) {
    pending_since_ = now_ms;
    state_ = State::escape;
    return Next::more;
  }
  if (byte >= 0x80) {
    // A UTF-8 lead begins a character; any other byte of 0x80 and above
    // cannot: dropped.
    if (!begin_utf8(byte, false)) return Next::done;
    pending_since_ = now_ms;
    return Next::more;
  }
  if (byte == 0) {
    // Ctrl+Space and Ctrl+2 send NUL; the PC gives 0 and 3 for Ctrl+2.
    add(out, extended(3));
  } else if (byte == break_byte) {
    add_break(out);
  } else if (byte == 0x7F || byte == 0x08) {
    add(out, backspace.alone);
  } else if (byte == '\n') {
    // A line feed comes from Ctrl+J, or from the keypad's Enter on terminals
    // that send LF for it: read as Enter, so that either Enter chooses.
    add(out, enter.alone);
  } else {
    add(out, plain(byte));
  }
  return Next::done;
}

KeyDecoder::Next KeyDecoder::step_escape(std::uint8_t byte, TerminalInputs& out) {
  switch (byte) {
    case '[':  // CSI
      begin_sequence(State::csi, false);
      return Next::more;
    case 'O':  // SS3
      begin_sequence(State::ss3, false);
      return Next::more;
    case escape_byte:
      state_ = State::escape_escape;
      return Next::more;
    case ']':  // OSC
    case 'P':  // DCS
      state_ = State::string_start;
      operating_system_string_ = byte == ']';
      return Next::more;
    case 0:
    case break_byte:
      // Esc, then Ctrl+Space or the break key on its own.
      return Next::again;
    default:
      break;
  }
  if (byte >= 0x80) {
    return begin_utf8(byte, true) ? Next::more : Next::again;
  }
  add(out, alt_key_of_byte(byte));
  return Next::done;
}

void KeyDecoder::parameter_byte(std::uint8_t byte) {
  // One case for each kind of byte, several of which spoil the sequence.
  // NOLINTNEXTLINE(bugprone-branch-clone)
  if (intermediate_) {
    // Parameters after an intermediate byte: not a well-formed sequence,
    // but still swallowed to its final byte.
    malformed_ = true;
  } else if (byte >= '0' && byte <= '9') {
    // A parameter's main value, or the event type; the other sub-parameters
    // (alternate keys, the text) mean nothing to the PC codes.
    std::uint16_t* value = sub_index_ == 0                            ? &parameters_[parameter_index_]
                           : parameter_index_ == 1 && sub_index_ == 1 ? &event_type_
                                                                      : nullptr;
    if (value != nullptr) {
      const unsigned next = *value * 10u + (byte - '0');
      *value = static_cast<std::uint16_t>(next > 0xFFFF ? 0xFFFF : next);
    }
  } else if (byte == ';') {
    sub_index_ = 0;
    if (parameter_index_ + 1u < max_parameters)
      ++parameter_index_;
    else
      malformed_ = true;
  } else if (byte == ':') {
    if (sub_index_ < 0xFF) ++sub_index_;
    sub_parameters_ |= static_cast<std::uint8_t>(1u << parameter_index_);
    // Beyond an event type the second parameter has none.
    if (parameter_index_ == 1 && sub_index_ > 1) malformed_ = true;
  } else if (length_ == 0) {
    marker_byte_ = byte;  // < = > ?: replies and reports, not keys
  } else {
    malformed_ = true;
  }
}

unsigned KeyDecoder::parameter_count() const { return length_ == 0 ? 0u : parameter_index_ + 1u; }

KeyDecoder::Next KeyDecoder::step_csi(std::uint8_t byte, TerminalInputs& out) {
  if (length_ == 0 && byte == '[') {
    state_ = State::linux_function_key;
    return Next::more;
  }
  if (length_ == 0 && byte == 'M') {
    state_ = State::mouse;
    mouse_left_ = 3;
    mouse_continuation_ = false;
    return Next::more;
  }
  if (is_final_byte(byte)) {
    finish_csi(byte, out);
    return Next::done;
  }
  if (is_parameter_byte(byte)) {
    parameter_byte(byte);
  } else if (is_intermediate_byte(byte)) {
    // rxvt ends Shift with a key number with `$`: `ESC [ 2 $`. Elsewhere
    // `$` is an intermediate byte, always after more than one number.
    if (byte == '$' && !intermediate_ && marker_byte_ == 0 && !malformed_ && length_ > 0 && parameter_index_ == 0) {
      finish_csi(byte, out);
      return Next::done;
    }
    intermediate_byte_ = intermediate_ ? 0 : byte;
    intermediate_ = true;
  } else {
    return Next::again;
  }
  if (length_ < 0xFF) ++length_;
  return Next::more;
}

KeyDecoder::Next KeyDecoder::step_ss3(std::uint8_t byte, TerminalInputs& out) {
  if (is_final_byte(byte)) {
    finish_ss3(byte, out);
    return Next::done;
  }
  if (!is_parameter_byte(byte)) return Next::again;
  parameter_byte(byte);
  if (length_ < 0xFF) ++length_;
  return Next::more;
}

KeyDecoder::Next KeyDecoder::step_mouse(std::uint8_t byte) {
  // Three bytes follow ESC [ M: the button and the column and row, each 32
  // more than its value. With large coordinates in UTF-8 mode a value may
  // take two bytes.
  if (mouse_continuation_) {
    mouse_continuation_ = false;
    const bool continues = is_continuation(byte);
    if (--mouse_left_ == 0) return continues ? Next::done : Next::again;
    if (continues) return Next::more;
  }
  // No coordinate is below 32: the report was cut short.
  if (byte < 0x20) return Next::again;
  if (byte >= 0xC2 && byte <= 0xDF) {
    mouse_continuation_ = true;
    return Next::more;
  }
  return --mouse_left_ == 0 ? Next::done : Next::more;
}

bool KeyDecoder::begin_utf8(std::uint8_t lead, bool after_escape) {
  utf8_.reset();
  if (utf8_.feed(lead) != Utf8Decoder::Step::more) return false;
  state_ = State::utf8;
  after_escape_ = after_escape;
  return true;
}

KeyDecoder::Next KeyDecoder::step_utf8(std::uint8_t byte, TerminalInputs& out) {
  switch (utf8_.feed(byte)) {
    case Utf8Decoder::Step::more:
      return Next::more;
    case Utf8Decoder::Step::invalid:
      // A broken character is dropped; the byte that broke it is its own.
      return Next::again;
    case Utf8Decoder::Step::done:
      break;
  }
  const char32_t code_point = utf8_.code_point();
  if (after_escape_) {
    const KeyStroke alt = alt_russian_letter(code_point);
    if (is_key(alt)) {
      add(out, alt);
      return Next::done;
    }
    add(out, esc.alone);
  }
  if (const std::optional<std::uint8_t> cp866 = unicode_to_cp866(code_point)) add(out, plain(*cp866));
  return Next::done;
}

// The terminal's answers to the program's queries: DECRQM's report of a DEC
// private mode's setting (DECRPM, `ESC [ ? mode ; setting $ y`) and the
// primary device attributes (DA, `ESC [ ? ... c`, with as many parameters as
// the terminal has features). The one place either is recognised, by the
// keys' decoder and by the signal handlers alike. Returns whether the
// sequence was one.
bool KeyDecoder::finish_report(std::uint8_t final_byte, TerminalInputs& out) const {
  if (marker_byte_ != '?') return false;
  if (final_byte == 'c' && !intermediate_) {
    add_event(out, TerminalInput{TerminalInput::Kind::device_attributes, {}});
    return true;
  }
  if (final_byte == 'y' && intermediate_byte_ == '$' && !malformed_ && parameter_count() == 2) {
    TerminalInput report{TerminalInput::Kind::mode_report, {}};
    report.mode = parameters_[0];
    report.setting = static_cast<std::uint8_t>(std::min<unsigned>(parameters_[1], 0xFF));
    add_event(out, report);
    return true;
  }
  return false;
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, TerminalInputs& out) const {
  if (!after_escape_ && finish_report(final_byte, out)) return;
  if (marker_byte_ != 0 || malformed_ || intermediate_) return;
  // kitty's key reports: a key let go is no keystroke, and only `u` reports
  // carry sub-parameters beyond the event type (alternate keys, the text).
  if (event_type_ > 2) return;
  if (final_byte != 'u' && (sub_parameters_ & ~2u) != 0) return;
  const unsigned count = parameter_count();
  const unsigned first = parameters_[0];
  const unsigned second = parameters_[1];
  const unsigned escape_alt = after_escape_ ? alt_bit : 0;
  if (const KeyCodes* key = lettered_key(final_byte); key != nullptr || final_byte == 'Z') {
    // `ESC [ X`, `ESC [ 1 ; m X`, and the older `ESC [ m X`.
    unsigned modifiers = 0;
    if (!lettered_modifiers(count, first, second, modifiers)) return;
    if (final_byte == 'Z') {
      key = &tab;
      modifiers |= shift_bit;
    }
    add(out, pick(*key, modifiers | escape_alt));
    return;
  }
  switch (final_byte) {
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      // rxvt: Shift with an arrow.
      if (count == 0) add(out, pick(*rxvt_arrows[final_byte - 'a'], shift_bit | escape_alt));
      return;
    case '~':
    case '$':
    case '^':
    case '@': {
      if (final_byte == '~' && count == 3 && first == 27) {
        if (second <= max_modifier_parameter) add_reported_key(out, parameters_[2], modifiers_of(second) | escape_alt);
        return;
      }
      const NumberedKey key = numbered_key(first);
      if (key.key == nullptr) return;  // bracketed paste markers and the like
      unsigned modifiers = key.shifted ? shift_bit : 0;
      if (final_byte == '~' && count == 2 && second <= max_modifier_parameter)
        modifiers |= modifiers_of(second);
      else if (count != 1)
        return;
      // rxvt: `$` Shift, `^` Ctrl, `@` Ctrl and Shift.
      if (final_byte == '$') modifiers |= shift_bit;
      if (final_byte == '^') modifiers |= ctrl_bit;
      if (final_byte == '@') modifiers |= ctrl_bit | shift_bit;
      add(out, pick(*key.key, modifiers | escape_alt));
      return;
    }
    case 'u':
      // `ESC [ code ; modifiers u`, and kitty's `ESC [ code : alternates ;
      // modifiers : event ; text u`.
      if (count >= 1 && second <= max_modifier_parameter) {
        if (const KeyCodes* key = kitty_keypad_key(first)) {
          add(out, pick(*key, modifiers_of(second) | escape_alt));
        } else if (const char digit = kitty_keypad_character(first); digit != 0) {
          if (modifiers_of(second) == 0 && escape_alt == 0) add(out, plain(digit));
        } else {
          add_reported_key(out, first, modifiers_of(second) | escape_alt);
        }
      }
      return;
    default:
      // Focus reports, cursor position reports, mouse reports and every
      // other sequence that is not a key.
      return;
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte, TerminalInputs& out) const {
  if (marker_byte_ != 0 || malformed_) return;
  unsigned modifiers = 0;
  if (!lettered_modifiers(parameter_count(), parameters_[0], parameters_[1], modifiers)) return;
  if (after_escape_) modifiers |= alt_bit;
  if (const KeyCodes* key = lettered_key(final_byte)) {
    add(out, pick(*key, modifiers));
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    // rxvt: Ctrl with an arrow.
    add(out, pick(*rxvt_arrows[final_byte - 'a'], modifiers | ctrl_bit));
  } else if ((final_byte >= 'p' && final_byte <= 'y') || final_byte == 'n') {
    // The keypad's digits and point in application keypad mode.
    if (modifiers == 0) add(out, plain(final_byte == 'n' ? '.' : '0' + (final_byte - 'p')));
  } else if (const KeyCodes* keypad_key = keypad_keys[final_byte]) {
    add(out, pick(*keypad_key, modifiers));
  }
}

}  // namespace console
