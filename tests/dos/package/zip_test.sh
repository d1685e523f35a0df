#!/usr/bin/env bash
# The DOS zip as cpack makes it in the DOS build, checked as a DOS user meets
# it:
#   zip_test.sh CMAKE CPACK BUILD_DIR LAB6_COM README_SOURCE LICENSE VERSION WORK
# - lab6-VERSION-dos.zip holds LAB6.COM, README.TXT and LICENSE.TXT and
#   nothing else, every name 8.3 in DOS's capitals, no folder;
# - LAB6.COM is the program the build made, byte for byte;
# - every line of both texts ends in CR LF and fits an 80-column TYPE
#   (79 characters at most);
# - README.TXT read as code page 866 is its UTF-8 source, and LICENSE.TXT the
#   licence up to its "---" line (the web page's font is not in the zip);
# - README.TXT names code page 866, keyb ru and keyboardlayout=ru in its
#   first lines, where a user looks first, and says how to start lab6 in
#   DOSBox, that it needs a 386, the keys and the exit statuses.
set -uo pipefail
cmake=$1 cpack=$2 build=$3 lab6_com=$4 readme_source=$5 license=$6 version=$7 work=$8
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/unzipped"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack"
  exit 1
fi
zip=$work/cpack/lab6-$version-dos.zip
if [[ ! -f $zip ]]; then
  fail "cpack made no $(basename "$zip"):"
  ls -l "$work/cpack"
  exit 1
fi
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"

listing=$(cd "$work/unzipped" && "$cmake" -E tar tf "$zip" | LC_ALL=C sort)
echo "$listing"
expected=$'LAB6.COM\nLICENSE.TXT\nREADME.TXT'
[[ $listing == "$expected" ]] || fail "the zip holds the above, not: ${expected//$'\n'/, }"
while IFS= read -r name; do
  [[ $name =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fail "$name is not an 8.3 name"
done <<<"$listing"
(cd "$work/unzipped" && "$cmake" -E tar xf "$zip") || fail "the zip does not unpack"

cmp -s "$lab6_com" "$work/unzipped/LAB6.COM" || fail "LAB6.COM is not $lab6_com"

for text in README.TXT LICENSE.TXT; do
  file=$work/unzipped/$text
  [[ -s $file ]] || {
    fail "$text is missing or empty"
    continue
  }
  # A line feed without its carriage return, a carriage return alone, or a
  # last line without its end.
  lone=$(LC_ALL=C grep -c -a -v $'\r$' "$file")
  ((lone == 0)) || fail "$text: $lone lines do not end in CR LF"
  [[ $(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n') == 0d0a ]] || fail "$text: the last line has no CR LF"
  LC_ALL=C grep -q -a $'\r.' "$file" && fail "$text: a CR that ends no line"
  long=$(LC_ALL=C awk '{ sub(/\r$/, "") } length > 79 { print NR ": " length }' "$file")
  [[ -z $long ]] || fail "$text: lines longer than 79 characters: $long"
done

# What the texts say, read as code page 866, against their sources with LF
# line ends.
decoded=$(iconv -f CP866 -t UTF-8 "$work/unzipped/README.TXT" | tr -d '\r') || fail "README.TXT is not code page 866"
[[ $decoded == "$(cat "$readme_source")" ]] || {
  fail "README.TXT read as code page 866 is not $readme_source:"
  diff <(printf '%s\n' "$decoded") "$readme_source" | head -20
}
license_text=$(sed '/^---$/,$d' "$license")
decoded_license=$(iconv -f CP866 -t UTF-8 "$work/unzipped/LICENSE.TXT" | tr -d '\r')
[[ $decoded_license == "$license_text" ]] || {
  fail "LICENSE.TXT is not the licence up to its --- line:"
  diff <(printf '%s\n' "$decoded_license") <(printf '%s\n' "$license_text") | head -20
}

top=$(head -n 20 <<<"$decoded")
for phrase in "code page 866" "keyb ru" "keyboardlayout=ru" "changes no font"; do
  [[ $top == *"$phrase"* ]] || fail "README.TXT's first 20 lines do not say \"$phrase\""
done
for phrase in "mount c ." "c:" "lab6" "386" "Ctrl+Break" "Left arrow" "Right arrow" "Enter" "255" "ВЫХОД"; do
  [[ $decoded == *"$phrase"* ]] || fail "README.TXT does not say \"$phrase\""
done

if ((failures == 0)); then
  echo "ok: the zip's names, LAB6.COM, the texts' line ends, code page and contents"
fi
((failures == 0))
