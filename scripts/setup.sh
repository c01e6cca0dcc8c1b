#!/usr/bin/env bash
# Installs the Debian packages of one layer, and of the layers below it, when
# any is missing. As root directly, otherwise through sudo.
#
# Usage: setup.sh [run|web|test|check]   (default: test)
#   run    building and playing: the compiler, CMake, zlib, SDL2, FFmpeg
#   web    the page: the WebAssembly compiler and Node (make web)
#   test   the tests and benchmarks: the page's layer, GoogleTest, Google
#          Benchmark, Xvfb, openbox, tmux, xdotool, ImageMagick, the ffmpeg
#          tools, man, lintian, the desktop-file and AppStream validators,
#          Chromium, Firefox ESR and the browser test's npm packages,
#          PulseAudio, stress-ng (the sound measured under load)
#   check  the analysers: cppcheck, clang (the fuzzers)
set -euo pipefail

layer=${1:-test}
run_packages=(
  build-essential cmake pkg-config zlib1g-dev
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
)
# em++'s optimiser finds acorn only through NODE_PATH (see the Makefile).
web_packages=(emscripten node-acorn nodejs)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg xvfb x11-apps x11-utils openbox xdotool imagemagick tmux
  man-db lintian desktop-file-utils appstream
  chromium firefox-esr
  pulseaudio pulseaudio-utils stress-ng
)
check_packages=(cppcheck clang)

case "$layer" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  check) packages=("${run_packages[@]}" "${web_packages[@]}" "${test_packages[@]}" "${check_packages[@]}") ;;
  *)
    echo "usage: setup.sh [run|web|test|check]" >&2
    exit 2
    ;;
esac
# A Node that brings its own npm conflicts with Debian's npm package.
if [ "$layer" != run ] && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

# The browser test drives Debian's Chromium and Firefox ESR through
# puppeteer-core from npm, which brings no browser of its own.
npm_install() {
  case "$layer" in test | check) ;; *) return 0 ;; esac
  local dir
  dir="$(dirname "$0")/../frontends/web"
  if [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    echo "Installing the browser test's npm packages" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_install
  exit 0
fi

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
npm_install
