# One run of a .COM program in qemu on its SeaBIOS, under the boot stub
# (boot_stub.S), with keys sent through qemu's monitor once the screen shows
# what the test waits for. Sourced by the tests in this folder:
#
#   stub_session STUB COM WORK ROW COLUMN EXPECTED_CELLS_HEX KEY...
#
# builds WORK/disk.img from the stub and the program, starts qemu headless
# with QMP on a pipe, polls the text buffer (pmemsave of B8000h) until the
# cells from ROW, COLUMN (from 1) are the given character and attribute
# bytes, sends each KEY with the monitor's sendkey, and waits for qemu to
# end. The stub's report (WORK/serial.txt) is then read into:
#   end_kind, end_status                      how the program ended
#   out_hex                                   all it wrote to handles 1 and 2
#   before_cursor before_mode before_breakflag before_ivt before_screen
#   after_cursor  after_mode  after_breakflag  after_ivt  after_screen
#   later_dosbreak later_breakflag            half a second after the end
# in the stub's hexadecimal. A failure prints why and returns 1.
#
# The keyboard controller holds each byte until the next one is due, as a
# real 8042 does (kbd-throttle): a keyboard hook that reads port 60h before
# chaining to the BIOS leaves the BIOS the same byte.
# LAB6_QEMU_I386 names qemu, LAB6_QEMU_TIMEOUT its time limit in seconds
# (60), and LAB6_QEMU_EXTRA adds options to its command line, for example
# "-trace pckbd_kbd_read_data -D trace.log" to see the keyboard's bytes.

qemu_timeout=${LAB6_QEMU_TIMEOUT:-60}

# The last screen seen, as text rows, for a failure's message.
show_screen() {
  local hex=$1 row column bytes
  for ((row = 0; row < 25; row++)); do
    bytes=''
    for ((column = 0; column < 80; column++)); do
      bytes+="\\x${hex:((row * 80 + column) * 4):2}"
    done
    printf '  %2d|%s|\n' $((row + 1)) "$(printf '%b' "$bytes" | iconv -f CP866 -t UTF-8 | tr '\000-\037' '?')"
  done
}

# The hexadecimal of a text in code page 866, each character followed by the
# attribute byte ATTRIBUTE (two hex digits).
cells_hex() {
  local text=$1 attribute=$2 byte result=''
  for byte in $(printf '%s' "$text" | iconv -f UTF-8 -t CP866 | od -An -v -tx1); do
    result+="${byte^^}${attribute^^}"
  done
  printf '%s' "$result"
}

# The hexadecimal of the cells from ROW, COLUMN (from 1), COUNT cells long.
screen_cells() {
  local hex=$1 row=$2 column=$3 count=$4
  printf '%s' "${hex:(((row - 1) * 80 + column - 1) * 4):(count * 4)}"
}

# The cells of two screens that differ, outside the given regions
# (ROW:FIRST_COLUMN:LAST_COLUMN each), one line "row R column C: before X, after Y" each.
screen_differences() {
  local before=$1 after=$2 row column region skip first last region_row
  shift 2
  for ((row = 1; row <= 25; row++)); do
    for ((column = 1; column <= 80; column++)); do
      skip=0
      for region in "$@"; do
        IFS=: read -r region_row first last <<<"$region"
        if ((row == region_row && column >= first && column <= last)); then
          skip=1
        fi
      done
      ((skip)) && continue
      local offset=$((((row - 1) * 80 + column - 1) * 4))
      if [[ ${before:offset:4} != "${after:offset:4}" ]]; then
        echo "row $row column $column: before ${before:offset:4}, after ${after:offset:4}"
      fi
    done
  done
}

# The vectors (as "NN: SSSS:OOOO") that differ between two vector tables.
ivt_differences() {
  local before=$1 after=$2 vector
  for ((vector = 0; vector < 256; vector++)); do
    if [[ ${before:vector*8:8} != "${after:vector*8:8}" ]]; then
      printf 'int %02Xh: before %s, after %s\n' $vector "$(vector_text "${before:vector*8:8}")" \
        "$(vector_text "${after:vector*8:8}")"
    fi
  done
}

# A vector's 4 bytes (offset then segment, little-endian) as SSSS:OOOO.
vector_text() {
  local v=$1
  printf '%s%s:%s%s' "${v:6:2}" "${v:4:2}" "${v:2:2}" "${v:0:2}"
}

stub_session() {
  local stub=$1 com=$2 work=$3 row=$4 column=$5 expected=$6
  shift 6
  local keys=("$@")
  local stub_size com_size
  stub_size=$(stat -c %s "$stub")
  com_size=$(stat -c %s "$com")
  if ((com_size > 127 * 512)); then
    echo "$com: $com_size bytes, more than a .COM's segment holds" >&2
    return 1
  fi
  mkdir -p "$work"
  rm -f "$work/disk.img" "$work/serial.txt" "$work/screen.bin"
  cat "$stub" "$com" >"$work/disk.img"
  truncate -s $((stub_size + 127 * 512)) "$work/disk.img"

  local extra=()
  read -r -a extra <<<"${LAB6_QEMU_EXTRA:-}"
  coproc QEMU {
    exec timeout "$qemu_timeout" "${LAB6_QEMU_I386:-qemu-system-i386}" -nodefaults -machine pc -accel tcg -m 16 -vga std -display none \
      -global i8042.kbd-throttle=on "${extra[@]}" -no-reboot -drive "file=$work/disk.img,format=raw,if=ide,index=0" -boot c \
      -chardev "file,id=report,path=$work/serial.txt" -serial chardev:report \
      -device isa-debug-exit,iobase=0xf4,iosize=0x04 -qmp stdio 2>"$work/qemu.stderr"
  }
  # shellcheck disable=SC2153 # bash names the coprocess's process QEMU_PID
  local qemu_pid=$QEMU_PID qmp_out qmp_in
  exec {qmp_out}<&"${QEMU[0]}" {qmp_in}>&"${QEMU[1]}"

  # One QMP command; its answer, skipping events.
  qmp() {
    local line
    printf '%s\n' "$1" >&"$qmp_in" || return 1
    while IFS= read -r -t 20 line <&"$qmp_out"; do
      case $line in
        *'"return"'*) return 0 ;;
        *'"error"'*)
          echo "QMP: $1: $line" >&2
          return 1
          ;;
      esac
    done
    echo "QMP: no answer to $1" >&2
    return 1
  }

  local greeting ok=1 screen='' waited=0
  # shellcheck disable=SC2034 # the report, for the tests that source this file
  {
    end_kind='' end_status='' out_hex=''
    before_cursor='' before_mode='' before_breakflag='' before_ivt='' before_screen=''
    after_cursor='' after_mode='' after_breakflag='' after_ivt='' after_screen=''
    later_dosbreak='' later_breakflag=''
  }
  if ! IFS= read -r -t 20 greeting <&"$qmp_out" || [[ $greeting != *'"QMP"'* ]]; then
    echo "qemu did not start: $(cat "$work/qemu.stderr")" >&2
    ok=0
  elif ! qmp '{"execute":"qmp_capabilities"}'; then
    ok=0
  fi

  # The screen, until it shows the expected cells.
  local deadline=$((SECONDS + qemu_timeout / 2))
  while ((ok)); do
    if ! qmp "{\"execute\":\"pmemsave\",\"arguments\":{\"val\":753664,\"size\":4000,\"filename\":\"$work/screen.bin\"}}"; then
      ok=0
      break
    fi
    screen=$(od -An -v -tx1 "$work/screen.bin" | tr -d ' \n')
    screen=${screen^^}
    if [[ $(screen_cells "$screen" "$row" "$column" $((${#expected} / 4))) == "$expected" ]]; then
      waited=1
      break
    fi
    if ((SECONDS >= deadline)); then
      echo "the screen never showed $expected at row $row, column $column; it shows:" >&2
      show_screen "$screen" >&2
      show_machine >&2
      ok=0
      break
    fi
    sleep 0.05
  done

  local key line
  if ((ok && waited)); then
    for key in "${keys[@]}"; do
      if ! qmp "{\"execute\":\"human-monitor-command\",\"arguments\":{\"command-line\":\"sendkey $key\"}}"; then
        ok=0
        break
      fi
    done
  fi
  # The end: qemu closes its side of the pipe. Should it not come, what the
  # screen and the processor show.
  if ((ok)); then
    local status
    while true; do
      IFS= read -r -t 20 line <&"$qmp_out"
      status=$?
      ((status == 0)) && continue
      break
    done
    if ((status > 128)); then
      echo "the program did not end within 20 s of the keys (${keys[*]})" >&2
      show_machine >&2
      ok=0
    fi
  fi
  if ((!ok)); then
    qmp '{"execute":"quit"}' >/dev/null 2>&1
  fi
  exec {qmp_in}>&-
  local qemu_status=0
  wait "$qemu_pid" || qemu_status=$?
  exec {qmp_out}<&-
  if ((!ok)); then
    show_serial "$work/serial.txt" >&2
    return 1
  fi
  # isa-debug-exit ends qemu with status 1 for the stub's 0.
  if ((qemu_status != 1)); then
    echo "qemu ended with status $qemu_status, not through the stub's end" >&2
    show_serial "$work/serial.txt" >&2
    cat "$work/qemu.stderr" >&2
    return 1
  fi
  read_report "$work/serial.txt"
}

# The stub's report as far as it came, each line cut to 100 characters.
show_serial() {
  echo "the stub's report:"
  cut -c 1-100 "$1" | sed 's/^/  /'
}

# The screen and the registers of the running machine (inside stub_session).
show_machine() {
  local line
  if qmp "{\"execute\":\"pmemsave\",\"arguments\":{\"val\":753664,\"size\":4000,\"filename\":\"$work/screen.bin\"}}"; then
    echo "the screen:"
    show_screen "$(od -An -v -tx1 "$work/screen.bin" | tr -d ' \n' | tr a-f A-F)"
  fi
  printf '%s\n' '{"execute":"human-monitor-command","arguments":{"command-line":"info registers"}}' >&"$qmp_in"
  while IFS= read -r -t 20 line <&"$qmp_out"; do
    if [[ $line == *'"return"'* ]]; then
      echo "the registers:"
      line=${line#*\"return\": \"}
      printf '%b' "${line%\"\}*}" | sed -n '1,/^GS/p' | sed 's/^/  /'
      break
    fi
  done
}

# The stub's report into the variables above.
read_report() {
  local file=$1 line section=''
  local done=0
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in
      before | after | later) section=$line ;;
      "end "*)
        # shellcheck disable=SC2034 # for the tests
        read -r _ end_kind end_status <<<"$line"
        ;;
      "out "*) out_hex+=${line#out } ;;
      "lab6-stub done") done=1 ;;
      cursor* | mode* | breakflag* | dosbreak* | ivt* | screen*)
        local name=${line%% *} value=${line#* }
        printf -v "${section}_${name}" '%s' "$value"
        ;;
    esac
  done <"$file"
  if ((!done)) || [[ -z $end_kind || -z $later_dosbreak || ${#before_screen} != 8000 || ${#after_screen} != 8000 ||
    ${#before_ivt} != 2048 || ${#after_ivt} != 2048 ]]; then
    echo "the stub's report is not whole:" >&2
    cat "$file" >&2
    return 1
  fi
}

# check DESCRIPTION EXPECTED ACTUAL: one line for a failed check.
failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1: expected $2, got $3"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}
