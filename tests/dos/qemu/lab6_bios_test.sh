#!/usr/bin/env bash
# lab6.com on qemu's SeaBIOS under the boot stub (boot_stub.S), its keys sent
# through qemu's monitor once the menu is up:
#   lab6_bios_test.sh STUB LAB6_COM WORK
#
# Ctrl-Break (sendkey ctrl-pause) takes the BIOS's own path: SeaBIOS's
# keyboard interrupt sees Ctrl with the Break key's codes (E0 46 E0 C6) and,
# once the last of them is in, sets the BIOS's break byte and raises
# int 1Bh. lab6 writes "^C" and a line end after the yellow label, which in
# the one-row menu window blanks the bar and leaves the cursor on its left
# edge, and ends with status 255, the Ctrl-Break wholly its own: nothing of
# it is left for DOS after the end. Ctrl-C typed as a key is
# only a key: the menu goes on, and ВЫХОД ends with status 0. At every end the
# interrupt vectors are all as lab6 found them (int 09h, 1Bh and 23h among
# them), nothing went to standard output, and the screen lab6 found is kept
# but for the title and the bar.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=stub_session.sh
source "$here/stub_session.sh"
stub=$1 lab6=$2 work=$3

# The stub starts lab6 on a grey-on-blue screen with the cursor in a
# blinking cell: the title is grey on blue (17h), the menu's colours white
# (1Fh) and yellow (1Eh) on blue.
title="Лабораторная работа - 6, вариант - 13."
menu_ready=$(cells_hex "ФУНКЦИЯ" 1E)

# lab6_case NAME STATUS BAR_ATTRIBUTE KEY...: one run, ended by the keys.
lab6_case() {
  local name=$1 status=$2 bar_attribute=$3 failures_before=$failures
  shift 3
  echo "== $name"
  if ! stub_session "$stub" "$lab6" "$work/$name" 24 27 "$menu_ready" "$@"; then
    failures=$((failures + 1))
    return
  fi
  check "the end" "exit $status" "$end_kind $end_status"
  check "nothing on standard output" "" "$out_hex"
  check "the title in the start colours" "$(cells_hex "$title" 17)" "$(screen_cells "$after_screen" 1 1 38)"
  check "the menu bar blanked" "$(cells_hex "$(printf '%31s' '')" "$bar_attribute")" \
    "$(screen_cells "$after_screen" 24 25 31)"
  check "the cursor at the bar's left edge (row 24, column 25)" 1718 "$after_cursor"
  check "the rest of the screen as lab6 found it" "" \
    "$(screen_differences "$before_screen" "$after_screen" 1:1:38 24:25:55)"
  check "the display mode, columns and page" 035000 "$after_mode"
  check "every interrupt vector put back" "" "$(ivt_differences "$before_ivt" "$after_ivt")"
  check "no Ctrl-Break left for DOS after the end" 00 "$later_dosbreak"
  if ((failures > failures_before)); then
    echo "the screen at the end:"
    show_screen "$after_screen"
  fi
}

lab6_case ctrl-break FF 1E ctrl-pause
check "lab6 ended after the BIOS's own Ctrl-Break (its break byte, 0471h)" 80 "$after_breakflag"

lab6_case ctrl-c-then-exit 00 1F ctrl-c right right ret
check "no Ctrl-Break noticed" 00 "$after_breakflag"

((failures == 0))
