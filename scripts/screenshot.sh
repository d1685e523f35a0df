#!/usr/bin/env bash
# Makes doc/screen.svg, the README's picture: lab6 run in a pseudo-terminal
# through the end-to-end harness (tools/screenshot.cpp), its screen written
# cell by cell in its colours.
#
#   scripts/screenshot.sh           builds the tool and rewrites doc/screen.svg
#   scripts/screenshot.sh --check   fails if doc/screen.svg, as Chromium draws
#                                   it, is not the terminal's screen in a fresh
#                                   run, pixel by pixel (the web_screen_svg
#                                   test, tests/web/screen_svg_test.mjs; it
#                                   needs Chromium and npm ci in tests/web)
#
# The build directory is build/test, the one ./dev test uses, or
# $LAB6_BUILD_DIR; it is configured like ./dev test's if it is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${LAB6_BUILD_DIR:-build/test}
check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: scripts/screenshot.sh [--check]" >&2
    exit 2
    ;;
esac

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAB6_WERROR=ON >/dev/null
fi
cmake --build "$build_dir" --target screenshot >/dev/null

if $check; then
  LAB6_SCREENSHOT="$build_dir/tools/screenshot" node --test tests/web/screen_svg_test.mjs
else
  "$build_dir/tools/screenshot" doc/screen.svg
  echo "screenshot: wrote doc/screen.svg"
fi
