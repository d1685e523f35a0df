#!/usr/bin/env bash
# The web page's zip, as cpack makes it in a web build: the site, its
# README.TXT and the licence in one folder, which, unzipped and served as
# README.TXT says (its python3 -m http.server, on a free port of 127.0.0.1),
# is the page the page's tests pass on (page_test.mjs, and cannot_run_test.mjs:
# what the page says opened from the disk).
#
#   tests/packaging/web_zip.sh CPACK BUILD WORK VERSION WEB_TESTS CHROMIUM
set -euo pipefail
source "$(dirname "$0")/need.sh"
cpack=$1 build=$2 work=$3 version=$4 web_tests=$5 chromium=$6
need node nodejs
need python3 python3
[ -x "$chromium" ] || { echo "web zip: no Chromium at $chromium (apt-get install chromium)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/folder"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
zip=$work/lab6-$version-web.zip
(cd "$work/folder" && cmake -E tar tf "$zip" && cmake -E tar xf "$zip") | sort >"$work/contents"
expected="lab6-$version-web/LICENSE.txt
lab6-$version-web/README.TXT
lab6-$version-web/font.bin
lab6-$version-web/index.html
lab6-$version-web/lab6.js
lab6-$version-web/lab6.wasm
lab6-$version-web/notice.js
lab6-$version-web/page.js
lab6-$version-web/screen.js"
[ "$(cat "$work/contents")" = "$expected" ] || {
  cat "$work/contents"
  echo "the web zip should hold:"
  echo "$expected"
  exit 1
}
site=$work/folder/lab6-$version-web
serve=$(grep -m 1 -xE ' +python3 -m http\.server' "$site/README.TXT" | sed 's/^ *//') ||
  { echo "web zip: README.TXT names no python3 -m http.server" >&2; exit 1; }
(cd "$site" && PYTHONUNBUFFERED=1 exec $serve 0 --bind 127.0.0.1 >"$work/server.log" 2>&1) &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
# The port it took, from the line it prints when it listens.
port=
for _ in $(seq 100); do
  port=$(sed -nE 's/^Serving HTTP on [0-9.]+ port ([0-9]+) .*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; echo "web zip: $serve did not start" >&2; exit 1; }
LAB6_WEB_SITE="$site" LAB6_WEB_ORIGIN="http://127.0.0.1:$port" LAB6_WEB_PROBES="$build/probes" LAB6_CHROMIUM="$chromium" \
  node --test "$web_tests/page_test.mjs" "$web_tests/cannot_run_test.mjs" >"$work/page.log" 2>&1 ||
  { cat "$work/page.log"; exit 1; }
echo "web zip: $(stat -c %s "$zip") bytes; served by $serve, the page's tests pass on it unzipped"
