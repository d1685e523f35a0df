#include "tasks/zero_count.h"

#include "console/console.h"
#include "console/cp866.h"
#include "tasks/random.h"

namespace tasks {

Matrix matrix_a;
Matrix matrix_b;
std::int16_t zeros_a;
std::int16_t zeros_b;

namespace {

constexpr auto caption_a = console::cp866_text<"Количество нулей в матрице А: ">();
constexpr auto caption_b = console::cp866_text<"Количество нулей в матрице Б: ">();

}  // namespace

void count_zeros_in_random_matrices() {
  using namespace console;

  zeros_a = 0;
  zeros_b = 0;
  // Each index pair takes two draws, A's first: A fills row by row, B column
  // by column.
  for (int i = 0; i < matrix_size; ++i) {
    for (int j = 0; j < matrix_size; ++j) {
      matrix_a[i][j] = real_from_integer(random_below(40));
      if (real_is_zero(matrix_a[i][j])) ++zeros_a;
      matrix_b[j][i] = real_from_integer(random_below(50));
      if (real_is_zero(matrix_b[j][i])) ++zeros_b;
    }
  }

  // The results window is three rows high, so neither go_to below moves the
  // cursor: each caption starts at the left edge where the one before left it.
  set_window(1, 5, 75, 7);
  go_to(2, 6);
  write_text(caption_a);
  write_integer(zeros_a, 3);
  check_output();
  clear_to_line_end();
  write_char(' ');
  end_line();
  check_output();
  go_to(3, 7);
  write_text(caption_b);
  write_integer(zeros_b, 3);
  check_output();
  clear_to_line_end();
}

}  // namespace tasks
