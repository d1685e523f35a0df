# Debian packages a script needs, sourced by ./dev and .ci/run:
#   packages_caller=dev   # the name its messages begin with
#   source scripts/packages.sh
#   need_packages cmake ninja-build g++
# Whatever is missing is installed with apt-get when run as root; otherwise
# the missing packages are named on standard error and the script exits 1.

packages_caller=${packages_caller:-$(basename "$0")}

# The packages named that are not installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}

need_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "$packages_caller: installing ${missing[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
  else
    echo "$packages_caller: please install the missing packages first: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
