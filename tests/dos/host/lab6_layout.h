// lab6's screen as the DOS tests expect it, from their own tables: where
// the title, the menu bar and the results go, in which colours, drawn over
// a screen the test already expects.
#pragma once

#include <cstdint>
#include <string>

#include "tests/dos/host/pc_screen.h"

namespace dos_test {

inline constexpr const char* title_text = "Лабораторная работа - 6, вариант - 13.";

struct MenuLabel {
  const char* text;
  int first_column;  // on row 24
};
inline constexpr int menu_row = 24;
inline constexpr int menu_first_column = 25;
inline constexpr int menu_last_column = 55;
inline constexpr MenuLabel menu_labels[3] = {{"ФУНКЦИЯ", 27}, {"ПРОЦЕДУРА", 37}, {"ВЫХОД", 49}};
// The column just after each label: where the cursor rests while it is the
// yellow one.
inline constexpr int after_label[3] = {34, 46, 54};

// The program's two colours on the background found at start.
constexpr std::uint8_t white_on(std::uint8_t found) { return static_cast<std::uint8_t>((found & 0x70) | 0x0F); }
constexpr std::uint8_t yellow_on(std::uint8_t found) { return static_cast<std::uint8_t>((found & 0x70) | 0x0E); }

// The title in `attribute` (the colours found at start).
inline void draw_title(PcScreen& screen, std::uint8_t attribute) { screen.put(1, 1, cp866(title_text), attribute); }

// The three labels with item `item` (1 to 3) yellow; the cells between them
// are left as they are.
inline void draw_menu(PcScreen& screen, int item, std::uint8_t found) {
  for (int i = 0; i < 3; ++i)
    screen.put(menu_labels[i].first_column, menu_row, cp866(menu_labels[i].text),
               i + 1 == item ? yellow_on(found) : white_on(found));
}

// The bar blanked in `attribute`.
inline void blank_bar(PcScreen& screen, std::uint8_t attribute) {
  screen.blank(menu_first_column, menu_last_column, menu_row, attribute);
}

// ПРОЦЕДУРА's two lines, in white: each caption, its count in three
// columns, blanks to column 75.
inline void draw_zero_counts(PcScreen& screen, int zeros_a, int zeros_b, std::uint8_t found) {
  const auto line = [&](int row, const char* caption, int count) {
    std::string count_text = std::to_string(count);
    count_text.insert(0, 3 - count_text.size(), ' ');
    screen.put(1, row, cp866(caption) + count_text, white_on(found));
    screen.blank(34, 75, row, white_on(found));
  };
  line(5, "Количество нулей в матрице А: ", zeros_a);
  line(6, "Количество нулей в матрице Б: ", zeros_b);
}

// ФУНКЦИЯ's line with its four values at 0.000, wrapped at column 75 of the
// results window: rows 5 to 7, columns 1 to 75, in white.
inline void draw_statistics(PcScreen& screen, std::uint8_t found) {
  for (int row = 5; row <= 7; ++row) screen.blank(1, 75, row, white_on(found));
  screen.put(1, 5, cp866("Средние значения массивов X и Y и их отклонения равны: 0.000; 0.000; 0.000;"),
             white_on(found));
  screen.put(1, 6, " 0.000", white_on(found));
}

}  // namespace dos_test
