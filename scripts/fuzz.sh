#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang 16 with the address and
# undefined-behaviour sanitizers) and runs each for a while on its seed corpus.
#
#   scripts/fuzz.sh            # 10 s per target (what CI runs)
#   scripts/fuzz.sh 3600       # an hour per target
#   scripts/fuzz.sh 600 fuzz_store   # one target
#
# Each target's corpus grows in build/fuzz/corpus/<target>; a crash stops the
# run with the input saved as build/fuzz/artifacts/<target>-crash-*. Turn such
# an input into a regression test before fixing it (see docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
only=${2:-}

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The seeds of each target: the game's own files of that kind.
seeds_for() {
  case "$1" in
    fuzz_store) echo fuzz/corpus/store ;;
    fuzz_sdk_config) echo config ;;
    fuzz_replay) echo tests/replays ;;
    fuzz_scene) echo scenes ;;
    fuzz_options) echo fuzz/corpus/options ;;
    fuzz_address) echo fuzz/corpus/address ;;
    *) echo "" ;;
  esac
}

status=0
mkdir -p build/fuzz/artifacts
for bin in build/fuzz/fuzz/fuzz_*; do
  name=$(basename "$bin")
  [ -x "$bin" ] || continue
  if [ -n "$only" ] && [ "$only" != "$name" ]; then continue; fi
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=$(seeds_for "$name")
  echo "fuzz: $name for ${seconds}s (seeds: ${seeds:-none})"
  # -close_fd_mask=3 keeps the game's log lines out of the report.
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
      -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" $seeds 2>build/fuzz/$name.log; then
    echo "fuzz: $name FOUND A FAILURE; see build/fuzz/$name.log and build/fuzz/artifacts/"
    tail -40 "build/fuzz/$name.log"
    status=1
  fi
  grep -E "^Done [0-9]+ runs" "build/fuzz/$name.log" | sed "s/^/fuzz: $name: /" || true
done
exit $status
