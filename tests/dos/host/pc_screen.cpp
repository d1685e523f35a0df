/*
 * Reports where two text screens differ, in words a failed check can print, and turns UTF-8 texts
 * into the bytes such a screen holds. Neither job keeps state between calls. Russian texts are
 * converted before they are put on an expected screen, so the comparison itself is cell by cell on
 * raw bytes.
 */
#include "tests/dos/host/pc_screen.h"

#include <cstdio>
#include <stdexcept>

namespace dos_test {

namespace {

std::string describe(PcCell cell) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X/%02X", cell.character, cell.attribute);
  return text;
}

}  // namespace

std::string differences(const PcScreen& got, const PcScreen& expected, int limit) {
  // The sizes come first: the loop below walks both screens by the bounds of the expected one, and
  // at() checks no range.
  if (got.columns() != expected.columns() || got.rows() != expected.rows())
    return "the screen is " + std::to_string(got.columns()) + " x " + std::to_string(got.rows()) + ", not " +
           std::to_string(expected.columns()) + " x " + std::to_string(expected.rows()) + "\n";
  std::string report;
  int count = 0;
  for (int y = 1; y <= expected.rows(); ++y) {
    for (int x = 1; x <= expected.columns(); ++x) {
      if (got.at(x, y) == expected.at(x, y)) continue;
      // Counting goes on past the limit: 15 differing cells with a limit of 12 give 12 lines, then
      // "and 3 more cells".
      if (++count <= limit)
        report += std::to_string(x) + "," + std::to_string(y) + ": got " + describe(got.at(x, y)) + ", expected " +
                  describe(expected.at(x, y)) + "\n";
    }
  }
  if (count > limit) report += "and " + std::to_string(count - limit) + " more cells\n";
  return report;
}

std::string cp866(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 1 >= utf8.size()) throw std::invalid_argument("not a Russian letter");
    // Five bits of the lead and six of the next byte: D0 90 gives 410h, А, stored below as 80h.
    const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    // А (U+0410) to п (U+043F) are 80h to AFh; р (U+0440) to я (U+044F)
    // are E0h to EFh; Ё and ё are F0h and F1h.
    if (code >= 0x410 && code <= 0x43F) {
      bytes += static_cast<char>(0x80 + (code - 0x410));
    } else if (code >= 0x440 && code <= 0x44F) {
      bytes += static_cast<char>(0xE0 + (code - 0x440));
    } else if (code == 0x401) {
      bytes += static_cast<char>(0xF0);
    } else if (code == 0x451) {
      bytes += static_cast<char>(0xF1);
    } else {
      throw std::invalid_argument("not a Russian letter");
    }
  }
  return bytes;
}

}  // namespace dos_test
