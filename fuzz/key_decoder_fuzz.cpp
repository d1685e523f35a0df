// Fuzzes the key decoder with bytes and pauses.
//
// The first input byte picks a game:
//   0  a free stream: every byte is fed as it comes, except 0xFE, after
//      which the next byte is a pause in milliseconds and the clock moves on
//      by that much and expire is called;
//   1  one escape sequence built from the input: ESC [, ESC O or ESC ESC [,
//      parameter bytes, intermediate bytes and a final byte;
//   2  a control string (ESC ] or ESC P up to BEL or ST) with any content;
//   3  bytes of 0x80 and above only, as broken or foreign UTF-8 would send;
//   4  an old-style mouse report, ESC [ M and three coordinates of one byte
//      each, or two in UTF-8 mode.
// Every game checks that each key is a code some PC key has, that the
// terminal's answers come only from their sequences, that Ctrl-Break
// and the NUL key come exactly from their bytes, that the deadline is
// honest, that nothing stays pending once the wait is over, and that the
// decoder is ready for the next key afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/terminal/key_decoder.h"

namespace {

using console::KeyDecoder;
using console::TerminalInput;
using console::TerminalInputs;

constexpr std::int64_t wait_ms = KeyDecoder::escape_wait_ms;
constexpr std::uint8_t pause_marker = 0xFE;

// Every extended code of the PC key table: the numbers in its plain, Shift,
// Ctrl and Alt columns.
constexpr int pc_scan_codes[] = {
    1,   3,   14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  30,  31,  32,  33,
    34,  35,  36,  37,  38,  39,  40,  41,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  55,  59,
    60,  61,  62,  63,  64,  65,  66,  67,  68,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,
    83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103,
    104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145,
    146, 147, 148, 149, 150, 151, 152, 153, 155, 157, 159, 160, 161, 162, 163, 164, 165, 166,
};

bool is_pc_scan_code(int scan) {
  return std::ranges::any_of(pc_scan_codes, [scan](int code) { return code == scan; });
}

[[noreturn]] void fail(const char* what, std::uint8_t byte = 0) {
  std::fprintf(stderr, "key decoder: %s (byte 0x%02x)\n", what, byte);
  std::abort();
}

void check(bool ok, const char* what, std::uint8_t byte = 0) {
  if (!ok) fail(what, byte);
}

void check_keys(const TerminalInputs& events, std::uint8_t byte) {
  check(events.count <= TerminalInputs::capacity, "more events than fit", byte);
  for (const TerminalInput& event : events) {
    if (event.kind == TerminalInput::Kind::ctrl_break) {
      check(event.key.character == 0 && event.key.scan == 0, "break carries a key", byte);
      continue;
    }
    if (event.kind == TerminalInput::Kind::mode_report || event.kind == TerminalInput::Kind::device_attributes) {
      // The terminal's answers end in y or c, and carry no key.
      check(byte == 'y' || byte == 'c', "an answer ended by another byte", byte);
      check(event.key.character == 0 && event.key.scan == 0, "an answer carries a key", byte);
      continue;
    }
    check(event.kind == TerminalInput::Kind::key, "unknown event kind", byte);
    if (event.key.character != 0)
      check(event.key.scan == 0, "a character with a scan code", byte);
    else
      check(is_pc_scan_code(event.key.scan), "an extended code no PC key has", byte);
  }
}

int count_breaks(const TerminalInputs& events) {
  int n = 0;
  for (const TerminalInput& event : events)
    if (event.kind == TerminalInput::Kind::ctrl_break) ++n;
  return n;
}

int count_nul_keys(const TerminalInputs& events) {
  int n = 0;
  for (const TerminalInput& event : events)
    if (event.kind == TerminalInput::Kind::key && event.key.character == 0 && event.key.scan == 3) ++n;
  return n;
}

// Drives one decoder and checks every call.
class Driver {
 public:
  TerminalInputs feed(std::uint8_t byte) {
    const TerminalInputs events = decoder_.feed(byte, now_);
    check_keys(events, byte);
    // Ctrl-\ is the break key wherever it comes, and nothing else is; the
    // only other source of a break is Ctrl-\ (or Ctrl-4) in a key report,
    // which ends in ~ or u.
    const int breaks = count_breaks(events);
    if (byte == 0x1C)
      check(breaks == 1, "break not from exactly its byte", byte);
    else
      check(breaks == 0 || (breaks == 1 && (byte == '~' || byte == 'u')), "break from another byte", byte);
    // Likewise NUL is Ctrl+Space wherever it comes; the only other source of
    // that key is a key report, which ends in ~ or u.
    const int nul_keys = count_nul_keys(events);
    if (byte == 0)
      check(nul_keys == 1, "NUL did not give exactly one 0,3", byte);
    else if (byte != '~' && byte != 'u')
      check(nul_keys == 0, "0,3 from a byte that is not NUL", byte);
    check_deadline(byte);
    append(events);
    return events;
  }

  void pause(std::int64_t ms) {
    const std::int64_t before = decoder_.deadline();
    now_ += ms;
    const TerminalInputs events = decoder_.expire(now_);
    check_keys(events, 0);
    check(count_breaks(events) == 0, "break from the wait");
    if (before < 0 || now_ < before) {
      check(events.count == 0, "expire before the deadline gave keys");
      check(decoder_.deadline() == before, "expire before the deadline changed it");
    } else {
      check(decoder_.deadline() == -1, "still pending after the deadline");
    }
    append(events);
  }

  // Lets any wait run out; then nothing may be pending.
  void finish() {
    const std::int64_t deadline = decoder_.deadline();
    if (deadline >= 0) pause(deadline - now_);
    check(decoder_.deadline() == -1, "pending after the final wait");
  }

  // After everything, the decoder must take a plain key as that key.
  void check_ready() {
    const TerminalInputs events = decoder_.feed('K', now_);
    check(
        events.count == 1 && events.events[0].kind == TerminalInput::Kind::key && events.events[0].key.character == 'K',
        "the next key did not come through");
    check(decoder_.deadline() == -1, "a plain key left something pending");
  }

  const std::vector<TerminalInput>& events() const { return events_; }
  std::int64_t now() const { return now_; }

 private:
  void check_deadline(std::uint8_t byte) const {
    const std::int64_t deadline = decoder_.deadline();
    if (deadline == -1) return;
    check(deadline > now_, "a deadline already passed", byte);
    // A sequence with a private marker waits longer: only a terminal sends it.
    check(deadline <= now_ + KeyDecoder::report_wait_ms, "a deadline beyond the wait", byte);
  }

  void append(const TerminalInputs& events) {
    for (const TerminalInput& event : events) events_.push_back(event);
  }

  KeyDecoder decoder_;
  std::int64_t now_ = 1'000'000;
  std::vector<TerminalInput> events_;
};

bool same_events(const std::vector<TerminalInput>& a, const std::vector<TerminalInput>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// Feeds `bytes` at once and again spread over less than the wait: the
// result must be the same. Returns the events.
std::vector<TerminalInput> decode_both_ways(const std::string& bytes) {
  Driver at_once;
  for (const char c : bytes) at_once.feed(static_cast<std::uint8_t>(c));
  at_once.finish();
  at_once.check_ready();

  Driver spread;
  const std::int64_t step = bytes.size() > 1 ? (wait_ms - 1) / static_cast<std::int64_t>(bytes.size() - 1) : 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) spread.pause(step);
    spread.feed(static_cast<std::uint8_t>(bytes[i]));
  }
  spread.finish();
  spread.check_ready();
  check(same_events(at_once.events(), spread.events()), "split input decoded differently");
  return at_once.events();
}

void free_stream(const std::uint8_t* data, std::size_t size) {
  Driver driver;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == pause_marker && i + 1 < size) {
      driver.pause(data[++i]);
      continue;
    }
    driver.feed(data[i]);
  }
  driver.finish();
  driver.check_ready();
}

// ESC [ (or ESC O, or ESC ESC [), parameters, intermediates, a final byte.
void escape_sequence(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const int intro = data[0] % 3;
  std::string bytes = intro == 0 ? "\033[" : intro == 1 ? "\033O" : "\033\033[";
  const std::size_t parameters = size > 2 ? data[1] % (size - 1) : 0;
  std::size_t i = 2;
  for (std::size_t n = 0; n < parameters && i + 1 < size; ++n) bytes += static_cast<char>(0x30 + data[i++] % 16);
  const bool csi = intro != 1;
  bool intermediates = false;
  // ESC O takes no intermediate bytes, and rxvt's `$` ends a CSI key: keep
  // to sequences that are one key or none.
  while (csi && i + 1 < size && data[i] & 0x80) {
    char b = static_cast<char>(0x20 + data[i++] % 16);
    if (b == '$') b = '#';
    bytes += b;
    intermediates = true;
  }
  char final_byte = static_cast<char>(0x40 + data[size - 1] % 63);
  const bool bare = bytes.size() == (intro == 2 ? 3u : 2u);
  // ESC [ M and ESC [ [ begin longer reports of their own.
  if (csi && bare && (final_byte == 'M' || final_byte == '[')) final_byte = '~';
  bytes += final_byte;

  const std::vector<TerminalInput> events = decode_both_ways(bytes);
  check(events.size() <= 1, "one sequence gave more than one key");
  if (events.empty()) return;
  const TerminalInput& event = events[0];
  // ESC [ ? and anything up to c is the terminal's device attributes; no
  // sequence here has the $ of a mode report.
  if (event.kind == TerminalInput::Kind::device_attributes) {
    check(intro == 0 && bytes[2] == '?' && final_byte == 'c' && !intermediates,
          "device attributes from another sequence");
    return;
  }
  check(event.kind != TerminalInput::Kind::mode_report, "a mode report without its $");
  if (event.kind == TerminalInput::Kind::ctrl_break) {
    check(csi && (final_byte == '~' || final_byte == 'u'), "a break from a sequence that is no key report");
    return;
  }
  if (intermediates) fail("a sequence with intermediate bytes gave a key");
  if (event.key.character == 0) return;
  // A plain character only comes from the sequences that mean one: key
  // reports, the keypad (5 with Shift, Enter, the operators, the digits)
  // and Alt+Space from a report.
  const std::string csi_finals = "~uEG";
  const std::string ss3_finals = "EGMjklmopqrstuvwxyn";
  const std::string& allowed = csi ? csi_finals : ss3_finals;
  check(allowed.find(final_byte) != std::string::npos, "a sequence leaked a character",
        static_cast<std::uint8_t>(final_byte));
}

// ESC ] digit ... BEL or ESC P ... ESC \, with any bytes but controls inside.
void control_string(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  std::string bytes = data[0] & 1 ? "\033]" + std::to_string(data[0] % 10)
                                  : "\033P" + std::string(1, static_cast<char>(0x30 + data[0] % 16));
  for (std::size_t i = 1; i < size; ++i) {
    std::uint8_t b = data[i];
    if (b < 0x20) b = static_cast<std::uint8_t>(b + 0x20);
    bytes += static_cast<char>(b);
  }
  bytes += size % 2 ? "\007" : "\033\\";
  check(decode_both_ways(bytes).empty(), "a control string gave keys");
}

// Bytes of 0x80 and above only: whatever they give is a character of the
// upper half of the code page, never ASCII, an extended key or a break.
void high_bytes(const std::uint8_t* data, std::size_t size) {
  Driver driver;
  for (std::size_t i = 0; i < size; ++i) driver.feed(static_cast<std::uint8_t>(data[i] | 0x80));
  driver.finish();
  for (const TerminalInput& event : driver.events())
    check(event.kind == TerminalInput::Kind::key && event.key.character >= 0x80,
          "high bytes gave something other than a code page character");
  driver.check_ready();
}

// A mouse report gives no key, whatever its coordinates.
void mouse_report(const std::uint8_t* data, std::size_t size) {
  std::string bytes = "\033[M";
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint8_t d = i < size ? data[i] : 0;
    if (d & 0x80) {
      // A value of 128 and more in UTF-8 mode: a lead byte and a continuation.
      bytes += static_cast<char>(0xC2 + d % 30);
      bytes += static_cast<char>(0x80 + (i + 1 < size ? data[i + 1] : 0) % 64);
    } else {
      // One byte, 32 above the value; none of them a UTF-8 lead.
      auto b = static_cast<std::uint8_t>(0x20 + (d * 2) % 0xE0);
      if (b >= 0xC2 && b <= 0xDF) b = static_cast<std::uint8_t>(b - 0x42);
      bytes += static_cast<char>(b);
    }
  }
  check(decode_both_ways(bytes).empty(), "a mouse report gave keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 5) {
    case 0:
      free_stream(data + 1, size - 1);
      break;
    case 1:
      escape_sequence(data + 1, size - 1);
      break;
    case 2:
      control_string(data + 1, size - 1);
      break;
    case 3:
      high_bytes(data + 1, size - 1);
      break;
    default:
      mouse_report(data + 1, size - 1);
      break;
  }
  return 0;
}
