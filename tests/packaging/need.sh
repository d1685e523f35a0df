# Sourced by the package checks: `need COMMAND PACKAGE` stops the check when
# a tool it runs is not there, naming the Debian package that has it.
need() {
  command -v "$1" >/dev/null || {
    echo "$(basename "$0"): $1 is missing (apt-get install $2)" >&2
    exit 1
  }
}
