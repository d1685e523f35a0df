#!/usr/bin/env bash
# Installing a build into a prefix gives the program, its manual page
# (compressed), the copyright file and the changelog.
#
#   tests/packaging/install.sh BUILD WORK
set -euo pipefail
build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/lab6" || { echo "install: no bin/lab6"; exit 1; }
for installed in share/man/man1/lab6.1.gz share/doc/lab6/copyright share/doc/lab6/changelog.gz; do
  test -f "$work/prefix/$installed" || { echo "install: no $installed"; exit 1; }
done
echo "install: bin/lab6, share/man/man1/lab6.1.gz, share/doc/lab6/copyright and changelog.gz are there"
