#!/usr/bin/env bash
# Makes doc/dos.png, the picture of lab6.com in DOSBox's window: DOSBox runs
# on an X server of its own (Xvfb) with the steps a user takes (`mount c .`,
# `c:`, `keyb ru` for code page 866, `lab6`), and once the menu is up its
# window is taken with the cursor in its shown phase.
#
#   scripts/dos_screenshot.sh           rewrites doc/dos.png
#   scripts/dos_screenshot.sh --check   takes it afresh and fails if any of its
#                                       pixels differs from doc/dos.png's
#
# lab6.com is build/preset-dos/app/lab6.com (cmake --preset dos), or
# $LAB6_DOS_PROGRAM. Needs dosbox, xvfb, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: scripts/dos_screenshot.sh [--check]" >&2
    exit 2
    ;;
esac

program=${LAB6_DOS_PROGRAM:-build/preset-dos/app/lab6.com}
if [ -z "${LAB6_DOS_PROGRAM:-}" ]; then
  [ -f build/preset-dos/CMakeCache.txt ] || cmake --preset dos >/dev/null
  cmake --build --preset dos --target lab6 >/dev/null
fi

work=$(mktemp -d)
xvfb=
dosbox=
cleanup() {
  [ -n "$dosbox" ] && kill "$dosbox" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/c"
cp "$program" "$work/c/LAB6.COM"
cat >"$work/dosbox.conf" <<'EOF'
[sdl]
output=surface
[dosbox]
machine=svga_s3
[cpu]
cycles=fixed 3000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
mount c .
c:
keyb ru
lab6
EOF

# -noreset: a server that resets when its last client leaves refuses
# connections meanwhile, and SDL opens the display twice in a row.
Xvfb -displayfd 1 -noreset -screen 0 800x600x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"
# DOSBox mounts its working directory: the folder with LAB6.COM.
(cd "$work/c" && exec env SDL_AUDIODRIVER=dummy dosbox -conf ../dosbox.conf >"$work/dosbox.log" 2>&1) &
dosbox=$!
window=$(timeout 10 xdotool search --sync --pid "$dosbox" | head -n 1)

# The menu is up when row 24 (pixels 368 to 383 of 400) shows the yellow
# label.
shot() { import -window "$window" "$1"; }
yellow_in_menu() { [ "$(convert "$1" -crop 640x16+0+368 +repage txt:- | grep -ci '#FFFF55')" -gt 0 ]; }
ready=false
for _ in $(seq 100); do
  shot "$work/probe.png"
  if yellow_in_menu "$work/probe.png"; then
    ready=true
    break
  fi
  sleep 0.1
done
$ready || { echo "dos_screenshot: lab6's menu never came up in DOSBox" >&2; exit 1; }

# Shots over more than a period of the cursor's blinking: the brightest has
# it shown.
best=
best_mean=-1
for i in $(seq 10); do
  shot "$work/shot$i.png"
  mean=$(convert "$work/shot$i.png" -format '%[fx:mean]' info:)
  if awk -v a="$mean" -v b="$best_mean" 'BEGIN { exit !(a > b) }'; then
    best="$work/shot$i.png"
    best_mean=$mean
  fi
  sleep 0.1
done

if $check; then
  # compare's AE metric: how many pixels differ (it exits 1 when any do).
  differing=$(compare -metric AE "$best" doc/dos.png null: 2>&1 || true)
  if [ "$differing" != "0" ]; then
    echo "dos_screenshot: $differing pixels of DOSBox's window differ from doc/dos.png; run scripts/dos_screenshot.sh and commit it" >&2
    exit 1
  fi
  echo "dos_screenshot: doc/dos.png is up to date"
else
  convert "$best" -strip doc/dos.png
  echo "dos_screenshot: wrote doc/dos.png"
fi
