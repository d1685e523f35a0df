#!/usr/bin/env bash
# The web page's zip, as cpack makes it in a web build: the site and the
# licence in one folder, which, unzipped, is the page the page's tests pass
# on.
#
#   tests/packaging/web_zip.sh CPACK BUILD WORK VERSION PAGE_TEST CHROMIUM
set -euo pipefail
source "$(dirname "$0")/need.sh"
cpack=$1 build=$2 work=$3 version=$4 page_test=$5 chromium=$6
need node nodejs
[ -x "$chromium" ] || { echo "web zip: no Chromium at $chromium (apt-get install chromium)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/folder"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
zip=$work/lab6-$version-web.zip
(cd "$work/folder" && cmake -E tar tf "$zip" && cmake -E tar xf "$zip") | sort >"$work/contents"
expected="lab6-$version-web/LICENSE.txt
lab6-$version-web/font.bin
lab6-$version-web/index.html
lab6-$version-web/lab6.js
lab6-$version-web/lab6.wasm
lab6-$version-web/page.js
lab6-$version-web/screen.js"
[ "$(cat "$work/contents")" = "$expected" ] || {
  cat "$work/contents"
  echo "the web zip should hold:"
  echo "$expected"
  exit 1
}
LAB6_WEB_SITE="$work/folder/lab6-$version-web" LAB6_CHROMIUM="$chromium" node --test "$page_test" >"$work/page.log" 2>&1 ||
  { cat "$work/page.log"; exit 1; }
echo "web zip: $(stat -c %s "$zip") bytes, the page's tests pass on it unzipped"
