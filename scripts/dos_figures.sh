#!/usr/bin/env bash
# Prints lab6.com's figures: its size, the memory it takes in its segment,
# and the time from DOSBox's start to lab6's first frame, against the same
# DOSBox run of an empty .COM.
#
#   scripts/dos_figures.sh [RUNS]     (RUNS of each, 10 unless given)
#
# Both runs go through the DOS tests' run helper (RUN.COM) in DOSBox with no
# display (SDL_VIDEODRIVER=dummy) and an autoexec of `run` then `exit`. With
# an empty key script the helper ends lab6 at its first wait for a key, that
# is, right after its first frame; the empty .COM (one RET) ends at once.
# The difference of the two is lab6's start up to its first frame. Uses the
# dos preset's build (cmake --preset dos && cmake --build --preset dos).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10}
build=build/preset-dos
for file in app/lab6.com app/lab6.elf tests/dos/run.com; do
  [ -f "$build/$file" ] || { echo "dos_figures: no $build/$file: cmake --preset dos && cmake --build --preset dos" >&2; exit 1; }
done

size=$(stat -c %s "$build/app/lab6.com")
symbol() { echo $((16#$(nm "$build/app/lab6.elf" | awk -v name="$1" '$3 == name { print $1 }'))); }
image_end=$(symbol __image_end)
bss_end=$(symbol __bss_end)
echo "lab6.com: $size bytes ($((size * 100 / 12288))% of 12 KB)"
echo "memory: one 64 KB segment: the program segment prefix (256 bytes), the image to $(printf '%04Xh' "$image_end"),"
echo "        its data (.bss, $((bss_end - image_end)) bytes) to $(printf '%04Xh' "$bss_end"), then $((65536 - bss_end)) bytes for the"
echo "        stack, which grows down from FFFEh (the link keeps at least 4096)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The case file: the program's name, the display kept as it is, no steps
# (tests/dos/case_format.h).
case_file() {
  local name=$1
  {
    printf '%s' "$name"
    head -c $((14 - ${#name})) /dev/zero
    printf '\377\000\000\007\007\000\000\000'
    head -c 164 /dev/zero
  } >"$2"
}
prepare() {
  local folder=$work/$1
  mkdir -p "$folder"
  cp "$build/tests/dos/run.com" "$folder/RUN.COM"
  case_file "$2" "$folder/CASE.BIN"
  cat >"$folder/dosbox.conf" <<EOF
[sdl]
output=surface
[cpu]
cycles=fixed 3000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$folder"
c:
run
exit
EOF
}
prepare lab6 LAB6.COM
cp "$build/app/lab6.com" "$work/lab6/LAB6.COM"
prepare empty EMPTY.COM
printf '\303' >"$work/empty/EMPTY.COM"

# The median of RUNS runs of DOSBox on FOLDER's configuration, in ms.
median_ms() {
  local folder=$work/$1 times=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$folder/dosbox.conf" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
lab6_ms=$(median_ms lab6)
empty_ms=$(median_ms empty)
# The helper saw lab6 wait for a key (its first frame was drawn): the dump
# holds three 80 x 25 displays, before, at the wait and after, where the
# empty program's holds two.
[ "$(stat -c %s "$work/lab6/DUMP.BIN")" -gt $((3 * 4006)) ] || { echo "dos_figures: lab6 never waited for a key" >&2; exit 1; }
[ "$(stat -c %s "$work/empty/DUMP.BIN")" -lt $((3 * 4006)) ] || { echo "dos_figures: the empty program waited" >&2; exit 1; }
echo "DOSBox start to lab6's first frame: $lab6_ms ms; the same run of an empty .COM: $empty_ms ms;"
echo "        lab6's own share: $((lab6_ms - empty_ms)) ms (medians of $runs runs each)"
