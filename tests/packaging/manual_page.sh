#!/usr/bin/env bash
# The manual page: no warnings from groff, for PostScript and for a UTF-8
# terminal, nor from man.
#
#   tests/packaging/manual_page.sh doc/lab6.1
set -euo pipefail
source "$(dirname "$0")/need.sh"
manual=$1
need groff groff-base
need man man-db
for device in ps utf8; do
  warnings=$(groff -ww -man -T"$device" -z "$manual" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
  fi
done
warnings=$(MANWIDTH=80 man -l "$manual" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
echo "man page: no warnings"
