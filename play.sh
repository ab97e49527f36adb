#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Options after
# ./play.sh go to the game, e.g. ./play.sh --headless --frames 60.
#
# ./play.sh --web builds the web build and serves the page's folder,
# build/web-dist/, on localhost (--port N to choose the port, --lan to let a
# phone on the same network in); open the address it prints.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
if [ "${1:-}" = "--web" ]; then
  shift
  exec bash scripts/web.sh serve "$@"
fi
cmake --preset default >/dev/null
cmake --build --preset default --target puzzle >/dev/null
exec ./build/default/puzzle "$@"
