#!/usr/bin/env bash
# Draws the page's icons (web/icons/*.png, committed as the page's sources)
# from the game's own art, rendered headless by the desktop build, with
# ImageMagick (scripts/setup.sh installs it):
#   bash scripts/web_icons.sh [build/default/puzzle]
# Run it again when the menu's look changes.
set -euo pipefail
cd "$(dirname "$0")/.."
puzzle=${1:-build/default/puzzle}
[ -x "$puzzle" ] || { echo "web-icons: $puzzle is missing (cmake --build --preset default builds it)" >&2; exit 2; }
command -v convert >/dev/null || { echo "web-icons: ImageMagick's convert is missing (scripts/setup.sh installs it)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/store"
# The icon's scene (web/icons/Icon.json: the menu's door and glow, a riddle's
# question mark) joins the game's own scenes for the run.
cp -r scenes "$work/scenes"
cp web/icons/Icon.json "$work/scenes/"
/usr/bin/python3 -c 'import json, sys; p = sys.argv[1]; d = json.load(open(p)); d["scenes"].append("Icon"); json.dump(d, open(p, "w"))' "$work/scenes/build.json"
"$puzzle" --headless --scenes "$work/scenes" --scene Icon --frames 2 --store "$work/store" --screenshot "$work/icon.png" >/dev/null
# The view's middle square (the view is 1280 x 720).
crop=720x720+280+0
out=web/icons
mkdir -p "$out"
for size in 180 192 512; do
  convert "$work/icon.png" -crop "$crop" +repage -resize ${size}x${size} -strip PNG32:"$out/icon-$size.png"
done
# A maskable icon shows only its middle circle (80 % of its side) for sure:
# the same picture inside a margin of the menu's background colour.
convert "$work/icon.png" -crop "$crop" +repage -resize 400x400 -background '#22324a' -gravity center -extent 512x512 -strip PNG32:"$out/icon-maskable-512.png"
ls -l "$out"
