// Bytes appended to a buffer the caller owns: characters, texts and numbers
// in decimal or hexadecimal. Nothing is allocated and nothing checked: the
// caller's buffer holds the most it appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

struct Appender {
  std::span<char> buffer;
  std::size_t length = 0;

  void put(char c) { buffer[length++] = c; }
  void put(std::string_view s) {
    for (const char c : s) put(c);
  }
  // `value` in decimal, with leading zeros to at least `digits` digits (ten
  // at the most).
  void put_decimal(unsigned value, int digits = 1) {
    char reversed[10];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while ((value > 0 || count < digits) && count < 10);
    while (count > 0) put(reversed[--count]);
  }
  // The low `digits` hexadecimal digits of `value`, capitals, leading zeros kept.
  void put_hex(std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
  std::string_view view() const { return {buffer.data(), length}; }
};

}  // namespace console
