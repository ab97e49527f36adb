#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Options after
# ./play.sh go to the game, e.g. ./play.sh --headless --frames 60.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target puzzle >/dev/null
exec ./build/default/puzzle "$@"
