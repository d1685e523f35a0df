// "ФУНКЦИЯ": the line announcing the means of the arrays X and Y and their
// deviations.
#pragma once

#include "console/real.h"

namespace tasks {

// Nothing in the program computes these: they keep the zeros of their
// zero-initialised storage for the whole run.
extern console::Real mean_x;
extern console::Real mean_y;
extern console::Real deviation_x;
extern console::Real deviation_y;

void show_statistics();

}  // namespace tasks
