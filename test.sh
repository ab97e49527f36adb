#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through
# CTest. With --preset asan it builds and tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
preset=default
if [ "${1:-}" = "--preset" ] && [ -n "${2:-}" ]; then
  preset=$2
fi
bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
