#!/usr/bin/python3
"""Writes the fonts for the web build, cut down to the glyphs the game shows.

The game draws text with DejaVu Sans (four styles) and emoji with Noto Color
Emoji (src/engine/text.cpp). Shipped whole they weigh 13 MB, most of it emoji
the game never shows. This tool reads every string in the scene files and
every string literal in the C++ sources, and writes

    OUT/dejavu/DejaVuSans.ttf, -Bold, -Oblique, -BoldOblique
    OUT/noto/NotoColorEmoji.ttf

in the layout the game expects under KNACK_FONT_DIR. DejaVu keeps whole
Latin ranges, punctuation, arrows, currency and shape symbols (a player types
answers into a text field) plus every other letter found; the emoji font keeps
exactly the emoji found, with their layout features, so sequences (ZWJ, VS16,
skin tones, flags, keycaps) still form.

Everything that decides rendering is kept as it was: hinting instructions,
metrics, kerning, layout tables, glyph names and the head table's dates, so
the desktop's FreeType and HarfBuzz draw the cut fonts exactly as the full
ones (tests/font_subset_test.sh). The same input gives the same bytes.

--web writes what the page's own libraries read (scripts/web_deps_build.sh):
its FreeType has no TrueType interpreter and hints with the auto-hinter, and
its SDL2_ttf has no shaper and the game turns kerning off there. So the
hinting instructions, the layout tables (GSUB, GPOS, GDEF, MATH), the old
kern table and the glyph names are left out, and so are the oblique styles
when no string of the scanned files holds an <i> tag (a missing style is
slanted by SDL2_ttf, as on a desktop without it).

Usage: /usr/bin/python3 scripts/web_fonts.py [--web] --out DIR [PATH ...]
(PATH defaults to scenes/ and src/ of this checkout; folders are searched
for *.json and C++ sources.) Needs Debian's fontTools (package fonttools).
"""

import argparse
import gzip
import io
import json
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

DEJAVU_FILES = [
    "dejavu/DejaVuSans.ttf",
    "dejavu/DejaVuSans-Bold.ttf",
    "dejavu/DejaVuSans-Oblique.ttf",
    "dejavu/DejaVuSans-BoldOblique.ttf",
]
EMOJI_FILE = "noto/NotoColorEmoji.ttf"

# Always in the text fonts, whatever the sources say: what a player may type
# and the symbols a level may put in a label.
TEXT_RANGES = [
    (0x0020, 0x007E),  # printable ASCII
    (0x00A0, 0x00FF),  # Latin-1 Supplement
    (0x0100, 0x017F),  # Latin Extended-A
    (0x2000, 0x206F),  # General Punctuation
    (0x20A0, 0x20CF),  # Currency Symbols
    (0x2190, 0x21FF),  # Arrows
    (0x2500, 0x257F),  # Box Drawing
    (0x2580, 0x259F),  # Block Elements
    (0x25A0, 0x25FF),  # Geometric Shapes
    (0xFFFD, 0xFFFD),  # what the game draws for broken UTF-8
]

ITALIC_FILES = {"dejavu/DejaVuSans-Oblique.ttf", "dejavu/DejaVuSans-BoldOblique.ttf"}
# What the page's FreeType and SDL2_ttf never read (see --web).
WEB_DROPPED_TABLES = ["GSUB", "GPOS", "GDEF", "MATH", "kern", "JSTF", "BASE"]

CPP_SUFFIXES = {".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl"}
JSON_SUFFIXES = {".json"}


class ToolError(Exception):
    pass


def is_emoji_code_point(cp):
    """The code points the game hands to the emoji font when that font has
    them (IsEmojiCodePoint in src/engine/text.cpp)."""
    return (0x1F000 <= cp <= 0x1FAFF or 0x2600 <= cp <= 0x27BF or 0x2300 <= cp <= 0x23FF
            or 0x2B05 <= cp <= 0x2B55 or cp in (0x200D, 0xFE0F, 0x20E3) or 0xE0020 <= cp <= 0xE007F)


def is_sequence_part(cp):
    """Joiners and selectors: go to the emoji font even where it has no glyph."""
    return cp in (0x200D, 0xFE0F, 0x20E3) or 0xE0020 <= cp <= 0xE007F


# --- Collecting code points -------------------------------------------------

def strings_in_json(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from strings_in_json(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings_in_json(v)


SIMPLE_ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "0": 0,
                  "\\": 92, "'": 39, '"': 34, "?": 63}
STRING_PREFIXES = {"", "u8", "u", "U", "L"}
HEX = "0123456789abcdefABCDEF"


def decode_literal(body, prefix, where):
    """The text of a C++ string or character literal body (escapes resolved).
    Narrow and u8 literals are bytes (\\x and octal escapes are bytes of
    UTF-8); u, U and L literals are code units."""
    wide = prefix in ("u", "U", "L")
    units = []  # bytes for narrow literals, code units for wide ones

    def add_cp(cp):
        if wide:
            units.append(cp)
        else:
            units.extend(chr(cp).encode("utf-8", "surrogatepass"))

    i = 0
    n = len(body)
    while i < n:
        c = body[i]
        if c != "\\":
            add_cp(ord(c))
            i += 1
            continue
        i += 1
        if i >= n:
            break
        e = body[i]
        if e in "uU":
            width = 4 if e == "u" else 8
            digits = body[i + 1:i + 1 + width]
            if len(digits) != width or any(d not in HEX for d in digits):
                raise ToolError(f"{where}: bad \\{e} escape in a string literal")
            add_cp(int(digits, 16))
            i += 1 + width
        elif e == "x":
            j = i + 1
            while j < n and body[j] in HEX:
                j += 1
            if j == i + 1:
                raise ToolError(f"{where}: bad \\x escape in a string literal")
            units.append(int(body[i + 1:j], 16))
            i = j
        elif e in "01234567":
            j = i
            while j < n and j < i + 3 and body[j] in "01234567":
                j += 1
            units.append(int(body[i:j], 8))
            i = j
        elif e in SIMPLE_ESCAPES:
            units.append(SIMPLE_ESCAPES[e])
            i += 1
        else:
            add_cp(ord(e))
            i += 1
    if not wide:
        return bytes(u & 0xFF for u in units).decode("utf-8", "replace")
    if prefix == "u":  # UTF-16: join surrogate pairs
        raw = b"".join((u & 0xFFFF).to_bytes(2, "little") for u in units)
        return raw.decode("utf-16-le", "replace")
    return "".join(chr(u) if u < 0x110000 and not 0xD800 <= u <= 0xDFFF else "\ufffd" for u in units)


def strings_in_cpp(text, where):
    """Every string and character literal in C++ source, comments skipped."""
    i = 0
    n = len(text)
    line = 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise ToolError(f"{where}:{line}: unclosed comment")
            line += text.count("\n", i, j)
            i = j + 2
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A number: digit separators (1'000) are not character literals.
            j = i + 1
            while j < n:
                d = text[j]
                if d.isalnum() or d in "._":
                    j += 1
                elif d == "'" and j + 1 < n and (text[j + 1].isalnum() or text[j + 1] == "_"):
                    j += 2
                elif d in "+-" and text[j - 1] in "eEpP":
                    j += 1
                else:
                    break
            i = j
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] in "\"'" and (word in STRING_PREFIXES or
                                                (word.endswith("R") and word[:-1] in STRING_PREFIXES)):
                i = j
                prefix = word
                if word.endswith("R") and text[j] == '"':
                    open_paren = text.find("(", j + 1)
                    if open_paren < 0:
                        raise ToolError(f"{where}:{line}: bad raw string literal")
                    closing = ")" + text[j + 1:open_paren] + '"'
                    end = text.find(closing, open_paren + 1)
                    if end < 0:
                        raise ToolError(f"{where}:{line}: unclosed raw string literal")
                    yield text[open_paren + 1:end]
                    line += text.count("\n", j, end)
                    i = end + len(closing)
                    continue
                prefix = word[:-1] if word.endswith("R") else word
                body, i = quoted(text, i, where, line)
                yield decode_literal(body, prefix, f"{where}:{line}")
            else:
                i = j
        elif c in "\"'":
            body, i = quoted(text, i, where, line)
            yield decode_literal(body, "", f"{where}:{line}")
        else:
            i += 1


def quoted(text, i, where, line):
    """The body of the literal opening at text[i], and the index after it."""
    q = text[i]
    j = i + 1
    n = len(text)
    while j < n:
        if text[j] == "\\":
            j += 2
        elif text[j] == q:
            return text[i + 1:j], j + 1
        elif text[j] == "\n":
            break
        else:
            j += 1
    raise ToolError(f"{where}:{line}: unclosed {'string' if q == chr(34) else 'character'} literal")


def files_to_scan(paths):
    for p in paths:
        if p.is_file():
            yield p
        elif p.is_dir():
            for f in sorted(p.rglob("*")):
                if f.is_file() and f.suffix in JSON_SUFFIXES | CPP_SUFFIXES:
                    yield f
        else:
            raise ToolError(f"{p}: no such file or folder to scan")


def collect_code_points(paths):
    """(code points, files scanned, whether some string holds an <i> tag)."""
    cps = set()
    italic = False
    count = 0
    for f in files_to_scan(paths):
        try:
            text = f.read_text(encoding="utf-8")
        except UnicodeDecodeError as e:
            raise ToolError(f"{f}: not UTF-8 ({e})")
        if f.suffix in JSON_SUFFIXES:
            try:
                strings = list(strings_in_json(json.loads(text)))
            except json.JSONDecodeError as e:
                raise ToolError(f"{f}: not valid JSON ({e})")
        elif f.suffix in CPP_SUFFIXES:
            strings = list(strings_in_cpp(text, str(f)))
        else:
            raise ToolError(f"{f}: neither a scene file (.json) nor C++ source")
        count += 1
        for s in strings:
            cps.update(ord(ch) for ch in s)
            italic = italic or "<i>" in s
    return cps, count, italic


# --- Subsetting -------------------------------------------------------------

def subset_options(web=False):
    from fontTools import subset
    o = subset.Options()
    o.hinting = not web              # the desktop's FreeType runs the instructions at each size
    o.notdef_glyph = True
    o.notdef_outline = True          # unknown letters still draw the same box
    o.name_IDs = ["*"]
    o.name_languages = ["*"]
    o.name_legacy = True
    o.layout_features = ["*"]        # kerning, marks and emoji sequences
    o.layout_scripts = ["*"]
    o.glyph_names = True
    o.legacy_kern = True             # FreeType's kerning reads 'kern'
    o.legacy_cmap = True
    o.symbol_cmap = True
    o.prune_unicode_ranges = False
    o.recalc_bounds = False
    o.recalc_timestamp = False       # head.modified stays: same input, same bytes
    o.recalc_average_width = False
    o.recalc_max_context = False
    o.canonical_order = True
    o.drop_tables = ["DSIG", "FFTM"]  # signature, editor timestamp: nothing renders from them
    o.ignore_missing_unicodes = True
    if web:
        o.layout_features = []
        o.glyph_names = False
        o.legacy_kern = False
        o.drop_tables = o.drop_tables + WEB_DROPPED_TABLES
    return o


def feature_tags_by_langsys(table):
    """{(script, language or None): [feature tags]} of a GSUB or GPOS table."""
    out = {}
    t = table.table
    if not t.ScriptList or not t.FeatureList:
        return out
    records = t.FeatureList.FeatureRecord
    for sr in t.ScriptList.ScriptRecord:
        langs = [(None, sr.Script.DefaultLangSys)] + [(lr.LangSysTag, lr.LangSys) for lr in sr.Script.LangSysRecord]
        for lang, ls in langs:
            if ls is not None:
                out[(sr.ScriptTag, lang)] = [records[i].FeatureTag for i in ls.FeatureIndex]
    return out


def restore_feature_tags(font, before):
    """Puts back, without lookups, the features and scripts the subsetter
    pruned because none of their lookups touch a kept glyph.

    HarfBuzz decides by a feature's presence, not only by its lookups: when
    the chosen script has no GPOS 'kern' feature it kerns with the old 'kern'
    table instead. SDL2_ttf shapes with the default script, whose 'kern' in
    DejaVu holds only lookups for glyphs the game does not use; pruned, the
    Latin pairs of the 'kern' table would start to apply and every line of
    bold or kerned text would move."""
    from fontTools.ttLib.tables import otTables as ot
    for tag, tags_before in before.items():
        if tag not in font:
            continue
        t = font[tag].table
        if t.ScriptList is None:
            t.ScriptList = ot.ScriptList()
            t.ScriptList.ScriptRecord = []
        if t.FeatureList is None:
            t.FeatureList = ot.FeatureList()
            t.FeatureList.FeatureRecord = []
        records = t.FeatureList.FeatureRecord
        scripts = {sr.ScriptTag: sr for sr in t.ScriptList.ScriptRecord}
        for (script, lang), wanted in tags_before.items():
            sr = scripts.get(script)
            if sr is None:
                sr = ot.ScriptRecord()
                sr.ScriptTag = script
                sr.Script = ot.Script()
                sr.Script.DefaultLangSys = None
                sr.Script.LangSysRecord = []
                t.ScriptList.ScriptRecord.append(sr)
                scripts[script] = sr
            if lang is None:
                ls = sr.Script.DefaultLangSys
                if ls is None:
                    ls = sr.Script.DefaultLangSys = new_langsys(ot)
            else:
                lr = next((r for r in sr.Script.LangSysRecord if r.LangSysTag == lang), None)
                if lr is None:
                    lr = ot.LangSysRecord()
                    lr.LangSysTag = lang
                    lr.LangSys = new_langsys(ot)
                    sr.Script.LangSysRecord.append(lr)
                ls = lr.LangSys
            have = {records[i].FeatureTag for i in ls.FeatureIndex}
            for ftag in wanted:
                if ftag in have:
                    continue
                fr = ot.FeatureRecord()
                fr.FeatureTag = ftag
                fr.Feature = ot.Feature()
                fr.Feature.FeatureParams = None
                fr.Feature.LookupListIndex = []
                fr.Feature.LookupCount = 0
                records.append(fr)
                ls.FeatureIndex.append(len(records) - 1)
                have.add(ftag)
        # Records in tag order, as the format wants; langsys indices follow.
        order = sorted(range(len(records)), key=lambda i: (records[i].FeatureTag, i))
        new_index = {old: new for new, old in enumerate(order)}
        t.FeatureList.FeatureRecord = [records[i] for i in order]
        t.FeatureList.FeatureCount = len(order)
        t.ScriptList.ScriptRecord.sort(key=lambda sr: sr.ScriptTag)
        for sr in t.ScriptList.ScriptRecord:
            sr.Script.LangSysRecord.sort(key=lambda r: r.LangSysTag)
            sr.Script.LangSysCount = len(sr.Script.LangSysRecord)
            for ls in [sr.Script.DefaultLangSys] + [r.LangSys for r in sr.Script.LangSysRecord]:
                if ls is not None:
                    ls.FeatureIndex = sorted(new_index[i] for i in ls.FeatureIndex)
                    ls.FeatureCount = len(ls.FeatureIndex)
        t.ScriptList.ScriptCount = len(t.ScriptList.ScriptRecord)


def new_langsys(ot):
    ls = ot.LangSys()
    ls.LookupOrder = None
    ls.ReqFeatureIndex = 0xFFFF
    ls.FeatureIndex = []
    ls.FeatureCount = 0
    return ls


def subset_font(src, dst, unicodes, web=False):
    from fontTools import subset
    from fontTools.ttLib import TTFont
    options = subset_options(web)
    font = TTFont(str(src), recalcBBoxes=False, recalcTimestamp=False, lazy=False)
    before = {tag: feature_tags_by_langsys(font[tag]) for tag in ("GSUB", "GPOS") if tag in font}
    s = subset.Subsetter(options=options)
    s.populate(unicodes=sorted(unicodes))
    s.subset(font)
    if not web:
        restore_feature_tags(font, before)
    dst.parent.mkdir(parents=True, exist_ok=True)
    buf = io.BytesIO()
    font.save(buf, reorderTables=True)
    data = buf.getvalue()
    tmp = dst.with_suffix(dst.suffix + ".tmp")
    tmp.write_bytes(data)
    os.replace(tmp, dst)
    font.close()
    return data


def cmap_of(path):
    from fontTools.ttLib import TTFont
    font = TTFont(str(path), lazy=True)
    try:
        return set(font.getBestCmap().keys())
    finally:
        font.close()


def gzip9(data):
    return len(gzip.compress(data, compresslevel=9, mtime=0))


def human(n):
    return f"{n / 1024:,.1f} KiB" if n < 1024 * 1024 else f"{n / (1024 * 1024):,.2f} MiB"


def main(argv=None):
    ap = argparse.ArgumentParser(description="Writes the web build's fonts, cut down to the glyphs the game shows.")
    ap.add_argument("--web", action="store_true",
                    help="only what the page's FreeType and SDL2_ttf read: no hinting instructions, layout "
                         "tables, kern table or glyph names, and no oblique styles unless a string has <i>")
    ap.add_argument("--out", required=True, type=Path, help="folder to write dejavu/ and noto/ into")
    ap.add_argument("--fonts", type=Path,
                    default=Path(os.environ.get("KNACK_FONT_DIR") or "/usr/share/fonts/truetype"),
                    help="folder holding the full dejavu/ and noto/ fonts (default: $KNACK_FONT_DIR or "
                         "/usr/share/fonts/truetype)")
    ap.add_argument("paths", nargs="*", type=Path,
                    help="scene files, C++ sources or folders of them (default: scenes/ and src/)")
    args = ap.parse_args(argv)
    paths = args.paths or [ROOT / "scenes", ROOT / "src"]

    try:
        try:
            import fontTools.subset  # noqa: F401
        except ImportError:
            raise ToolError("fontTools is missing: run this with Debian's /usr/bin/python3 "
                            "after installing the package fonttools (scripts/setup.sh)")
        sources = {rel: args.fonts / rel for rel in DEJAVU_FILES + [EMOJI_FILE]}
        for rel, path in sources.items():
            if not path.is_file():
                pkg = "fonts-noto-color-emoji" if rel == EMOJI_FILE else "fonts-dejavu-core"
                raise ToolError(f"source font {path} is missing (install {pkg}, or point --fonts at a "
                                "folder holding dejavu/ and noto/)")
        if args.out.resolve() == args.fonts.resolve():
            raise ToolError(f"--out {args.out} is the folder of the source fonts: it would overwrite them")

        start = time.monotonic()
        found, scanned, italic = collect_code_points(paths)
        found.discard(ord("\n"))
        found = {cp for cp in found if cp >= 0x20}

        # The same choice the game makes: an emoji code point goes to the emoji
        # font when that font has it; everything else is drawn with DejaVu.
        emoji_cmap = cmap_of(sources[EMOJI_FILE])
        to_emoji = {cp for cp in found if is_emoji_code_point(cp) and (cp in emoji_cmap or is_sequence_part(cp))}
        to_text = found - to_emoji
        if 0x20E3 in to_emoji:
            # A keycap is a digit, '#' or '*', then U+20E3: the font needs its
            # bases to form one.
            to_emoji |= {cp for cp in map(ord, "0123456789#*") if cp in emoji_cmap}
        text_set = set(to_text)
        for lo, hi in TEXT_RANGES:
            text_set.update(range(lo, hi + 1))

        dejavu_cmap = cmap_of(sources[DEJAVU_FILES[0]])
        no_glyph = sorted(cp for cp in to_text if cp not in dejavu_cmap)
        print(f"web_fonts: {scanned} files scanned, {len(found)} code points found, "
              f"{len(to_emoji)} for the emoji font")
        if no_glyph:
            print("web_fonts: no glyph in DejaVu Sans (drawn as a box, as with the full font): "
                  + " ".join(f"U+{cp:04X}" for cp in no_glyph))

        rows = []
        for rel in DEJAVU_FILES + [EMOJI_FILE]:
            if args.web and rel in ITALIC_FILES and not italic:
                # A folder written before keeps no style the page does not ship.
                (args.out / rel).unlink(missing_ok=True)
                continue
            unicodes = to_emoji if rel == EMOJI_FILE else text_set
            src_bytes = sources[rel].read_bytes()
            data = subset_font(sources[rel], args.out / rel, unicodes, args.web)
            rows.append((rel, len(src_bytes), gzip9(src_bytes), len(data), gzip9(data)))
        elapsed = time.monotonic() - start

        width = max(len(r[0]) for r in rows)
        print(f"{'font':<{width}}  {'before':>11} {'gzip -9':>11}  ->  {'after':>11} {'gzip -9':>11}")
        for rel, a, ag, b, bg in rows:
            print(f"{rel:<{width}}  {human(a):>11} {human(ag):>11}  ->  {human(b):>11} {human(bg):>11}")
        tot = [sum(r[k] for r in rows) for k in range(1, 5)]
        print(f"{'total':<{width}}  {human(tot[0]):>11} {human(tot[1]):>11}  ->  {human(tot[2]):>11} {human(tot[3]):>11}")
        if args.web and not italic:
            print("web_fonts: no string holds an <i> tag: the oblique styles are left out")
        print(f"web_fonts: wrote {args.out} in {elapsed:.1f} s")
        return 0
    except ToolError as e:
        print(f"web_fonts: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
