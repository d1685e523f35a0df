#!/usr/bin/env bash
# The C++ sources as clang-format (the repository's .clang-format) lays them
# out:
#   scripts/format.sh           rewrites every file clang-format would change
#   scripts/format.sh --check   changes nothing and fails, naming the files,
#                               if any would change (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") mode=(-i) done="format: every file as clang-format lays it out" ;;
  --check) mode=(--dry-run --Werror) done="format: clean" ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

if ! find console tasks app tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format "${mode[@]}"; then
  echo "format: the files above are not as clang-format lays them out; run scripts/format.sh" >&2
  exit 1
fi
echo "$done"
