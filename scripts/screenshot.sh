#!/usr/bin/env bash
# Makes doc/screen.svg, the README's picture: lab6 run in a pseudo-terminal
# through the end-to-end harness (tools/screenshot.cpp), its screen written
# cell by cell in its colours.
#
#   scripts/screenshot.sh           builds the tool and rewrites doc/screen.svg
#   scripts/screenshot.sh --check   makes the picture afresh and fails if it is
#                                   not the one in doc/screen.svg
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
  fresh=$(mktemp --suffix=.svg)
  trap 'rm -f "$fresh"' EXIT
  "$build_dir/tools/screenshot" "$fresh"
  if ! cmp -s "$fresh" doc/screen.svg; then
    echo "screenshot: doc/screen.svg is not what lab6 shows now; run scripts/screenshot.sh and commit it:" >&2
    diff doc/screen.svg "$fresh" >&2 || true
    exit 1
  fi
  echo "screenshot: doc/screen.svg is up to date"
else
  "$build_dir/tools/screenshot" doc/screen.svg
  echo "screenshot: wrote doc/screen.svg"
fi
