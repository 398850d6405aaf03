# Sourced by the project's scripts: makes sure the Debian packages the builds need are there.
# As root it installs what is missing; otherwise it prints the apt command and stops.

psarc_packages="cmake make g++ zlib1g-dev libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386"

psarc_missing_packages() {
  for package in $psarc_packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
    case "$status" in
      *"install ok installed"*) ;;
      *) printf '%s ' "$package" ;;
    esac
  done
}

psarc_require_packages() {
  missing=$(psarc_missing_packages)
  i386_missing=
  dpkg --print-foreign-architectures | grep -qx i386 || i386_missing=yes
  [ -z "$missing" ] && [ -z "$i386_missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: $missing" >&2
    echo "Install them with:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
    exit 1
  fi
  echo "Installing: $missing" >&2
  [ -n "$i386_missing" ] && dpkg --add-architecture i386
  apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}
