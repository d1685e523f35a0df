#!/usr/bin/env bash
# Runs one fuzzer for a while from its seed corpus, the inputs it finds in a
# scratch folder that goes with it, and prints how many inputs it ran; when
# it stops on a fault, the end of its log instead.
#
#   fuzz/run_fuzzer.sh NAME FUZZER CORPUS SECONDS
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: fuzz/run_fuzzer.sh NAME FUZZER CORPUS SECONDS" >&2; exit 2; }
name=$1 fuzzer=$2 corpus=$3 seconds=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/inputs"
if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$scratch/inputs" "$corpus" >"$scratch/log" 2>&1; then
  tail -n 60 "$scratch/log"
  exit 1
fi
if ! units=$(grep -E '^stat::number_of_executed_units' "$scratch/log"); then
  tail -n 60 "$scratch/log"
  echo "$name: no statistics at the end of the run" >&2
  exit 1
fi
echo "$name: $units"
