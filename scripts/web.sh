#!/usr/bin/env bash
# The web build.
#   scripts/web.sh build    builds the page into build/web/
#   scripts/web.sh serve    builds it, then serves it on localhost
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
    emcmake cmake "${configure[@]}" >/dev/null
    echo "$key" > build/web/.configured
  fi
  cmake --build build/web
}

case "${1:-build}" in
  build) build ;;
  serve)
    shift
    build
    exec node web/serve.mjs --root build/web "$@"
    ;;
  *) echo "usage: scripts/web.sh build | serve [--port N] [--lan]" >&2; exit 2 ;;
esac
