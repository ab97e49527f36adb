#!/usr/bin/env bash
# Installs the Debian packages the game needs, only those that are missing.
# Safe to run again: it does nothing when everything is present.
# --bench also installs the peer engines the benchmarks compare the game with
# (LÖVE and Godot 3, see docs/perf.md "Peers") and the web bench's
# Lighthouse (npm, into bench/web/node_modules; it drives Debian's
# chromium); no test needs them.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libbox2d-dev nlohmann-json3-dev libx11-dev
  fonts-dejavu-core fonts-noto-color-emoji
  libgtest-dev libgmock-dev
  chromium
  clang-16 libclang-rt-16-dev libfuzzer-16-dev
  xvfb openbox xdotool x11-utils
  emscripten dpkg-dev fonttools imagemagick
)

bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(love godot3); bench=1 ;;
    *) echo "setup: unknown option '$arg' (known: --bench)" >&2; exit 2 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# The web build compiles SDL2, SDL2_ttf, FreeType, libpng, zlib and Box2D
# from Debian's source packages (scripts/web_deps.sh): apt needs to know them.
src_list=/etc/apt/sources.list.d/twenty-tricks-src.sources
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
  echo "setup: adding Debian's source packages to apt ($src_list)"
  $sudo tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $sudo apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The browser tests' puppeteer-core, from tests/web/package-lock.json (it
# downloads no browser: the tests drive Debian's chromium). Node and npm come
# from Debian unless a node with npm is already installed.
node_modules() {
  if ! command -v npm >/dev/null; then
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  local web
  web="$(dirname "$0")/../tests/web"
  if [ ! -d "$web/node_modules" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; then
    echo "setup: installing the browser tests' node modules"
    npm ci --prefix "$web" --no-audit --no-fund --loglevel=error >/dev/null
    touch "$web/node_modules"
  fi
  local tools
  tools="$(dirname "$0")/../bench/web"
  if [ "$bench" = 1 ] && { [ ! -d "$tools/node_modules" ] || [ "$tools/package-lock.json" -nt "$tools/node_modules" ]; }; then
    echo "setup: installing the web bench's Lighthouse"
    npm ci --prefix "$tools" --no-audit --no-fund --loglevel=error >/dev/null
    touch "$tools/node_modules"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  node_modules
  exit 0
fi

echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
node_modules
