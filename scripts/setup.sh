#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, when
# any is missing. As root directly, otherwise through sudo.
#
# With --web, also what the page needs: the WebAssembly compiler to build it
# (make web), and the browser and its driver to test it (make test).
set -euo pipefail

packages=(
  build-essential cmake pkg-config zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  ffmpeg xvfb x11-apps xdotool imagemagick tmux cppcheck clang
  openbox x11-utils
)

# The page: em++ (whose optimiser finds acorn only through NODE_PATH, see
# the Makefile), Node for the Node entry and the test scripts, Chromium for
# the browser test. puppeteer-core comes from npm, without a browser of its own.
web_packages=(emscripten node-acorn nodejs chromium)
if [ "${1:-}" = "--web" ]; then
  packages+=("${web_packages[@]}")
  # A Node that brings its own npm conflicts with Debian's npm package.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

npm_install() {
  [ "${1:-}" = "--web" ] || return 0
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
  npm_install "${1:-}"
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
npm_install "${1:-}"
