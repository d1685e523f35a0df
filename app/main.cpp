/*
 * Hands the whole run to `run_program`, which never returns here.
 */
#include "app/program.h"

int main() { app::run_program(); }
