#!/usr/bin/env bash
# The Windows zips of a MinGW build, as cpack makes them: the program's and
# its debugging information's, unzipped into one folder as a user would.
#
#   tests/packaging/windows_zips.sh unzip CPACK BUILD WORK VERSION UNZIPPED
#       the zips into WORK and what each holds; their folder, unzipped, is
#       moved to UNZIPPED (the wine preset runs the lab6.exe there)
#   tests/packaging/windows_zips.sh dlls UNZIPPED OBJDUMP
#       system DLLs only
#   tests/packaging/windows_zips.sh debug_file UNZIPPED OBJDUMP ADDR2LINE LINKED_EXE
#       lab6.exe stripped, and addr2line naming its lines from lab6.exe.debug
set -euo pipefail
step=$1
shift

case "$step" in
  unzip)
    cpack=$1 build=$2 work=$3 version=$4 unzipped=$5
    rm -rf "$work" "$unzipped"
    mkdir -p "$work/folder"
    "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
    for zip in "lab6-$version-win64.zip" "lab6-$version-win64-debug.zip"; do
      echo "$zip:"
      (cd "$work/folder" && cmake -E tar tf "$work/$zip" && cmake -E tar xf "$work/$zip")
    done | tee "$work/contents"
    expected="lab6-$version-win64.zip:
lab6-$version-win64/LICENSE.txt
lab6-$version-win64/README.txt
lab6-$version-win64/lab6.exe
lab6-$version-win64/lab6.txt
lab6-$version-win64-debug.zip:
lab6-$version-win64/lab6.exe.debug"
    [ "$(cat "$work/contents")" = "$expected" ] || { echo "the zips should hold:"; echo "$expected"; exit 1; }
    mv "$work/folder/lab6-$version-win64" "$unzipped"
    ;;
  dlls)
    unzipped=$1 objdump=$2
    # The C and C++ run-time are linked in.
    dlls=$("$objdump" -p "$unzipped/lab6.exe" | grep 'DLL Name')
    echo "$dlls"
    if grep -qivE 'DLL Name: (KERNEL32|msvcrt)\.dll$' <<<"$dlls"; then
      echo "lab6.exe needs a DLL that Windows does not have"
      exit 1
    fi
    ;;
  debug_file)
    unzipped=$1 objdump=$2 addr2line=$3 linked_exe=$4
    windows_exe=$unzipped/lab6.exe
    # lab6.exe is stripped and names its debugging file; addr2line, given the
    # address a run-time error report gives for a failed output check (the
    # return address of the first call of check_output, as linked), names
    # through lab6.exe the same line as in the executable as linked.
    sections=$("$objdump" -h "$windows_exe")
    if grep -qE ' \.debug_| \.symtab' <<<"$sections" || ! grep -q ' \.gnu_debuglink ' <<<"$sections"; then
      echo "$sections"
      echo "lab6.exe: not stripped, or no debug link"
      exit 1
    fi
    address=$("$objdump" -d "$linked_exe" |
      awk '!found && /call .*<_ZN7console12check_outputEv>/ { getline; sub(":", "", $1); print "0x" $1; found = 1 }')
    [ -n "$address" ] || { echo "no call of console::check_output in $linked_exe"; exit 1; }
    lookup=$("$addr2line" -f -C -e "$windows_exe" "$address")
    expected=$("$addr2line" -f -C -e "$linked_exe" "$address")
    if [ "$lookup" != "$expected" ] || ! grep -qE '/(app|console|tasks)/[a-z_]+\.(cpp|h):[1-9][0-9]*' <<<"$lookup"; then
      echo "addr2line -e lab6.exe $address gives:"
      echo "$lookup"
      echo "the executable as linked:"
      echo "$expected"
      exit 1
    fi
    echo "windows debugging file: $address is $(tr '\n' ' ' <<<"$lookup")"
    echo "windows: the zips hold lab6.exe ($(stat -c %s "$windows_exe") bytes, stripped), README.txt, LICENSE.txt, lab6.txt and lab6.exe.debug"
    ;;
  *)
    echo "usage: tests/packaging/windows_zips.sh unzip|dlls|debug_file ..." >&2
    exit 2
    ;;
esac
