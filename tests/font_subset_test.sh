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

# The page's fonts (--web): the same letters, without what the page's
# FreeType and SDL2_ttf never read; the oblique styles only when a text has
# an <i> tag (a scene folder of one such label stands for that case).
web_out() {  # out-dir path...
  local out=$1
  shift
  "$python" "$src/scripts/web_fonts.py" --web --fonts "$full_dir" --out "$out" "$@" >"$work/web_tool.log" 2>&1 || {
    cat "$work/web_tool.log" >&2
    echo "FAILED: scripts/web_fonts.py --web did not write the fonts" >&2
    exit 1
  }
}
web_out "$work/web"
mkdir -p "$work/italic_scene"
echo '{"objects": [{"components": [{"type": "Label", "rich": true, "text": "<i>slanted</i> \u00e9"}]}]}' \
  >"$work/italic_scene/s.json"
web_out "$work/web_italic" "$work/italic_scene"
if ! "$python" - "$work/fonts" "$work/web" "$work/web_italic" <<'PY'
import sys
from pathlib import Path
from fontTools.ttLib import TTFont
cut, web, italic = map(Path, sys.argv[1:])
bad = []
for rel in ["dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "noto/NotoColorEmoji.ttf"]:
    a, b = TTFont(cut / rel), TTFont(web / rel)
    ca, cb = a.getBestCmap(), b.getBestCmap()
    # Without glyph names the glyphs are named by number: compare what each
    # character gets, its advance.
    if ca.keys() != cb.keys() or any(a["hmtx"][ca[c]] != b["hmtx"][cb[c]] for c in ca):
        bad.append(f"{rel}: the page's font maps other characters than the cut font")
    for tag in ("fpgm", "prep", "cvt ", "GSUB", "GPOS", "GDEF", "kern"):
        if tag in b:
            bad.append(f"{rel}: the page's font keeps '{tag}'")
    if "glyf" in b and any(getattr(b["glyf"][g], "program", None) and b["glyf"][g].program.getBytecode()
                           for g in b.getGlyphOrder()):
        bad.append(f"{rel}: the page's font keeps glyph instructions")
for rel in ["dejavu/DejaVuSans-Oblique.ttf", "dejavu/DejaVuSans-BoldOblique.ttf"]:
    if (web / rel).exists():
        bad.append(f"{rel}: shipped although no text has an <i> tag")
    if not (italic / rel).exists():
        bad.append(f"{rel}: missing although a text has an <i> tag")
    elif 0xE9 not in TTFont(italic / rel).getBestCmap():
        bad.append(f"{rel}: lacks a letter of the scanned text")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
then
  echo "FAILED: the page's fonts (--web) are not what the page reads"
  exit 1
fi
# The page's fonts draw the same texts; only the hinting moves edges.
shot_web() {
  local name=$1
  shift
  local a="$work/web_$name.full.png" b="$work/web_$name.web.png"
  mkdir -p "$work/store_wa_$name" "$work/store_wb_$name"
  (cd "$src" && KNACK_FONT_DIR="$full_dir" "$puzzle" --headless --store "$work/store_wa_$name" --screenshot "$a" "$@") \
    >/dev/null 2>&1
  (cd "$src" && KNACK_FONT_DIR="$work/web" "$puzzle" --headless --store "$work/store_wb_$name" --screenshot "$b" "$@") \
    >/dev/null 2>"$work/web_$name.err"
  if grep -q "cannot be opened\|is missing" "$work/web_$name.err"; then
    cat "$work/web_$name.err"
    echo "FAILED $name: the page's fonts were not found"
    exit 1
  fi
  local mae
  mae=$(compare -metric MAE "$a" "$b" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
  echo "the page's fonts against the full ones, $name: mean difference $mae"
  if ! awk -v m="$mae" 'BEGIN { exit !(m + 0 < 0.01) }'; then
    echo "FAILED $name: the page's fonts draw too differently ($mae)"
    exit 1
  fi
}
shot_web menu --scene Menu --frames 60
shot_web level6 --scene 6 --frames 700 --replay "$src/tests/replays/level6.replay"
echo "the page's fonts hold what the page reads and draw the same texts"
