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
# The build is the test preset's, the one ./dev test makes, or the default
# preset's where ./dev test has not run; $LAB6_PRESET names another.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${LAB6_PRESET:-test}
if [ -z "${LAB6_PRESET:-}" ] && [ ! -f build/preset-test/CMakeCache.txt ]; then preset=default; fi
build_dir=build/preset-$preset
check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: scripts/screenshot.sh [--check]" >&2
    exit 2
    ;;
esac

if [ ! -f "$build_dir/CMakeCache.txt" ]; then cmake --preset "$preset" >/dev/null; fi
cmake --build --preset "$preset" --target screenshot >/dev/null

if $check; then
  LAB6_SCREENSHOT="$build_dir/tools/screenshot" node --test tests/web/screen_svg_test.mjs
else
  "$build_dir/tools/screenshot" doc/screen.svg
  echo "screenshot: wrote doc/screen.svg"
fi
