#!/usr/bin/env bash
# The boot stub's own test, with the probe programs (probe.S):
#   stub_test.sh STUB PROBE DOS_BREAK_PROBE KEYBOARD_BREAK_PROBE WORK
# - Ctrl-Break through SeaBIOS reaches the probe's int 1Bh: status 255, the
#   BIOS's break byte set, every vector as it was, the screen the stub drew
#   kept but for the probe's own text;
# - a plain key ends it with that key's code;
# - the probe that leaves Ctrl-Break to DOS is ended by DOS's int 23h, with
#   "^C" echoed at the cursor;
# - SeaBIOS raises int 1Bh only once the Break key's last codes (E0 C6) are
#   in: the probe that ends at its first codes (E0 46) ends before the BIOS
#   notices, and the BIOS's Ctrl-Break then reaches DOS after the end;
# - what the stub promises before the start: mode 3, the cursor on row 12,
#   column 40 in a blinking cell, and the PSP's fields.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=stub_session.sh
source "$here/stub_session.sh"
stub=$1 probe=$2 dos_break_probe=$3 keyboard_break_probe=$4 work=$5

ready=$(cells_hex "probe ready" 1E)
waiting_hex=$(printf 'probe: waiting for a key\r\n' | od -An -v -tx1 | tr -d ' \n')
waiting_hex=${waiting_hex^^}

echo "== Ctrl-Break, hooked by the probe"
if stub_session "$stub" "$probe" "$work/break" 24 25 "$ready" ctrl-pause; then
  check "the end" "exit FF" "$end_kind $end_status"
  check "the first write" "$waiting_hex" "${out_hex:0:${#waiting_hex}}"
  psp=${out_hex:${#waiting_hex}}
  check "the PSP written whole" 512 "${#psp}"
  check "int 20h at PSP:0000" CD20 "${psp:0:4}"
  check "an empty command tail at PSP:0080" 000D "${psp:256:4}"
  top=$((16#${psp:6:2}${psp:4:2}))
  check "the top of memory above the program's segment, at most A000h" yes \
    "$( ((top > 0x2000 && top <= 0xA000)) && echo yes || echo "no: $(printf %04X $top)")"
  check "the vectors of int 22h, 23h and 24h at PSP:000A" "${before_ivt:$((0x22 * 8)):24}" "${psp:20:24}"
  check "the mode before the start (mode, columns, page)" 035000 "$before_mode"
  check "the cursor before the start (row 12, column 40)" 0B27 "$before_cursor"
  check "the cell under the cursor blinks" 97 "${before_screen:$(((11 * 80 + 39) * 4 + 2)):2}"
  check "the cell after it does not" 17 "${before_screen:$(((11 * 80 + 40) * 4 + 2)):2}"
  check "no break noticed before the start" 00 "$before_breakflag"
  check "the BIOS's break byte after Ctrl-Break" 80 "$after_breakflag"
  check "no Ctrl-Break for DOS after the end" 00 "$later_dosbreak"
  check "the vectors at the end" "" "$(ivt_differences "$before_ivt" "$after_ivt")"
  check "the probe's text" "$ready" "$(screen_cells "$after_screen" 24 25 11)"
  check "the rest of the screen" "" "$(screen_differences "$before_screen" "$after_screen" 24:25:35)"
else
  failures=$((failures + 1))
fi

echo "== a plain key"
if stub_session "$stub" "$probe" "$work/key" 24 25 "$ready" a; then
  check "the end (status: the key's code)" "exit 61" "$end_kind $end_status"
  check "no break noticed" 00 "$after_breakflag"
  check "the vectors at the end" "" "$(ivt_differences "$before_ivt" "$after_ivt")"
else
  failures=$((failures + 1))
fi

echo "== Ctrl-Break left to DOS"
if stub_session "$stub" "$dos_break_probe" "$work/dos-break" 24 25 "$ready" ctrl-pause; then
  check "the end (DOS's int 23h)" "int23 FF" "$end_kind $end_status"
  # '^' and 'C' in the attributes the cells had: the teletype keeps them.
  check "^C at the cursor" 5E974317 "$(screen_cells "$after_screen" 12 40 2)"
  check "the cursor after DOS's line end" 0C00 "$after_cursor"
else
  failures=$((failures + 1))
fi

echo "== Ctrl-Break taken from the keyboard's first codes"
if stub_session "$stub" "$keyboard_break_probe" "$work/keyboard-break" 24 25 "$ready" ctrl-pause; then
  check "the end" "exit FF" "$end_kind $end_status"
  check "the BIOS's break byte at the end: not yet" 00 "$after_breakflag"
  check "the BIOS's Ctrl-Break, after the end" 80 "$later_breakflag"
  check "DOS noticed it" 01 "$later_dosbreak"
  check "the vectors at the end" "" "$(ivt_differences "$before_ivt" "$after_ivt")"
else
  failures=$((failures + 1))
fi

((failures == 0))
