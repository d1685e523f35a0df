#!/usr/bin/env bash
# Makes doc/screen.svg, the README's picture: lab6 run in a pseudo-terminal
# through the end-to-end harness (tools/screenshot.cpp), its screen written
# cell by cell in its colours.
#
#   scripts/screenshot.sh           builds the tool and rewrites doc/screen.svg
#   scripts/screenshot.sh --check   makes the picture afresh and fails if it is
#                                   not the one in doc/screen.svg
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
