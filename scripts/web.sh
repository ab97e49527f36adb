#!/usr/bin/env bash
# The web build.
#   scripts/web.sh build    builds the game in build/web/ (the build tree, never
#                           served) and writes the page's folder, build/web-dist/:
#                           only the files the page loads
#   scripts/web.sh dist     the same, saying where the folder and its zip are
#                           (--out DIR writes the folder there, its zip beside it)
#   scripts/web.sh serve    builds it, then serves build/web-dist/ on localhost
#                           (--port N, --lan to let a phone on the network in)
# The libraries come from scripts/web_deps.sh (built once per machine).
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs   # Debian's emcc finds its acorn there

build() {
  local prefix
  prefix=$(bash scripts/web_deps.sh | tail -1)
  # The font tool can be replaced for experiments (KNACK_WEB_FONT_SCRIPT).
  local fonts=${KNACK_WEB_FONT_SCRIPT:-$PWD/scripts/web_fonts.py}
  local configure=(-S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release
                   -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
                   -DKNACK_WEB_FONT_SCRIPT="$fonts")
  # Configured again when the libraries or the font tool changed.
  local key="$prefix $fonts"
  if [ ! -f build/web/build.ninja ] || [ "$(cat build/web/.configured 2>/dev/null)" != "$key" ]; then
    # A new prefix (the libraries' recipe changed) is a fresh configure:
    # CMake's cache keeps the libraries it found in the old one otherwise.
    rm -f build/web/CMakeCache.txt
    emcmake cmake "${configure[@]}" >/dev/null
    echo "$key" > build/web/.configured
  fi
  cmake --build build/web
}

# The page's folder (web/dist.mjs): the page's files with gzip and brotli
# copies, the type lists for hosts that need them, and a zip.
dist() {
  node web/dist.mjs --from build/web "$@"
}

case "${1:-build}" in
  build) build; dist >/dev/null ;;
  dist)
    shift
    out=build/web-dist
    if [ "${1:-}" = "--out" ]; then
      [ -n "${2:-}" ] || { echo "web: --out needs a folder" >&2; exit 2; }
      out=$2
      shift 2
    fi
    [ $# -eq 0 ] || { echo "web: unknown option '$1' for dist (known: --out DIR)" >&2; exit 2; }
    build
    dist --out "$out"
    ;;
  serve)
    shift
    build
    dist >/dev/null
    exec node web/serve.mjs --root build/web-dist "$@"
    ;;
  *) echo "usage: scripts/web.sh build | dist [--out DIR] | serve [--port N] [--lan]" >&2; exit 2 ;;
esac
