// A PC text screen as the tests expect it or read it back: cells of a
// character byte and an attribute byte, positions from 1 (column, row).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos_test {

struct PcCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const PcCell&, const PcCell&) = default;
};

class PcScreen {
 public:
  PcScreen() = default;
  PcScreen(int columns, int rows, PcCell fill = {}) : columns_(columns), rows_(rows), cells_(columns * rows, fill) {}

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  PcCell& at(int x, int y) { return cells_[index(x, y)]; }
  const PcCell& at(int x, int y) const { return cells_[index(x, y)]; }

  // `text` (code page 866 bytes) from column `x` of row `y` on, in `attribute`.
  void put(int x, int y, std::string_view text, std::uint8_t attribute) {
    for (const char c : text) at(x++, y) = PcCell{static_cast<std::uint8_t>(c), attribute};
  }
  // Columns `x1` to `x2` of row `y` blank in `attribute`.
  void blank(int x1, int x2, int y, std::uint8_t attribute) {
    for (int x = x1; x <= x2; ++x) at(x, y) = PcCell{' ', attribute};
  }

  // The characters of row `y`, columns `x1` to `x2`.
  std::string text(int y, int x1, int x2) const {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += static_cast<char>(at(x, y).character);
    return s;
  }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>((y - 1) * columns_ + (x - 1)); }

  int columns_ = 0;
  int rows_ = 0;
  std::vector<PcCell> cells_;
};

// Where two screens differ, as lines "column,row: got … expected …", at
// most `limit` of them and then how many more; empty when they agree.
std::string differences(const PcScreen& got, const PcScreen& expected, int limit = 12);

// A text of the program's, written here in UTF-8, as code page 866 bytes:
// ASCII as it is, the Russian letters (А to я, Ё, ё) as the code page has
// them. Any other character is a mistake in the test.
std::string cp866(std::string_view utf8);

}  // namespace dos_test
