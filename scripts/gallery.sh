#!/usr/bin/env bash
# The gallery: lab6 in each GUI terminal installed on this machine, started
# under Xvfb, driven with xdotool, photographed at the start, after
# «ПРОЦЕДУРА» and after «ФУНКЦИЯ», into doc/gallery/ with an index page.
# Run by hand (not in CI):
#   scripts/gallery.sh
# Needs Xvfb, xdotool, ImageMagick and x11-utils, and the terminals to show:
#   apt-get install xvfb xdotool imagemagick x11-utils fonts-dejavu-core \
#     xterm rxvt-unicode stterm kitty alacritty gnome-terminal xfce4-terminal \
#     konsole foot weston dbus dbus-x11 libgl1-mesa-dri
# A terminal that is not installed is left out of the page.
#
# What it took to start each one headless, here (Debian 12, no window
# manager, no desktop session):
# - XTerm, urxvt, st: nothing; a font and a size on the command line.
# - kitty and alacritty draw with OpenGL: Xvfb with its GLX extension and
#   Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1, llvmpipe).
# - GNOME Terminal runs in gnome-terminal-server, started over D-Bus: the
#   whole terminal under dbus-run-session, with --wait so that the client
#   lives as long as its window; NO_AT_BRIDGE=1 spares it the accessibility
#   bus, and it insists on a UTF-8 locale.
# - xfce4-terminal, another VTE terminal: --disable-server, no D-Bus needed.
# - Konsole: under dbus-run-session too, --nofork, its size and font given as
#   profile properties (-p); QT_QPA_PLATFORM=xcb.
# - foot speaks only Wayland: a nested Weston on the X server,
#   weston --backend=x11-backend.so --use-pixman (no GL) --shell=kiosk-shell.so
#   (the one client fills the output), with a runtime folder of its own; foot
#   then fills the Weston window, and the keys go to that window.
# With no window manager, windows sit at the top left corner, undecorated,
# and get the keyboard through XSetInputFocus (xdotool windowfocus); the keys
# are real key events (XTEST), which XTerm takes and sent events it would not.
set -euo pipefail
cd "$(dirname "$0")/.."

out=doc/gallery
display=":${GALLERY_DISPLAY:-71}"
font="DejaVu Sans Mono"
font_size=11
convert=/usr/bin/convert  # ImageMagick's, not some other convert on the path
import=/usr/bin/import

for tool in Xvfb xdotool xwininfo "$convert" "$import"; do
  command -v "$tool" >/dev/null || {
    echo "gallery: $tool is missing" >&2
    exit 1
  }
done

# lab6 as ./dev run builds it (the release preset).
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
lab6=$PWD/build/preset-release/app/lab6

work=$(mktemp -d)
pids=()
# Each terminal runs in a process group of its own, ended as a whole.
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1600x1000x24 +extension GLX -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export LANG=C.UTF-8 LC_ALL=C.UTF-8

visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort -u || true; }

# The largest visible window that was not there before, waited for.
new_window() {
  local before=$1 deadline=$((SECONDS + 30)) id best area best_area
  while [ $SECONDS -lt $deadline ]; do
    best= best_area=0
    for id in $(comm -13 "$before" <(visible_windows)); do
      area=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/{w=$2}/Height:/{h=$2}END{print w*h}')
      if [ "${area:-0}" -gt "$best_area" ]; then best=$id best_area=$area; fi
    done
    if [ -n "$best" ] && [ "$best_area" -gt 10000 ]; then
      echo "$best"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}/Width:/{w=$2}/Height:/{h=$2}END{print w "x" h "+" x "+" y}'; }

# A screenshot of the window's part of the screen, small: a palette PNG
# (import -silent: without it import rings the X bell for each picture).
shoot() {
  local window=$1 file=$2
  "$import" -silent -window root -crop "$(geometry "$window")" +repage "$work/shot.png"
  "$convert" "$work/shot.png" -strip -colors 64 "PNG8:$file"
}

keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --delay 80 "$@"
  sleep 1.2
}

rows=()
# show SLUG "Name" VERSION COMMAND...: one terminal, three pictures.
show() {
  local slug=$1 name=$2 version=$3
  shift 3
  echo "gallery: $name $version" >&2
  visible_windows >"$work/before"
  setsid "$@" >"$work/$slug.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  if ! window=$(new_window "$work/before"); then
    echo "gallery: $name showed no window; its log:" >&2
    tail -n 20 "$work/$slug.log" >&2
    kill -- "-$pid" 2>/dev/null || true
    return 0
  fi
  sleep 2.5  # the terminal up, lab6 started and drawn
  shoot "$window" "$out/$slug-start.png"
  keys "$window" Right Return
  shoot "$window" "$out/$slug-procedure.png"
  keys "$window" Return
  shoot "$window" "$out/$slug-function.png"
  keys "$window" Right Right Return
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rows+=("| $name | $version | ![$name at the start]($slug-start.png) | ![$name after ПРОЦЕДУРА]($slug-procedure.png) | ![$name after ФУНКЦИЯ]($slug-function.png) |")
}

package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null; }
have() { command -v "$1" >/dev/null; }

rm -rf "$out"
mkdir -p "$out"

if have xterm; then
  show xterm XTerm "$(package_version xterm)" \
    xterm -geometry 80x25 -fa "$font" -fs "$font_size" -e "$lab6"
fi
if have urxvt; then
  show urxvt "rxvt-unicode" "$(package_version rxvt-unicode)" \
    urxvt -geometry 80x25 -fn "xft:$font:size=$font_size" -e "$lab6"
fi
if have st; then
  show st st "$(package_version stterm)" \
    st -g 80x25 -f "$font:size=$font_size" -e "$lab6"
fi
if have kitty; then
  show kitty kitty "$(package_version kitty)" \
    env LIBGL_ALWAYS_SOFTWARE=1 kitty -o initial_window_width=80c -o initial_window_height=25c \
    -o "font_family=$font" -o "font_size=$font_size" -o remember_window_size=no "$lab6"
fi
if have alacritty; then
  show alacritty Alacritty "$(package_version alacritty)" \
    env LIBGL_ALWAYS_SOFTWARE=1 alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=25 \
    -o "font.normal.family=$font" -o "font.size=$font_size" -e "$lab6"
fi
if have gnome-terminal; then
  show gnome-terminal "GNOME Terminal (VTE $(package_version libvte-2.91-0))" "$(package_version gnome-terminal)" \
    env NO_AT_BRIDGE=1 dbus-run-session -- gnome-terminal --wait --geometry=80x25 -- "$lab6"
fi
if have xfce4-terminal; then
  show xfce4-terminal "Xfce Terminal (VTE $(package_version libvte-2.91-0))" "$(package_version xfce4-terminal)" \
    xfce4-terminal --disable-server --geometry=80x25 --font="$font $font_size" -x "$lab6"
fi
if have konsole; then
  show konsole Konsole "$(package_version konsole)" \
    env QT_QPA_PLATFORM=xcb dbus-run-session -- konsole --nofork -p TerminalColumns=80 -p TerminalRows=25 \
    -p "Font=$font,$font_size" -e "$lab6"
fi
if have foot && have weston; then
  runtime="$work/runtime"
  mkdir -m 700 "$runtime"
  # Weston's window, sized for 80 x 25 of foot's cells at this font.
  cat >"$work/foot-in-weston.sh" <<EOF
#!/bin/sh
export XDG_RUNTIME_DIR=$runtime
weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --socket=lab6-gallery \
  --width=740 --height=470 --no-config &
for i in \$(seq 100); do [ -S $runtime/lab6-gallery ] && break; sleep 0.1; done
WAYLAND_DISPLAY=lab6-gallery exec foot -o "font=$font:size=$font_size" "$lab6"
EOF
  chmod +x "$work/foot-in-weston.sh"
  # Weston is in the wrapper's process group, ended with it.
  show foot "foot (in Weston $(package_version weston))" "$(package_version foot)" "$work/foot-in-weston.sh"
fi

{
  echo "# lab6 in the terminals people use"
  echo
  echo "Made by \`scripts/gallery.sh\` on $(date -u +%Y-%m-%d) on Debian $(cat /etc/debian_version), under"
  echo "Xvfb $(package_version xvfb) with no window manager: each terminal started with"
  echo "lab6 in it (80 × 25, $font $font_size), the keys typed with xdotool."
  echo "From left to right: the start, after «ПРОЦЕДУРА» (Right, Enter) and after"
  echo "«ФУНКЦИЯ» (Enter, as the menu reopens on its first item). Each terminal in"
  echo "its own default colours for the cells lab6 does not draw."
  echo
  echo "| Terminal | Version | Start | ПРОЦЕДУРА | ФУНКЦИЯ |"
  echo "| --- | --- | --- | --- | --- |"
  printf '%s\n' "${rows[@]}"
} >"$out/index.md"
echo "gallery: ${#rows[@]} terminals in $out/index.md" >&2
