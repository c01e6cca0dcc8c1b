#!/usr/bin/env bash
# Installs the Debian packages of one layer, and of the layers below it, when
# any is missing. As root directly, otherwise through sudo.
#
# Usage: setup.sh [run|test|check]   (default: test)
#   run    building and playing: the compiler, CMake, zlib, SDL2, FFmpeg
#   test   the tests and benchmarks: GoogleTest, Google Benchmark, Xvfb,
#          tmux, xdotool, ImageMagick, the ffmpeg tools, man, lintian and
#          the desktop-file and AppStream validators
#   check  the analysers: cppcheck, clang (the fuzzers)
set -euo pipefail

layer=${1:-test}
run_packages=(
  build-essential cmake pkg-config zlib1g-dev
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg xvfb x11-apps xdotool imagemagick tmux
  man-db lintian desktop-file-utils appstream
)
check_packages=(cppcheck clang)

case "$layer" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  check) packages=("${run_packages[@]}" "${test_packages[@]}" "${check_packages[@]}") ;;
  *)
    echo "usage: setup.sh [run|test|check]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  run() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  run() { sudo "$@"; }
else
  echo "setup: these Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
run apt-get update -q
run apt-get install -y -q --no-install-recommends "${missing[@]}"
