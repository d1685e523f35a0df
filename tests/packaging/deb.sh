#!/usr/bin/env bash
# The Debian packages of a Linux build, as cpack makes them: the program's,
# stripped, and its debugging symbols'.
#
#   tests/packaging/deb.sh make CPACK BUILD WORK   the two packages into WORK;
#                                                their control fields and contents
#   tests/packaging/deb.sh lintian WORK            no error or warning from lintian
#   tests/packaging/deb.sh symbols WORK E2E_TESTS  the program stripped, and the
#                                                line of its run-time error report
#                                                named from the other package
#   tests/packaging/deb.sh depends WORK            the C and C++ run-time only
set -euo pipefail
source "$(dirname "$0")/need.sh"
step=$1
shift

# The packages `make` left in WORK.
packages() {
  deb=$(echo "$1"/lab6_*.deb)
  ddeb=$(echo "$1"/lab6-dbgsym_*.ddeb)
  if [ ! -f "$deb" ] || [ ! -f "$ddeb" ]; then
    echo "package: no lab6_*.deb and lab6-dbgsym_*.ddeb in $1"
    exit 1
  fi
}

need dpkg-deb dpkg
case "$step" in
  make)
    cpack=$1 build=$2 work=$3
    need dpkg-shlibdeps dpkg-dev
    rm -rf "$work"
    "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >/dev/null
    packages "$work"
    dpkg-deb -I "$deb"
    dpkg-deb -c "$deb" | tee "$work/contents"
    for packaged in usr/bin/lab6 usr/share/man/man1/lab6.1.gz usr/share/doc/lab6/copyright \
      usr/share/doc/lab6/changelog.gz; do
      grep -q " ./$packaged\$" "$work/contents" || { echo "package: no $packaged"; exit 1; }
    done
    dpkg-deb -c "$ddeb"
    ;;
  lintian)
    packages "$1"
    need lintian lintian
    lintian --fail-on error,warning --display-level '>=info' "$deb" "$ddeb"
    echo "lintian: no errors or warnings"
    ;;
  symbols)
    work=$1 e2e_tests=$2
    packages "$work"
    need file file
    need strace strace
    need addr2line binutils
    root=$work/root
    rm -rf "$root"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -x "$ddeb" "$root"
    file "$root/usr/bin/lab6" | grep -q ', stripped' || { echo "package: usr/bin/lab6 is not stripped"; exit 1; }
    debug_file=$(find "$root/usr/lib/debug/.build-id" -name '*.debug')
    location=$(LAB6_PROGRAM="$root/usr/bin/lab6" LAB6_DEBUG_FILE="$debug_file" \
      "$e2e_tests" --gtest_filter='Frames/Lab6ErrorLocation.*' 2>&1) || { echo "$location"; exit 1; }
    # Both frames' reports, the first and the second; a skip (no strace, no
    # line information) is a failure here.
    grep -q '^\[  PASSED  \] 2 tests' <<<"$location" && ! grep -q SKIPPED <<<"$location" || {
      echo "$location"
      exit 1
    }
    echo "debugging symbols:"
    grep '^0x' <<<"$location"
    ;;
  depends)
    packages "$1"
    # Read off the executable by dpkg-shlibdeps.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "depends: $depends"
    [ -n "$depends" ] || { echo "no dependencies: dpkg-shlibdeps did not run"; exit 1; }
    for dependency in $(echo "$depends" | sed -e 's/([^)]*)//g' -e 's/,/ /g'); do
      case "$dependency" in
        libc6 | libstdc++6 | libgcc-s1) ;;
        *)
          echo "unexpected dependency: $dependency"
          exit 1
          ;;
      esac
    done
    ;;
  *)
    echo "usage: tests/packaging/deb.sh make|lintian|symbols|depends ..." >&2
    exit 2
    ;;
esac
