#!/usr/bin/env bash
# The web build's cut-down fonts (scripts/web_fonts.py) must draw exactly what
# the full fonts draw: writes them into a temporary folder, then takes the same
# headless screenshot with the full fonts and with KNACK_FONT_DIR pointing at
# the cut ones, and compares every pixel.
#
# Usage: tests/font_subset_test.sh PUZZLE SOURCE_DIR [--all]
#   PUZZLE      the game binary
#   SOURCE_DIR  the checkout (scenes/, src/, scripts/, tests/replays/)
#   --all       every scene of scenes/build.json at three moments, and every
#               level replay along its way, instead of the short table below
# Exits 77 (reported as skipped) when Debian's fontTools is not installed.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PUZZLE SOURCE_DIR [--all]" >&2
  exit 2
fi
puzzle=$1
src=$2
all=${3:-}
python=/usr/bin/python3

if ! [ -x "$python" ] || ! "$python" -c 'import fontTools.subset' 2>/dev/null; then
  echo "SKIPPED: Debian's fontTools is not installed (package fonttools, see scripts/setup.sh)"
  exit 77
fi
if ! command -v compare >/dev/null; then
  echo "FAILED: ImageMagick's compare is missing (package imagemagick, see scripts/setup.sh)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
full_dir=${KNACK_FONT_DIR:-/usr/share/fonts/truetype}

if ! "$python" "$src/scripts/web_fonts.py" --fonts "$full_dir" --out "$work/fonts" >"$work/tool.log" 2>&1; then
  cat "$work/tool.log" >&2
  echo "FAILED: scripts/web_fonts.py did not write the fonts" >&2
  exit 1
fi

failures=0
checked=0

# shot NAME ARGS...: the same run with both font sets, compared pixel by pixel.
shot() {
  local name=$1
  shift
  local tag
  tag=$(echo "$name" | tr -c 'A-Za-z0-9_' '_')
  local a="$work/$tag.full.png" b="$work/$tag.cut.png"
  local ok=1
  mkdir -p "$work/store_a_$tag" "$work/store_b_$tag"
  (cd "$src" && KNACK_FONT_DIR="$full_dir" "$puzzle" --headless --store "$work/store_a_$tag" --screenshot "$a" "$@") \
    >/dev/null 2>"$work/$tag.full.err" || ok=0
  (cd "$src" && KNACK_FONT_DIR="$work/fonts" "$puzzle" --headless --store "$work/store_b_$tag" --screenshot "$b" "$@") \
    >/dev/null 2>"$work/$tag.cut.err" || ok=0
  checked=$((checked + 1))
  if [ $ok -eq 0 ]; then
    echo "FAILED $name: the game did not run ($*)"
    cat "$work/$tag.full.err" "$work/$tag.cut.err"
    failures=$((failures + 1))
    return
  fi
  if grep -q "emoji font .* cannot be opened\|is missing" "$work/$tag.cut.err"; then
    echo "FAILED $name: the cut fonts were not found"
    cat "$work/$tag.cut.err"
    failures=$((failures + 1))
    return
  fi
  local ae
  ae=$(compare -metric AE "$a" "$b" null: 2>&1) || true
  if [ "$ae" != "0" ]; then
    echo "FAILED $name: $ae pixels differ ($*)"
    failures=$((failures + 1))
  fi
}

if [ "$all" = "--all" ]; then
  scenes=$("$python" -c 'import json,sys; print(" ".join(json.load(open(sys.argv[1]))["scenes"]))' "$src/scenes/build.json")
  for s in $scenes; do
    for f in 2 90 300; do shot "$s at frame $f" --scene "$s" --frames "$f"; done
  done
  shot "rate prompt" --scene Menu --frames 60 --set gameOpenCounter=2
  shot "video ad" --scene 3 --frames 400 --replay "$src/tests/replays/hint_3.replay"
  for r in "$src"/tests/replays/level*.replay; do
    n=$(basename "$r" .replay)
    n=${n#level}
    last=$(grep -v '^#' "$r" | awk 'NF {f = $1} END {print f + 0}')
    for ((f = 30; f <= last + 240; f += 60)); do
      shot "$n replayed to frame $f" --scene "$n" --frames "$f" --replay "$r"
    done
  done
else
  # Scenes that show bold and regular text, symbols from the C++ sources
  # (the rate prompt's stars, the ad's close mark), and emoji as art and in
  # dialogue.
  shot "Menu: titles, buttons, emoji art" --scene Menu --frames 60
  shot "rate prompt: stars from the sources" --scene Menu --frames 60 --set gameOpenCounter=2
  shot "video ad: close mark from the sources" --scene 3 --frames 400 --replay "$src/tests/replays/hint_3.replay"
  shot "6: typed dialogue, emoji art" --scene 6 --frames 700 --replay "$src/tests/replays/level6.replay"
  shot "14: the fruit basket" --scene 14 --frames 90
  shot "LAST: trophy and stars" --scene LAST --frames 90
fi

if [ $failures -ne 0 ]; then
  echo "$failures of $checked screenshots differ between the full and the cut fonts"
  exit 1
fi
echo "all $checked screenshots are pixel-identical with the full and the cut fonts"
