// RTCHECK.COM: the run-time and the real arithmetic as they run on DOS.
// Writes to standard output, one line each, the fixed-point text of a few
// reals (the division and the 64-bit arithmetic of real.cpp, compiled for
// real mode), 64-bit quotients and remainders (the division helpers), and
// what memmove, memcpy, memset and strlen did. The inputs go with the
// results; the test holds them to its own table.
#include <cstdint>
#include <cstring>

#include "console/dos/bios.h"
#include "console/real.h"

namespace {

char line[128];
std::size_t length = 0;

void put(const char* text) {
  while (*text != '\0') line[length++] = *text++;
}
void put_hex(std::uint64_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) line[length++] = "0123456789ABCDEF"[(value >> shift) & 15];
}
void end_line() {
  line[length++] = '\r';
  line[length++] = '\n';
  dos::write_handle(1, line, static_cast<std::uint16_t>(length));
  length = 0;
}

struct RealCase {
  std::uint8_t bytes[6];
  int decimals;
};

constexpr RealCase reals[] = {
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 3},  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, 3},
    {{0x82, 0x00, 0x00, 0x00, 0x00, 0x20}, 3},  {{0x81, 0x00, 0x00, 0x00, 0x00, 0xA0}, 3},
    {{0x87, 0x18, 0x95, 0xD4, 0xE9, 0x76}, 3},  {{0x76, 0x8D, 0x97, 0x6E, 0x12, 0x03}, 3},
    {{0x84, 0x74, 0x24, 0x97, 0xFF, 0x1F}, 3},  {{0xA5, 0xA0, 0xD0, 0xC8, 0xF4, 0x65}, 3},
    {{0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}, 12}, {{0x82, 0x00, 0x00, 0x00, 0x00, 0x20}, 0},
};

struct Division {
  std::uint64_t dividend;
  std::uint64_t divisor;
};

// volatile: divided at run time, by the helpers.
volatile Division divisions[] = {
    {0x123456789ABCDEF0, 0x12345},
    {0xFFFFFFFFFFFFFFFF, 1},
    {0xFFFFFFFFFFFFFFFF, 0x8000000000000001},
    {1, 0x10000000000},
    {0x8000000000000000, 0x80000000},
    {1000000000000000000, 1000000007},
    {0xFFFFFFFF, 0x10000},
    {12345678901234, 0xFFFFFFFFFF},
    {0xB504F333F9DE6484, 0xB504F333},
};

}  // namespace

int main() {
  for (const RealCase& c : reals) {
    console::Real value;
    for (int i = 0; i < 6; ++i) value.bytes[i] = c.bytes[i];
    put("real ");
    for (const std::uint8_t byte : c.bytes) {
      put_hex(byte, 2);
      put(" ");
    }
    put_hex(static_cast<std::uint64_t>(c.decimals), 2);
    put(" ");
    const console::RealText text = console::real_text(value, c.decimals);
    for (std::size_t i = 0; i < text.length; ++i) line[length++] = text.characters[i];
    end_line();
  }
  for (const volatile Division& d : divisions) {
    const std::uint64_t dividend = d.dividend;
    const std::uint64_t divisor = d.divisor;
    put("divide ");
    put_hex(dividend, 16);
    put(" ");
    put_hex(divisor, 16);
    put(" ");
    put_hex(dividend / divisor, 16);
    put(" ");
    put_hex(dividend % divisor, 16);
    end_line();
  }
  // Overlapping moves both ways, a copy, a fill and a length.
  char up[] = "abcdefghij";
  std::memmove(up + 2, up, 5);
  char down[] = "abcdefghij";
  std::memmove(down, down + 3, 5);
  char copy[] = "..........";
  std::memcpy(copy + 1, "xyz", 3);
  char fill[] = "abcdefghij";
  std::memset(fill + 4, '#', 3);
  const auto result = [](const char* name, const char* text) {
    put(name);
    put(" ");
    put(text);
    end_line();
  };
  result("memmove-up", up);
  result("memmove-down", down);
  result("memcpy", copy);
  result("memset", fill);
  put("strlen ");
  put_hex(std::strlen("seventeen letters"), 2);
  end_line();
  return 0;
}
