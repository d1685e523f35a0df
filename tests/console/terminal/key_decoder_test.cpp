// The key decoder: every terminal form of every PC key, split input, the
// wait after ESC, sequences that are not keys, UTF-8 and the break key.
//
// Keys are written as in the PC key table: a number N is an extended key
// (0 and then N), cN is the plain character N, "brk" is Ctrl-Break. The
// terminal's answers are "?M=S" (DEC private mode M has setting S) and "da"
// (device attributes).
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using console::KeyDecoder;
using console::TerminalInput;
using console::TerminalInputs;

constexpr std::int64_t wait_ms = KeyDecoder::escape_wait_ms;

std::string describe(const TerminalInput& event) {
  if (event.kind == TerminalInput::Kind::ctrl_break) return "brk";
  if (event.kind == TerminalInput::Kind::device_attributes) return "da";
  if (event.kind == TerminalInput::Kind::mode_report)
    return "?" + std::to_string(event.mode) + "=" + std::to_string(event.setting);
  const auto& key = event.key;
  if (key.character != 0 && key.scan != 0)
    return "c" + std::to_string(key.character) + "+scan" + std::to_string(key.scan);  // never valid
  if (key.character != 0) return "c" + std::to_string(key.character);
  return std::to_string(key.scan);
}

void append(std::string& keys, const TerminalInputs& events) {
  for (const TerminalInput& event : events) {
    if (!keys.empty()) keys += ' ';
    keys += describe(event);
  }
}

// Shows bytes the way the key table writes them.
std::string shown(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      text += "\\e";
    } else if (b < 0x20 || b >= 0x7F) {
      static constexpr char hex[] = "0123456789abcdef";
      text += "\\x";
      text += hex[b >> 4];
      text += hex[b & 15];
    } else {
      text += c;
    }
  }
  return text;
}

struct Decoded {
  std::string keys;     // everything the bytes gave, the wait's end included
  std::string at_once;  // what the feeds gave before any wait ran out
  bool waited = false;  // something was still pending after the last byte
};

// Feeds the bytes starting at `start`, each `step_ms` after the one before,
// then lets the wait run out.
Decoded decode(KeyDecoder& decoder, const std::string& bytes, std::int64_t step_ms = 0, std::int64_t start = 1000) {
  Decoded result;
  std::int64_t now = start;
  for (const char c : bytes) {
    append(result.keys, decoder.feed(static_cast<std::uint8_t>(c), now));
    now += step_ms;
  }
  result.at_once = result.keys;
  const std::int64_t deadline = decoder.deadline();
  result.waited = deadline >= 0;
  if (result.waited) {
    EXPECT_GT(deadline, now - step_ms) << shown(bytes) << ": the wait was already over";
    EXPECT_LE(deadline, now - step_ms + wait_ms) << shown(bytes);
    append(result.keys, decoder.expire(deadline));
  }
  EXPECT_EQ(decoder.deadline(), -1) << shown(bytes) << ": still pending after the wait";
  return result;
}

Decoded decode(const std::string& bytes, std::int64_t step_ms = 0) {
  KeyDecoder decoder;
  return decode(decoder, bytes, step_ms);
}

struct Case {
  std::string bytes;
  std::string keys;
};

// The forms that are complete only once the wait has shown nothing follows.
bool needs_the_wait(const std::string& bytes) {
  return bytes == "\033" || bytes == "\033\033" || bytes == "\033[" || bytes == "\033O" || bytes == "\033]" ||
         bytes == "\033P";
}

// Checks one form fed at once, spread over nearly the whole wait, and
// followed at once by another key, which must come through untouched.
void check_form(const Case& c) {
  SCOPED_TRACE(shown(c.bytes));
  const Decoded whole = decode(c.bytes);
  EXPECT_EQ(whole.keys, c.keys);
  EXPECT_EQ(whole.waited, needs_the_wait(c.bytes)) << "decided at the wrong time";
  if (!whole.waited) {
    EXPECT_EQ(whole.at_once, c.keys);
  }

  if (c.bytes.size() > 1) {
    const std::int64_t step = (wait_ms - 1) / static_cast<std::int64_t>(c.bytes.size() - 1);
    EXPECT_EQ(decode(c.bytes, step).keys, c.keys) << "split " << step << " ms apart";
  }
  if (!needs_the_wait(c.bytes)) {
    const std::string with_next = c.keys.empty() ? "c75" : c.keys + " c75";
    EXPECT_EQ(decode(c.bytes + "K").keys, with_next);
    if (static_cast<std::int64_t>(c.bytes.size()) < wait_ms) {
      EXPECT_EQ(decode(c.bytes + "K", 1).keys, with_next);
    }
  }
}

// ---------------------------------------------------------------------------
// The PC key table: each key's codes and the bytes terminals send for it.

struct KeyRow {
  const char* key;
  // Alone, with Shift, with Ctrl, with Alt: "N", "cN", or "-" for no code.
  std::array<std::string, 4> pc;
  std::array<std::vector<std::string>, 4> forms;
};

const std::vector<KeyRow>& gray_keys() {
  static const std::vector<KeyRow> rows = {
      {"Up",
       {"72", "72", "141", "152"},
       {{{"\033[A", "\033OA"}, {"\033[1;2A", "\033[a"}, {"\033[1;5A", "\033Oa"}, {"\033[1;3A", "\033\033[A"}}}},
      {"Down",
       {"80", "80", "145", "160"},
       {{{"\033[B", "\033OB"}, {"\033[1;2B", "\033[b"}, {"\033[1;5B", "\033Ob"}, {"\033[1;3B", "\033\033[B"}}}},
      {"Right",
       {"77", "77", "116", "157"},
       {{{"\033[C", "\033OC"}, {"\033[1;2C", "\033[c"}, {"\033[1;5C", "\033Oc"}, {"\033[1;3C", "\033\033[C"}}}},
      {"Left",
       {"75", "75", "115", "155"},
       {{{"\033[D", "\033OD"}, {"\033[1;2D", "\033[d"}, {"\033[1;5D", "\033Od"}, {"\033[1;3D", "\033\033[D"}}}},
      {"Home",
       {"71", "71", "119", "151"},
       {{{"\033[H", "\033OH", "\033[1~", "\033[7~"},
         {"\033[1;2H", "\033[7$"},
         {"\033[1;5H", "\033[7^"},
         {"\033[1;3H", "\033\033[7~"}}}},
      {"End",
       {"79", "79", "117", "159"},
       {{{"\033[F", "\033OF", "\033[4~", "\033[8~"},
         {"\033[1;2F", "\033[8$"},
         {"\033[1;5F", "\033[8^"},
         {"\033[1;3F", "\033\033[8~"}}}},
      {"PgUp", {"73", "73", "132", "153"}, {{{"\033[5~"}, {}, {"\033[5;5~", "\033[5^"}, {"\033[5;3~", "\033\033[5~"}}}},
      {"PgDn", {"81", "81", "118", "161"}, {{{"\033[6~"}, {}, {"\033[6;5~", "\033[6^"}, {"\033[6;3~", "\033\033[6~"}}}},
      {"Insert",
       {"82", "82", "146", "162"},
       {{{"\033[2~"}, {}, {"\033[2;5~", "\033[2^"}, {"\033[2;3~", "\033\033[2~"}}}},
      {"Delete",
       {"83", "83", "147", "163"},
       {{{"\033[3~"}, {"\033[3;2~", "\033[3$"}, {"\033[3;5~", "\033[3^"}, {"\033[3;3~", "\033\033[3~"}}}},
      {"Keypad 5",
       {"76", "c53", "143", "-"},
       {{{"\033[E", "\033OE", "\033[G", "\033OG"}, {"\033[1;2E"}, {"\033[1;5E"}, {"\033[1;3E"}}}},
      {"F1",
       {"59", "84", "94", "104"},
       {{{"\033OP", "\033[11~", "\033[[A"}, {"\033[1;2P"}, {"\033[1;5P", "\033[11^"}, {"\033[1;3P", "\033\033[11~"}}}},
      {"F2",
       {"60", "85", "95", "105"},
       {{{"\033OQ", "\033[12~", "\033[[B"}, {"\033[1;2Q"}, {"\033[1;5Q", "\033[12^"}, {"\033[1;3Q", "\033\033[12~"}}}},
      {"F3",
       {"61", "86", "96", "106"},
       {{{"\033OR", "\033[13~", "\033[[C"},
         {"\033[1;2R", "\033[25~"},
         {"\033[1;5R", "\033[13^"},
         {"\033[1;3R", "\033\033[13~"}}}},
      {"F4",
       {"62", "87", "97", "107"},
       {{{"\033OS", "\033[14~", "\033[[D"},
         {"\033[1;2S", "\033[26~"},
         {"\033[1;5S", "\033[14^"},
         {"\033[1;3S", "\033\033[14~"}}}},
      {"F5",
       {"63", "88", "98", "108"},
       {{{"\033[15~", "\033[[E"},
         {"\033[15;2~", "\033[28~"},
         {"\033[15;5~", "\033[15^"},
         {"\033[15;3~", "\033\033[15~"}}}},
      {"F6",
       {"64", "89", "99", "109"},
       {{{"\033[17~"}, {"\033[17;2~", "\033[29~"}, {"\033[17;5~", "\033[17^"}, {"\033[17;3~", "\033\033[17~"}}}},
      {"F7",
       {"65", "90", "100", "110"},
       {{{"\033[18~"}, {"\033[18;2~", "\033[31~"}, {"\033[18;5~", "\033[18^"}, {"\033[18;3~", "\033\033[18~"}}}},
      {"F8",
       {"66", "91", "101", "111"},
       {{{"\033[19~"}, {"\033[19;2~", "\033[32~"}, {"\033[19;5~", "\033[19^"}, {"\033[19;3~", "\033\033[19~"}}}},
      {"F9",
       {"67", "92", "102", "112"},
       {{{"\033[20~"}, {"\033[20;2~", "\033[33~"}, {"\033[20;5~", "\033[20^"}, {"\033[20;3~", "\033\033[20~"}}}},
      {"F10",
       {"68", "93", "103", "113"},
       {{{"\033[21~"}, {"\033[21;2~", "\033[34~"}, {"\033[21;5~", "\033[21^"}, {"\033[21;3~", "\033\033[21~"}}}},
      {"F11",
       {"133", "135", "137", "139"},
       {{{"\033[23~"}, {"\033[23;2~", "\033[23$"}, {"\033[23;5~", "\033[23^"}, {"\033[23;3~", "\033\033[23~"}}}},
      {"F12",
       {"134", "136", "138", "140"},
       {{{"\033[24~"}, {"\033[24;2~", "\033[24$"}, {"\033[24;5~", "\033[24^"}, {"\033[24;3~", "\033\033[24~"}}}},
  };
  return rows;
}

const std::vector<KeyRow>& other_keys() {
  static const std::vector<KeyRow> rows = {
      {"Tab", {"c9", "15", "148", "165"}, {{{"\t"}, {"\033[Z"}, {"\033[27;5;9~"}, {"\033\t"}}}},
      {"Backspace", {"c8", "c8", "c127", "14"}, {{{"\x7f", "\b"}, {}, {}, {"\033\x7f", "\033\b"}}}},
      // A line feed is Ctrl+J, or the keypad's Enter on a terminal that sends
      // LF for it: read as Enter, so that Enter always chooses.
      {"Enter", {"c13", "c13", "c10", "28"}, {{{"\r", "\n"}, {}, {"\033[13;5u"}, {"\033\r", "\033\n"}}}},
      {"Keypad Enter", {"c13", "c13", "c10", "166"}, {{{"\033OM"}, {}, {}, {}}}},
      {"Esc", {"c27", "c27", "c27", "1"}, {{{"\033"}, {}, {}, {"\033\033"}}}},
      {"Space", {"c32", "c32", "c32", "c32"}, {{{" "}, {}, {}, {"\033 "}}}},
      {"Keypad *", {"c42", "c42", "150", "55"}, {{{"*", "\033Oj"}, {}, {}, {}}}},
      {"Keypad -", {"c45", "c45", "142", "74"}, {{{"-", "\033Om"}, {}, {}, {}}}},
      {"Keypad +", {"c43", "c43", "144", "78"}, {{{"+", "\033Ok", "\033Ol"}, {}, {}, {}}}},
      {"Keypad /", {"c47", "c47", "149", "164"}, {{{"/", "\033Oo"}, {}, {}, {}}}},
      {"2 @", {"c50", "c64", "3", "121"}, {{{"2"}, {"@"}, {"\0"s}, {"\0332", "\033@"}}}},
      {"1 !", {"c49", "c33", "-", "120"}, {{{"1"}, {"!"}, {}, {"\0331", "\033!"}}}},
      {"3 #", {"c51", "c35", "-", "122"}, {{{"3"}, {"#"}, {}, {"\0333", "\033#"}}}},
      {"4 $", {"c52", "c36", "-", "123"}, {{{"4"}, {"$"}, {}, {"\0334", "\033$"}}}},
      {"5 %", {"c53", "c37", "-", "124"}, {{{"5"}, {"%"}, {}, {"\0335", "\033%"}}}},
      {"6 ^", {"c54", "c94", "c30", "125"}, {{{"6"}, {"^"}, {"\x1e"}, {"\0336", "\033^"}}}},
      {"7 &", {"c55", "c38", "-", "126"}, {{{"7"}, {"&"}, {}, {"\0337", "\033&"}}}},
      {"8 *", {"c56", "c42", "-", "127"}, {{{"8"}, {"*"}, {}, {"\0338", "\033*"}}}},
      {"9 (", {"c57", "c40", "-", "128"}, {{{"9"}, {"("}, {}, {"\0339", "\033("}}}},
      {"0 )", {"c48", "c41", "-", "129"}, {{{"0"}, {")"}, {}, {"\0330", "\033)"}}}},
      {"- _", {"c45", "c95", "c31", "130"}, {{{"-"}, {"_"}, {"\x1f"}, {"\033-", "\033_"}}}},
      {"= +", {"c61", "c43", "-", "131"}, {{{"="}, {"+"}, {}, {"\033=", "\033+"}}}},
      {"[ {", {"c91", "c123", "c27", "26"}, {{{"["}, {"{"}, {}, {"\033[", "\033{"}}}},
      {"] }", {"c93", "c125", "c29", "27"}, {{{"]"}, {"}"}, {"\x1d"}, {"\033]", "\033}"}}}},
      {"; :", {"c59", "c58", "-", "39"}, {{{";"}, {":"}, {}, {"\033;", "\033:"}}}},
      {"' \"", {"c39", "c34", "-", "40"}, {{{"'"}, {"\""}, {}, {"\033'", "\033\""}}}},
      {"` ~", {"c96", "c126", "-", "41"}, {{{"`"}, {"~"}, {}, {"\033`", "\033~"}}}},
      // Ctrl+\ is the break key, not the PC's character 28.
      {"\\ |", {"c92", "c124", "brk", "43"}, {{{"\\"}, {"|"}, {"\x1c"}, {"\033\\", "\033|"}}}},
      {", <", {"c44", "c60", "-", "51"}, {{{","}, {"<"}, {}, {"\033,", "\033<"}}}},
      {". >", {"c46", "c62", "-", "52"}, {{{"."}, {">"}, {}, {"\033.", "\033>"}}}},
      {"/ ?", {"c47", "c63", "-", "53"}, {{{"/"}, {"?"}, {}, {"\033/", "\033?"}}}},
  };
  return rows;
}

// Alt+letter scan codes, A to Z.
constexpr int letter_alt_codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::vector<KeyRow> letter_keys() {
  std::vector<KeyRow> rows;
  for (int i = 0; i < 26; ++i) {
    const char small = static_cast<char>('a' + i);
    const char capital = static_cast<char>('A' + i);
    // Ctrl+J sends a line feed, which is read as Enter: its own code comes
    // only from a key report.
    const std::string ctrl = small == 'j' ? "\033[106;5u" : std::string(1, static_cast<char>(i + 1));
    rows.push_back(
        {"letter",
         {"c" + std::to_string(small), "c" + std::to_string(capital), "c" + std::to_string(i + 1),
          std::to_string(letter_alt_codes[i])},
         {{{std::string(1, small)}, {std::string(1, capital)}, {ctrl}, {"\033"s + small, "\033"s + capital}}}});
  }
  return rows;
}

std::string expected(const std::string& pc) { return pc == "-" ? "" : pc; }

void check_rows(const std::vector<KeyRow>& rows) {
  static constexpr const char* columns[] = {"alone", "Shift", "Ctrl", "Alt"};
  for (const KeyRow& row : rows)
    for (int column = 0; column < 4; ++column)
      for (const std::string& bytes : row.forms[column]) {
        SCOPED_TRACE(std::string(row.key) + " " + columns[column] + ": " + shown(bytes));
        check_form({bytes, expected(row.pc[column])});
      }
}

TEST(KeyDecoderTest, GrayAndFunctionKeysInEveryTerminalForm) { check_rows(gray_keys()); }

TEST(KeyDecoderTest, TypewriterAndKeypadKeysInEveryTerminalForm) {
  check_rows(other_keys());
  check_rows(letter_keys());
}

// The PC code for an xterm modifier parameter: Alt (or Meta) first, then
// Ctrl, then Shift.
const std::string& code_for_modifier(const KeyRow& row, int parameter) {
  const int bits = parameter - 1;
  if (bits & (2 | 8)) return row.pc[3];
  if (bits & 4) return row.pc[2];
  if (bits & 1) return row.pc[1];
  return row.pc[0];
}

TEST(KeyDecoderTest, XtermModifierParametersPickTheStrongestModifier) {
  struct Form {
    const char* key;
    char final_byte;  // ESC [ 1 ; m X
    int number;       // ESC [ n ; m ~, 0 for none
  };
  const Form forms[] = {
      {"Up", 'A', 0},  {"Down", 'B', 0},     {"Right", 'C', 0}, {"Left", 'D', 0}, {"Home", 'H', 1},
      {"End", 'F', 4}, {"Keypad 5", 'E', 0}, {"F1", 'P', 11},   {"F2", 'Q', 12},  {"F3", 'R', 13},
      {"F4", 'S', 14}, {"PgUp", 0, 5},       {"PgDn", 0, 6},    {"Insert", 0, 2}, {"Delete", 0, 3},
      {"F5", 0, 15},   {"F6", 0, 17},        {"F7", 0, 18},     {"F8", 0, 19},    {"F9", 0, 20},
      {"F10", 0, 21},  {"F11", 0, 23},       {"F12", 0, 24},    {"Home", 0, 7},   {"End", 0, 8},
  };
  for (const Form& form : forms) {
    const KeyRow* row = nullptr;
    for (const KeyRow& r : gray_keys())
      if (std::string(r.key) == form.key) row = &r;
    ASSERT_NE(row, nullptr) << form.key;
    for (int m = 1; m <= 16; ++m) {
      SCOPED_TRACE(std::string(form.key) + " with modifier parameter " + std::to_string(m));
      const std::string want = expected(code_for_modifier(*row, m));
      const std::string alt = expected(row->pc[3]);
      const std::string mod = std::to_string(m);
      if (form.final_byte != 0) {
        check_form({"\033[1;" + mod + form.final_byte, want});
        // rxvt's ESC before a sequence adds Alt to whatever it says.
        check_form({"\033\033[1;" + mod + form.final_byte, alt});
        if (m > 1) {
          // Older xterms: the modifier alone, in either cursor mode.
          check_form({"\033[" + mod + form.final_byte, want});
          check_form({"\033O" + mod + form.final_byte, want});
        }
      }
      if (form.number != 0) check_form({"\033[" + std::to_string(form.number) + ";" + mod + "~", want});
    }
  }
}

TEST(KeyDecoderTest, KeysReportedByCharacterAndModifiers) {
  // xterm's modifyOtherKeys and the `CSI u` reports some terminals can be left sending.
  const Case cases[] = {
      {"\033[27;5;9~", "148"}, {"\033[27;2;9~", "15"},   {"\033[27;3;13~", "28"},  {"\033[27;5;13~", "c10"},
      {"\033[27;5;97~", "c1"}, {"\033[27;2;65~", "c65"}, {"\033[27;7;120~", "45"}, {"\033[27;5;50~", "3"},
      {"\033[27;5;49~", ""},   {"\033[97u", "c97"},      {"\033[97;2u", "c65"},    {"\033[97;5u", "c1"},
      {"\033[97;3u", "30"},    {"\033[49;2u", "c33"},    {"\033[13u", "c13"},      {"\033[27u", "c27"},
      {"\033[27;3u", "1"},     {"\033[127u", "c8"},      {"\033[127;5u", "c127"},  {"\033[127;3u", "14"},
      {"\033[9;2u", "15"},     {"\033[1103u", "c239"},   {"\033[1103;2u", "c159"}, {"\033[1081;3u", "16"},
      {"\033[57441u", ""},     {"\033[99999999u", ""},
  };
  for (const Case& c : cases) check_form(c);
}

TEST(KeyDecoderTest, CtrlBreakReportedByCharacterAndModifiers) {
  // Ctrl-\ and Ctrl-4 send the break byte; reported, with Shift or a lock
  // key too, they are Ctrl-Break all the same. With Alt the Alt code wins, as
  // on the PC, and without Ctrl they are the characters.
  const Case cases[] = {
      {"\033[27;5;92~", "brk"}, {"\033[92;5u", "brk"},  {"\033[27;6;92~", "brk"},  {"\033[27;6;124~", "brk"},
      {"\033[124;6u", "brk"},   {"\033[92;6u", "brk"},  {"\033[92;69u", "brk"},    {"\033[92;133u", "brk"},
      {"\033[27;5;52~", "brk"}, {"\033[52;5u", "brk"},  {"\033[27;6;36~", "brk"},  {"\033[36;6u", "brk"},
      {"\033\033[92;5u", "43"}, {"\033[92;7u", "43"},   {"\033[27;7;92~", "43"},   {"\033[52;7u", "123"},
      {"\033[92u", "c92"},      {"\033[92;2u", "c124"}, {"\033[27;2;92~", "c124"}, {"\033[52;2u", "c36"},
  };
  for (const Case& c : cases) check_form(c);
}

// kitty's key reports, as a terminal left in its protocol by an earlier
// program sends them: sub-parameters for the alternate keys, the event type
// and the text. A press and a repeat are the key, a release is nothing, and
// the keypad's own codes are the keypad's keys.
TEST(KeyDecoderTest, KittyKeyReportsGivePressesAndRepeatsOnly) {
  const Case cases[] = {
      {"\033[92;5:1u", "brk"},
      {"\033[92;5:2u", "brk"},
      {"\033[92;5:3u", ""},
      {"\033[92:124;6u", "brk"},
      {"\033[13;1:1u", "c13"},
      {"\033[13;1:3u", ""},
      {"\033[1;1:1C", "77"},
      {"\033[1;1:2D", "75"},
      {"\033[1;1:3C", ""},
      {"\033[1;5:1C", "116"},
      {"\033[15;1:1~", "63"},
      {"\033[15;1:3~", ""},
      {"\033[97;5:1u", "c1"},
      {"\033[97:65;2:1;65u", "c65"},
      {"\033[97;;97u", "c97"},
      {"\033[97;1:9u", ""},
      {"\033[1;1:1:1C", ""},
      {"\033[1:2;1:1C", ""},
      {"\033[57441u", ""},
      {"\033[57441;2:3u", ""},
      // The keypad: Enter, the operators, the digits and point (characters
      // only without a modifier), the keys Num Lock turns into arrows.
      {"\033[57414u", "c13"},
      {"\033[57414;1:1u", "c13"},
      {"\033[57414;1:3u", ""},
      {"\033[57414;3u", "166"},
      {"\033[57410u", "c47"},
      {"\033[57411u", "c42"},
      {"\033[57412u", "c45"},
      {"\033[57413;5u", "144"},
      {"\033[57399u", "c48"},
      {"\033[57408u", "c57"},
      {"\033[57409u", "c46"},
      {"\033[57399;5u", ""},
      {"\033[57415u", ""},
      {"\033[57416u", ""},
      {"\033[57417u", "75"},
      {"\033[57419;5u", "141"},
      {"\033[57422u", "81"},
      {"\033[57426u", "83"},
      {"\033[57427u", "76"},
      {"\033[57428u", ""},
  };
  for (const Case& c : cases) check_form(c);
}

// ---------------------------------------------------------------------------
// The wait after ESC.

TEST(KeyDecoderTest, LoneEscGivesNothingUntilItsWaitIsOver) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.deadline(), -1);
  std::string keys;
  append(keys, decoder.feed(0x1B, 100));
  EXPECT_EQ(keys, "");
  EXPECT_EQ(decoder.deadline(), 100 + wait_ms);
  append(keys, decoder.expire(100 + wait_ms - 1));
  EXPECT_EQ(keys, "");
  EXPECT_EQ(decoder.deadline(), 100 + wait_ms);
  append(keys, decoder.expire(100 + wait_ms));
  EXPECT_EQ(keys, "c27");
  EXPECT_EQ(decoder.deadline(), -1);
  append(keys, decoder.expire(100 + 10 * wait_ms));
  EXPECT_EQ(keys, "c27") << "settled twice";
}

TEST(KeyDecoderTest, EscThenALetterIsAltWithinTheWaitAndTwoKeysAfterIt) {
  for (const char letter : {'x', 'X'}) {
    KeyDecoder within;
    std::string keys;
    append(keys, within.feed(0x1B, 0));
    append(keys, within.feed(static_cast<std::uint8_t>(letter), wait_ms - 1));
    EXPECT_EQ(keys, "45") << letter;

    // The letter came too late: the ESC was the Esc key, settled as the
    // letter's byte arrives even though nobody called expire.
    KeyDecoder late;
    keys.clear();
    append(keys, late.feed(0x1B, 0));
    append(keys, late.feed(static_cast<std::uint8_t>(letter), wait_ms));
    EXPECT_EQ(keys, "c27 c" + std::to_string(letter)) << letter;
  }
}

TEST(KeyDecoderTest, TheWaitIsCountedFromTheStartOfTheSequence) {
  KeyDecoder decoder;
  std::string keys;
  append(keys, decoder.feed(0x1B, 0));
  append(keys, decoder.feed('[', wait_ms - 5));
  EXPECT_EQ(decoder.deadline(), wait_ms);
  // ESC [ on its own by then: Alt+[, and the late byte is a key of its own.
  append(keys, decoder.feed('A', wait_ms));
  EXPECT_EQ(keys, "26 c65");
  EXPECT_EQ(decoder.deadline(), -1);
}

TEST(KeyDecoderTest, ASequenceStillUnfinishedWhenTheWaitEndsIsDropped) {
  // The rest of it then arrives as keys of its own: a terminal sends a
  // sequence in one write, so only a stalled line can cut one.
  KeyDecoder decoder;
  std::string keys;
  for (const char c : std::string("\033[1;5")) append(keys, decoder.feed(static_cast<std::uint8_t>(c), 0));
  append(keys, decoder.expire(wait_ms));
  EXPECT_EQ(keys, "");
  append(keys, decoder.feed('C', wait_ms + 1));
  EXPECT_EQ(keys, "c67");
}

TEST(KeyDecoderTest, AByteThatRulesASequenceOutDecidesAtOnce) {
  const Case cases[] = {
      {"\033\x1c", "c27 brk"},     {"\033\0"s, "c27 3"},       {"\033\x80", "c27"},         {"\033\xff", "c27"},
      {"\033[\r", "26 c13"},       {"\033[\033[A", "26 72"},   {"\033O\x7f", "24 c8"},      {"\033O ", "24 c32"},
      {"\033\033\r", "1 c13"},     {"\033\033\033[B", "1 80"}, {"\033\033[\r", "1 26 c13"}, {"\033\033O\t", "1 24 c9"},
      {"\033]x", "27 c120"},       {"\033Px", "25 c120"},      {"\033P\033", "25"},         {"\033[1;\r", "c13"},
      {"\033[12\x1c", "brk"},      {"\033O5\r", "c13"},        {"\033[[\r", "c13"},         {"\033[[1", "c49"},
      {"\033[1\xd0\x90", "c128"},  {"\033\x01", "30"},         {"\033\x1a", "44"},          {"\033\x1d", "27"},
      {"\033\x1f", "130"},         {"\033\x1e", "125"},        {"\033]0;t\r", "c13"},       {"\033P1$\x1c", "brk"},
      {"\033]0;t\033\\\r", "c13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    KeyDecoder decoder;
    const Decoded d = decode(decoder, c.bytes);
    EXPECT_EQ(d.at_once, c.keys);
    // The last byte settled everything before it except an ESC it starts.
    EXPECT_EQ(d.waited, c.bytes.back() == '\033');
    if (c.bytes.back() != '\033') {
      EXPECT_EQ(d.keys, c.keys);
    }
  }
}

TEST(KeyDecoderTest, WhatTheWaitSettles) {
  const Case cases[] = {
      {"\033", "c27"},       {"\033\033", "1"}, {"\033[", "26"},    {"\033O", "24"},      {"\033\033[", "1 26"},
      {"\033\033O", "1 24"}, {"\033]", "27"},   {"\033P", "25"},    {"\033[1;5", ""},     {"\033O5", ""},
      {"\033[[", ""},        {"\033[M !", ""},  {"\033[M\xc3", ""}, {"\033]11;rgb", ""},  {"\033P1$r", ""},
      {"\033]0;t\033", ""},  {"\xd0", ""},      {"\xe2\x94", ""},   {"\xf0\x9f\x98", ""}, {"\033\xd0", ""},
      {"\033\033[1;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    KeyDecoder decoder;
    const Decoded d = decode(decoder, c.bytes);
    EXPECT_TRUE(d.waited);
    EXPECT_EQ(d.at_once, "");
    EXPECT_EQ(d.keys, c.keys);
    // Nothing of the cut sequence lingers: the next key is itself.
    EXPECT_EQ(decode(decoder, "K").keys, "c75");
  }
}

// A sequence with a private marker is no key: only a terminal sends one,
// and over a slow link its bytes may come far apart. It waits for its rest
// far longer than an ESC, and what is cut short is still dropped whole.
TEST(KeyDecoderTest, ASequenceWithAPrivateMarkerWaitsLongForItsRest) {
  static_assert(KeyDecoder::report_wait_ms >= 20 * wait_ms);
  KeyDecoder decoder;
  std::string keys;
  for (const char c : std::string("\033[?")) append(keys, decoder.feed(static_cast<std::uint8_t>(c), 0));
  EXPECT_EQ(decoder.deadline(), KeyDecoder::report_wait_ms);
  std::int64_t now = 0;
  for (const char c : std::string("7;2$y"))
    append(keys, decoder.feed(static_cast<std::uint8_t>(c), now += 3 * wait_ms));
  EXPECT_EQ(keys, "?7=2");
  EXPECT_EQ(decoder.deadline(), -1);

  keys.clear();
  for (const char c : std::string("\033[?62;2")) append(keys, decoder.feed(static_cast<std::uint8_t>(c), 5000));
  append(keys, decoder.expire(5000 + KeyDecoder::report_wait_ms - 1));
  EXPECT_EQ(keys, "");
  append(keys, decoder.expire(5000 + KeyDecoder::report_wait_ms));
  EXPECT_EQ(keys, "");
  EXPECT_EQ(decoder.deadline(), -1);
  EXPECT_EQ(decode(decoder, "K").keys, "c75");
}

// While the answers to queries are due, an ESC or ESC [ may begin one and
// waits for the rest until then; once they are in, an ESC waits as always.
TEST(KeyDecoderTest, WhileAnswersAreDueWhatMayBeginOneWaitsForThem) {
  KeyDecoder decoder;
  decoder.expect_reports_until(2000);
  std::string keys;
  append(keys, decoder.feed(0x1B, 0));
  EXPECT_EQ(decoder.deadline(), 2000);
  append(keys, decoder.feed('[', 40));
  EXPECT_EQ(decoder.deadline(), 2000);
  std::int64_t now = 40;
  for (const char c : std::string("?7;2$y")) append(keys, decoder.feed(static_cast<std::uint8_t>(c), now += 30));
  EXPECT_EQ(keys, "?7=2");

  // The Esc key meanwhile comes once the answers are due.
  keys.clear();
  append(keys, decoder.feed(0x1B, 500));
  append(keys, decoder.expire(1999));
  EXPECT_EQ(keys, "");
  append(keys, decoder.expire(2000));
  EXPECT_EQ(keys, "c27");
  // ESC [ and a key's byte: the key, however long it took.
  keys.clear();
  append(keys, decoder.feed(0x1B, 600));
  append(keys, decoder.feed('[', 700));
  append(keys, decoder.feed('C', 800));
  EXPECT_EQ(keys, "77");

  decoder.expect_reports_until(0);
  append(keys, decoder.feed(0x1B, 3000));
  EXPECT_EQ(decoder.deadline(), 3000 + wait_ms);
}

TEST(KeyDecoderTest, ResetForgetsAHalfReceivedSequence) {
  for (const std::string& half : {"\033"s, "\033[1;"s, "\xd0"s, "\033]0;title"s, "\033[M "s}) {
    KeyDecoder decoder;
    for (const char c : half) decoder.feed(static_cast<std::uint8_t>(c), 0);
    EXPECT_NE(decoder.deadline(), -1) << shown(half);
    decoder.reset();
    EXPECT_EQ(decoder.deadline(), -1) << shown(half);
    EXPECT_EQ(decode(decoder, "A").keys, "c65") << shown(half);
  }
}

// ---------------------------------------------------------------------------
// Sequences that are not keys: consumed whole, nothing leaks.

TEST(KeyDecoderTest, SequencesThatAreNoKeysAreDroppedWhole) {
  const std::string long_parameters(300, '1');
  const std::string long_title(500, 'x');
  const std::string cases[] = {
      "\033[I",     // focus in
      "\033[O",     // focus out
      "\033[200~",  // bracketed paste markers
      "\033[201~",
      "\033[12;40R",      // cursor position report
      "\033[>41;380;0c",  // secondary device attributes
      "\033[2;1$y",       // an ANSI mode's report
      "\033[?7;1;1$y",    // a DEC mode's report with a parameter too many
      "\033[?7$y",
      "\033[?7;1 y",
      "\033[M !!",  // mouse, X10 bytes
      "\033[M`\x7f\x7f",
      "\033[M \xc3\x80\xc4\x80",  // mouse, UTF-8 coordinates
      "\033[<0;10;5M",            // mouse, SGR
      "\033[<64;200;50m",
      "\033[32;10;5M",                     // mouse, urxvt
      "\033]11;rgb:0000/0000/0000\x07",    // colour reply ended by BEL
      "\033]11;rgb:ffff/ffff/ffff\033\\",  // and by ST
      "\033]0;" + long_title + "\x07",
      "\033P1$r0m\033\\",  // DCS reply
      "\033P>|xterm(390)\033\\",
      "\033[99~",  // numbered key nobody has
      "\033[0~",
      "\033[1;2;3;4;5~",  // too many parameters
      "\033[5;5;5A",
      "\033[2;5A",
      "\033[1:2A",  // sub-parameters
      "\033[ q",    // intermediate byte
      "\033[1 ~",
      "\033[1 5~",                      // parameter after intermediate
      "\033[" + long_parameters + "A",  // far longer than any key
      "\033[" + long_parameters + ";" + long_parameters + "~",
      "\033[1;" + long_parameters + "A",
      "\033[1;999A",  // no terminal has modifiers this large
      "\033[999A",
      "\033[27;999;97~",
      "\033[x",  // unknown finals
      "\033[5a",
      "\033Oz",
      "\033O1;2;3A",
      "\033O?A",
      "\033[[Z",     // Linux console, not F1-F5
      "\033\033[I",  // ESC before a sequence that is no key
      "\033\033[200~",
  };
  for (const std::string& bytes : cases) check_form({bytes, ""});
  // A sequence ends at its final byte: what follows is keys again.
  check_form({"\033[a1", "72 c49"});
  check_form({"\033[1$5~", "71 c53 c126"});
}

// What a terminal answers to the queries sent at start arrives among the
// keys: it is reported, and no key.
TEST(KeyDecoderTest, TheTerminalsAnswersAreReportsNotKeys) {
  const Case cases[] = {
      {"\033[?7;1$y", "?7=1"},
      {"\033[?7;2$y", "?7=2"},
      {"\033[?7;0$y", "?7=0"},
      {"\033[?7;4$y", "?7=4"},
      {"\033[?2004;1$y", "?2004=1"},
      {"\033[?1;2c", "da"},
      {"\033[?6c", "da"},
      {"\033[?64;1;2;6;9;15;16;17;18;21;22;28c", "da"},
      {"K\033[?7;2$yM\033[?62;22cK", "c75 ?7=2 c77 da c75"},
  };
  for (const Case& c : cases) check_form(c);
}

TEST(KeyDecoderTest, BracketedPasteKeepsThePastedKeys) {
  check_form({"\033[200~hi\r\033[201~", "c104 c105 c13"});
  check_form({"\033[200~\xd0\xaf\033[D\033[201~x", "c159 75 c120"});
}

// ---------------------------------------------------------------------------
// UTF-8.

TEST(KeyDecoderTest, Utf8CharactersOfTheCodePageGiveTheirByte) {
  const Case cases[] = {
      {"А", "c128"},
      {"Я", "c159"},
      {"а", "c160"},
      {"п", "c175"},
      {"р", "c224"},
      {"я", "c239"},
      {"Ё", "c240"},
      {"ё", "c241"},
      {"№", "c252"},
      {"─", "c196"},
      {"░", "c176"},
      {"\u00a0", "c255"},
      {"√", "c251"},
      {"Привет", "c143 c224 c168 c162 c165 c226"},
      // Outside the code page: dropped, and the next key still comes.
      {"é", ""},
      {"€", ""},
      {"😀", ""},
      {"\u00a9", ""},
      {"☺", ""},
      {"€я", "c239"},
  };
  for (const Case& c : cases) check_form(c);
}

TEST(KeyDecoderTest, MalformedUtf8IsDroppedAndTheNextByteDecodedOnItsOwn) {
  const Case cases[] = {
      {"\x80", ""},  // stray continuation bytes
      {"\xbf\xbf", ""},
      {"\xc0\x80", ""},  // over-long forms
      {"\xc1\xbf", ""},
      {"\xe0\x80\x80", ""},
      {"\xe0\x9f\xbf", ""},
      {"\xe0\x81\x81", ""},  // over-long A
      {"\xe0\x90\x90", ""},  // over-long Cyrillic A
      {"\xf0\x80\x90\x90", ""},
      {"\xf0\x80\x80\x80", ""},
      {"\xe0\x80", ""},      // known bad at the second byte, not waited for
      {"\xed\xa0\x80", ""},  // a surrogate
      {"\xed\xa0", ""},
      {"\xf4\x90\x80\x80", ""},  // beyond U+10FFFF
      {"\xf4\x90", ""},
      {"\xf5\x80\x80\x80", ""},
      {"\xfe", ""},
      {"\xff", ""},
      {"\xd0K", "c75"},  // a lead byte and then no continuation
      {"\xe2\x94"
       "A",
       "c65"},
      {"\xd0\xd0\x90", "c128"},  // a lead byte cut off by the next character
      {"\xd0\033[C", "77"},
      {"\xd0\x1c", "brk"},
      {"\xd0\0"s, "3"},
  };
  for (const Case& c : cases) check_form(c);
}

TEST(KeyDecoderTest, HalfAUtf8CharacterWaitsLikeAnEscapeSequence) {
  KeyDecoder decoder;
  std::string keys;
  append(keys, decoder.feed(0xD0, 0));
  EXPECT_EQ(decoder.deadline(), wait_ms);
  append(keys, decoder.feed(0x90, wait_ms - 1));
  EXPECT_EQ(keys, "c128");
  EXPECT_EQ(decoder.deadline(), -1);

  // The rest came too late: the half is dropped, the late byte is stray.
  append(keys, decoder.feed(0xD0, 100));
  append(keys, decoder.feed(0x90, 100 + wait_ms));
  append(keys, decoder.feed('K', 100 + wait_ms));
  EXPECT_EQ(keys, "c128 c75");
}

TEST(KeyDecoderTest, AltWithARussianLetterIsAltWithTheKeyItLiesOn) {
  const Case cases[] = {
      {"\033й", "16"},
      {"\033Й", "16"},
      {"\033ф", "30"},
      {"\033я", "44"},
      {"\033Я", "44"},
      {"\033х", "26"},
      {"\033ё", "41"},
      {"\033ю", "52"},
      // Not a letter: Esc, then the character.
      {"\033№", "c27 c252"},
      {"\033€", "c27"},
  };
  for (const Case& c : cases) check_form(c);
}

// ---------------------------------------------------------------------------
// Control bytes.

TEST(KeyDecoderTest, ControlBytesAreTheirPcCodes) {
  const Case cases[] = {
      {"\x03", "c3"},  {"\x13", "c19"}, {"\x11", "c17"},  {"\x1a", "c26"}, {"\r", "c13"},   {"\n", "c13"},
      {"\t", "c9"},    {"\x7f", "c8"},  {"\b", "c8"},     {"\0"s, "3"},    {"\x1c", "brk"}, {"\x1c\x1c", "brk brk"},
      {"\x1d", "c29"}, {"\x1f", "c31"}, {"\0\0"s, "3 3"}, {"\x07", "c7"},
  };
  for (const Case& c : cases) check_form(c);
}

TEST(KeyDecoderTest, CtrlBreakIsAnEventOfItsOwnKind) {
  KeyDecoder decoder;
  const TerminalInputs events = decoder.feed(0x1C, 0);
  ASSERT_EQ(events.count, 1u);
  EXPECT_EQ(events.events[0].kind, TerminalInput::Kind::ctrl_break);
  EXPECT_EQ(events.events[0].key.character, 0);
  EXPECT_EQ(events.events[0].key.scan, 0);
  // NUL is a key, 0 and then 3, not the empty entry Ctrl-Break leaves.
  const TerminalInputs nul = decoder.feed(0x00, 0);
  ASSERT_EQ(nul.count, 1u);
  EXPECT_EQ(nul.events[0].kind, TerminalInput::Kind::key);
  EXPECT_EQ(nul.events[0].key.character, 0);
  EXPECT_EQ(nul.events[0].key.scan, 3);
}

// A stream the way a user types it: keys one after another, some split
// over two reads, with pauses long and short.
TEST(KeyDecoderTest, AStreamOfMixedKeys) {
  struct Piece {
    std::int64_t at;
    std::string bytes;
  };
  const Piece pieces[] = {
      {0, "ab"},
      {10, "\033[1"},
      {12, ";5C"},
      {100, "\033"},
      {200, "\033OD"},
      {300, "Я"},
      {301, "\xd0"},
      {310, "\xaf\r"},
      {400, "\033x"},
      {500, "\033[20"},
      {510, "0~pasted\033[201~"},
      {600, "\033"},
      {700, "\x1c"},
  };
  KeyDecoder decoder;
  std::string keys;
  for (const Piece& piece : pieces) {
    append(keys, decoder.expire(piece.at));
    for (const char c : piece.bytes) append(keys, decoder.feed(static_cast<std::uint8_t>(c), piece.at));
  }
  EXPECT_EQ(keys, "c97 c98 116 c27 75 c159 c159 c13 45 c112 c97 c115 c116 c101 c100 c27 brk");
  EXPECT_EQ(decoder.deadline(), -1);
}

}  // namespace
