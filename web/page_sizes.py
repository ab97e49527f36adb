"""Writes the sizes of game.wasm and game.data into game.js after the link.

The page's loading screen weighs each file's share of the bar by what it
costs on the wire (web/page.js, loadingScreen): the browser counts the bytes
it unpacked, so the page needs each file's own size and its compressed size.
Hosts send gzip or brotli; gzip -9 stands for both (their ratios between the
two files differ by a few per cent).

    page_sizes.py GAME_JS GAME_WASM GAME_DATA
"""
import sys
import zlib
from pathlib import Path

PLACEHOLDER = "KNACK_PAGE_SIZES"


def sizes(path: Path) -> str:
    body = path.read_bytes()
    return f"{len(body)}/{len(zlib.compress(body, 9))}"


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    js, wasm, data = (Path(a) for a in sys.argv[1:])
    text = js.read_text(encoding="utf-8")
    if text.count(PLACEHOLDER) != 1:
        print(f"page_sizes: {js} holds {text.count(PLACEHOLDER)} places for the sizes, not one "
              "(web/page.js names it once)", file=sys.stderr)
        return 1
    text = text.replace(PLACEHOLDER, f"wasm={sizes(wasm)} data={sizes(data)}")
    tmp = js.with_suffix(".js.tmp")
    tmp.write_text(text, encoding="utf-8")
    tmp.replace(js)
    return 0


if __name__ == "__main__":
    sys.exit(main())
