/*
 * Turns styled text and emoji into SDL textures and keeps them between frames. A request is looked
 * up in the cache, then in a file of pictures rendered ahead of time, and is laid out with
 * SDL2_ttf as a last resort: runs are split into segments, rendered, wrapped into lines, fitted
 * and composed into one surface. The library, the fonts and the prepared file are opened at first
 * need, and a failure is remembered rather than retried. The same keys serve for writing and
 * reading the prepared file, whose path and collecting vector are process-wide settings, so a path
 * must be set before a cache's first lookup. EndFrame advances the clock by which unused textures
 * are dropped.
 */
#include "engine/text.h"
#include "engine/render.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <limits>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

namespace knack {

namespace {

/// SDL2_ttf's functions. A desktop build loads the library when the first
/// font is needed rather than at the start: the menu's first frame needs
/// none (its pictures are prepared), and the library brings FreeType,
/// HarfBuzz and GLib with it. The web build links it in.
struct TtfFunctions {
    // Set last, once the whole table is filled. TtfReady tests it before a font is opened, so code
    // that holds a non-null font may call the pointers without a check of its own.
    bool loaded = false;
    // decltype takes just the type from SDL2_ttf's header and does not evaluate the function, so
    // these fields alone do not make the program link the library.
    decltype(&::TTF_Init) Init = nullptr;
    decltype(&::TTF_WasInit) WasInit = nullptr;
    decltype(&::TTF_Quit) Quit = nullptr;
    decltype(&::TTF_OpenFont) OpenFont = nullptr;
    decltype(&::TTF_CloseFont) CloseFont = nullptr;
    decltype(&::TTF_SetFontStyle) SetFontStyle = nullptr;
    decltype(&::TTF_SetFontKerning) SetFontKerning = nullptr;
    decltype(&::TTF_FontLineSkip) FontLineSkip = nullptr;
    decltype(&::TTF_FontAscent) FontAscent = nullptr;
    decltype(&::TTF_SizeUTF8) SizeUTF8 = nullptr;
    decltype(&::TTF_RenderUTF8_Blended) RenderUTF8_Blended = nullptr;
    decltype(&::TTF_GlyphIsProvided32) GlyphIsProvided32 = nullptr;
};

// The static's initialiser runs at the first call and its result is kept, a failed load included,
// so the message is printed once and the load is not tried again.
const TtfFunctions& Ttf() {
    static const TtfFunctions functions = [] {
        TtfFunctions t;
#if defined(KNACK_TTF_LIBRARY)
        // The handle is not stored or unloaded: the function pointers taken from it must stay
        // valid for the rest of the process.
        void* lib = SDL_LoadObject(KNACK_TTF_LIBRARY);
        if (!lib) {
            std::fprintf(stderr, "text: SDL2_ttf cannot be loaded (%s; install libsdl2-ttf-2.0-0); text is drawn as boxes\n",
                         SDL_GetError());
            return t;
        }
        bool all = true;
        // The field itself gives the pointer type to cast to, so a name is paired with its
        // signature by the field passed in. A missing name clears `all` but the lookups go on.
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(lib, name));
            all = all && fn != nullptr;
        };
        get(t.Init, "TTF_Init");
        get(t.WasInit, "TTF_WasInit");
        get(t.Quit, "TTF_Quit");
        get(t.OpenFont, "TTF_OpenFont");
        get(t.CloseFont, "TTF_CloseFont");
        get(t.SetFontStyle, "TTF_SetFontStyle");
        get(t.SetFontKerning, "TTF_SetFontKerning");
        get(t.FontLineSkip, "TTF_FontLineSkip");
        get(t.FontAscent, "TTF_FontAscent");
        get(t.SizeUTF8, "TTF_SizeUTF8");
        get(t.RenderUTF8_Blended, "TTF_RenderUTF8_Blended");
        get(t.GlyphIsProvided32, "TTF_GlyphIsProvided32");
        // An empty table is returned instead of a half-filled one, so `loaded` stays false and no
        // caller meets a null function behind a true flag.
        if (!all) {
            std::fprintf(stderr, "text: %s lacks a function the game uses; text is drawn as boxes\n", KNACK_TTF_LIBRARY);
            return TtfFunctions{};
        }
#else
        t.Init = &::TTF_Init;
        t.WasInit = &::TTF_WasInit;
        t.Quit = &::TTF_Quit;
        t.OpenFont = &::TTF_OpenFont;
        t.CloseFont = &::TTF_CloseFont;
        t.SetFontStyle = &::TTF_SetFontStyle;
        t.SetFontKerning = &::TTF_SetFontKerning;
        t.FontLineSkip = &::TTF_FontLineSkip;
        t.FontAscent = &::TTF_FontAscent;
        t.SizeUTF8 = &::TTF_SizeUTF8;
        t.RenderUTF8_Blended = &::TTF_RenderUTF8_Blended;
        t.GlyphIsProvided32 = &::TTF_GlyphIsProvided32;
#endif
        t.loaded = true;
        return t;
    }();
    return functions;
}

// The emoji font is opened at this size whatever the size of the text; emoji inside text are
// scaled afterwards in RenderEmojiSegment.
constexpr int kEmojiFontSize = 109;
constexpr uint64_t kPreparedFrames = 600;  // 10 s: the prepared file is closed after them  // Noto Color Emoji is a bitmap font of this one size

// An empty result stands for a missing font file; the constructor and Font test for that instead
// of asking the file system again.
std::string Existing(const std::string& path) { return std::filesystem::exists(path) ? path : std::string(); }

// Encodes one code point as UTF-8, the reverse of NextCodePoint. U+20AC takes the three-byte
// branch: 0xE0|2, 0x80|2 and 0x80|0x2C give E2 82 AC.
void Utf8Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Channels are clamped and rounded to the nearest step, so 0.5 becomes 128. Alpha is fixed at 255:
// the style's own alpha does not reach the glyphs.
SDL_Color ToSdl(const Color& c) {
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SDL_Color{ch(c.r), ch(c.g), ch(c.b), 255};
}

/// A piece of a line: letters of one font, an emoji cluster, spaces or a line break.
struct Seg {
    enum class Kind { Letters, Emoji, Space, Break } kind = Kind::Letters;
    std::string text;
    TextStyle style;
    // Sizes in pixels of the scaled output. They stay 0 when the style's font cannot be opened,
    // and the segment then takes no room.
    int w = 0, h = 0, ascent = 0, lineSkip = 0;
    // A Seg does not free its surface, and a copied Seg shares the pointer; RenderBlock frees them
    // after Compose has read them.
    SDL_Surface* surface = nullptr;  // rendered glyphs (letters and emoji)
};

/// One line of a laid-out block: its pieces, width, height and baseline.
struct Line {
    // Indexes into the segment vector, so that vector must keep its order and length for as long
    // as the lines are in use.
    std::vector<size_t> segs;
    int w = 0, skip = 0, ascent = 0;
};

struct BlockSize {
    int w = 1, h = 1;
};

using FontFor = std::function<TTF_Font*(const TextStyle&)>;

/// One emoji cluster in the emoji font, as ARGB; null without the font.
SDL_Surface* RenderEmoji(TTF_Font* emoji, const std::string& glyph) {
    if (!emoji) return nullptr;
    // Variation selectors only ask for the picture form, which this font always is.
    std::string clean;
    // NextCodePoint moves `i` on by at least one byte even on malformed input, which is what ends
    // this loop.
    for (size_t i = 0; i < glyph.size();) {
        char32_t cp = NextCodePoint(glyph, i);
        if (cp != 0xFE0F && cp != 0xFE0E) Utf8Append(clean, cp);
    }
    // A cluster made of variation selectors alone leaves nothing to draw.
    if (clean.empty()) return nullptr;
    SDL_Surface* s = Ttf().RenderUTF8_Blended(emoji, clean.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    // The fixed ARGB8888 format is what CollectSurface requires and what Compose's target uses.
    // The conversion can fail, so the caller still has to check for null.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return conv;
}

/// Splits styled runs into letters, emoji clusters, spaces and line breaks.
std::vector<Seg> SplitIntoSegments(const std::vector<TextRun>& runs, TTF_Font* emoji) {
    // Neighbouring code points of the same kind and style share a segment: "Hi there" gives
    // letters "Hi", a space, then letters "there". Adjacent emoji of one style therefore also form
    // one segment and are rendered together.
    std::vector<Seg> segs;
    auto push = [&](Seg::Kind kind, const TextStyle& st, char32_t cp) {
        // A break opens a new segment even after another break, so two newlines in a row leave an
        // empty line between them.
        if (segs.empty() || segs.back().kind != kind || !(segs.back().style == st) || kind == Seg::Kind::Break) {
            Seg g;
            g.kind = kind;
            g.style = st;
            segs.push_back(g);
        }
        // A break keeps its text empty; its kind says enough.
        if (kind != Seg::Kind::Break) Utf8Append(segs.back().text, cp);
    };
    for (const TextRun& run : runs) {
        for (size_t i = 0; i < run.text.size();) {
            char32_t cp = NextCodePoint(run.text, i);
            if (cp == '\n') push(Seg::Kind::Break, run.style, cp);
            else if (cp == ' ' || cp == '\t') push(Seg::Kind::Space, run.style, ' ');
            else if (emoji && IsEmojiCodePoint(cp) && (cp == 0x200D || cp == 0xFE0F || cp == 0x20E3 || cp >= 0xE0020 ||
                                                       Ttf().GlyphIsProvided32(emoji, cp)))
                push(Seg::Kind::Emoji, run.style, cp);
            else push(Seg::Kind::Letters, run.style, cp);
        }
    }
    return segs;
}

/// An emoji cluster scaled to a line of text of `style`.
void RenderEmojiSegment(Seg& g, TTF_Font* emoji, float s) {
    SDL_Surface* raw = RenderEmoji(emoji, g.text);
    if (!raw) return;
    // An emoji stands 1.1 times the text size and keeps its proportions: size 20 at scale 2 gives
    // a height of 44, and a 136 by 128 picture then becomes 136 * 44 / 128 = 46 wide. The lower
    // bounds of 1 keep the new surface from having no area.
    int eh = std::max(1, static_cast<int>(std::lround(g.style.size * s * 1.1f)));
    int ew = std::max(1, raw->w * eh / std::max(1, raw->h));
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, ew, eh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled) {
        // Without blending the alpha values are copied as they are; blending onto the empty
        // surface would alter them. SDL_BlitScaled is the fallback when the linear stretch reports
        // an error.
        SDL_SetSurfaceBlendMode(raw, SDL_BLENDMODE_NONE);
        if (SDL_SoftStretchLinear(raw, nullptr, scaled, nullptr) != 0) SDL_BlitScaled(raw, nullptr, scaled, nullptr);
    }
    SDL_FreeSurface(raw);
    g.surface = scaled;
    // The size is set even if the scaled surface could not be made, so the layout keeps the gap
    // and Compose skips the drawing.
    g.w = ew;
    g.h = eh;
    // Raises the font's line height where needed, so that an emoji does not reach into the next
    // line.
    g.lineSkip = std::max(g.lineSkip, eh);
}

/// Measures each piece and renders its glyphs.
void RenderSegments(std::vector<Seg>& segs, const FontFor& font, TTF_Font* emoji, float s) {
    for (Seg& g : segs) {
        TTF_Font* f = font(g.style);
        // Without a font the segment keeps its zero size and null surface, which the later steps
        // accept.
        if (!f) continue;
        g.lineSkip = Ttf().FontLineSkip(f);
        g.ascent = Ttf().FontAscent(f);
        if (g.kind == Seg::Kind::Letters || g.kind == Seg::Kind::Space) {
            // Spaces are measured here but get no surface; Compose moves on by their width.
            Ttf().SizeUTF8(f, g.text.c_str(), &g.w, &g.h);
            if (g.kind == Seg::Kind::Letters) {
                SDL_Surface* t = Ttf().RenderUTF8_Blended(f, g.text.c_str(), ToSdl(g.style.color));
                if (t) {
                    g.surface = SDL_ConvertSurfaceFormat(t, SDL_PIXELFORMAT_ARGB8888, 0);
                    SDL_FreeSurface(t);
                }
            }
        } else if (g.kind == Seg::Kind::Emoji) {
            RenderEmojiSegment(g, emoji, s);
        }
    }
}

/// Greedy word wrap at `wrap` pixels (0: only at line breaks); a word is the
/// letters and emoji between spaces.
std::vector<Line> WrapIntoLines(const std::vector<Seg>& segs, int wrap) {
    // There is one line from the start, so the result is not empty even for no segments, and
    // `lines.back()` is valid throughout.
    std::vector<Line> lines(1);
    for (size_t i = 0; i < segs.size();) {
        if (segs[i].kind == Seg::Kind::Break) {
            lines.emplace_back();
            ++i;
            continue;
        }
        // [i, j) is what gets placed as a unit: one space segment, or a run of letters and emoji.
        // A word whose style changes midway spans several segments and still must not be split
        // between lines.
        size_t j = i;
        int ww = 0;
        if (segs[i].kind == Seg::Kind::Space) {
            ww = segs[i].w;
            j = i + 1;
        } else {
            while (j < segs.size() && (segs[j].kind == Seg::Kind::Letters || segs[j].kind == Seg::Kind::Emoji)) ww += segs[j++].w;
        }
        Line* line = &lines.back();
        // The test for a non-empty line lets a word wider than `wrap` stay whole on a line of its
        // own. With wrap 100, a word of 60, a space of 10 and a word of 50 reach 120, so the
        // second word starts a new line.
        if (wrap > 0 && line->w > 0 && line->w + ww > wrap) {
            if (segs[i].kind == Seg::Kind::Space) {  // a space at a break is dropped
                i = j;
                lines.emplace_back();
                continue;
            }
            lines.emplace_back();
            // The pointer has to be taken again, because emplace_back may have moved the lines.
            line = &lines.back();
        }
        // Spaces at the start of a later line are dropped, also after an explicit line break; the
        // first line keeps its indent.
        if (segs[i].kind == Seg::Kind::Space && line->segs.empty() && lines.size() > 1) {
            i = j;
            continue;
        }
        for (size_t k = i; k < j; ++k) line->segs.push_back(k);
        line->w += ww;
        i = j;
    }
    return lines;
}

/// Gives each line its height and baseline, drops trailing spaces, and returns
/// the block's size.
BlockSize FitLines(std::vector<Line>& lines, const std::vector<Seg>& segs, int baseSkip) {
    // Width starts at 1 as its smallest value, while height starts at 0 because it is a sum.
    BlockSize block{1, 0};
    for (Line& l : lines) {
        // A line without segments gets the height of the request's base font, so blank lines take
        // up room.
        l.skip = baseSkip;
        for (size_t k : l.segs) {
            l.skip = std::max(l.skip, segs[k].lineSkip);
            // An emoji counts nine tenths of its height as above the baseline: 44 pixels give 39.
            // Compose uses the same fraction, and the two must be changed together.
            l.ascent = std::max(l.ascent, segs[k].kind == Seg::Kind::Emoji ? segs[k].h * 9 / 10 : segs[k].ascent);
        }
        if (l.ascent == 0) l.ascent = baseSkip * 3 / 4;
        // Trailing spaces take no room when aligning.
        while (!l.segs.empty() && segs[l.segs.back()].kind == Seg::Kind::Space) {
            l.w -= segs[l.segs.back()].w;
            l.segs.pop_back();
        }
        block.w = std::max(block.w, l.w);
        block.h += l.skip;
    }
    // With no font the sum can be 0, and the surface needs a height of at least 1.
    if (block.h <= 0) block.h = 1;
    return block;
}

/// Blits the lines' pieces into one transparent surface.
SDL_Surface* Compose(const std::vector<Line>& lines, const std::vector<Seg>& segs, BlockSize size, int align) {
    // The returned surface belongs to the caller; null means it could not be made.
    SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!block) return nullptr;
    SDL_FillRect(block, nullptr, 0);
    int y = 0;
    for (const Line& l : lines) {
        // Negative aligns left, zero centres, positive aligns right. In a block 200 wide, a line
        // of 120 starts at 0, 40 or 80.
        int x = align < 0 ? 0 : align > 0 ? size.w - l.w : (size.w - l.w) / 2;
        for (size_t k : l.segs) {
            const Seg& g = segs[k];
            if (g.surface) {
                int top = g.kind == Seg::Kind::Emoji ? y + l.ascent - g.h * 9 / 10 : y + l.ascent - g.ascent;
                SDL_Rect dst{x, top, g.surface->w, g.surface->h};
                // Copies pixels with their alpha instead of blending, so the block keeps the
                // glyphs' soft edges for the later blend onto the screen.
                SDL_SetSurfaceBlendMode(g.surface, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(g.surface, nullptr, block, &dst);
            }
            // Uses the measured width, not the surface's, so spaces and pieces that could not be
            // rendered still move the pen.
            x += g.w;
        }
        y += l.skip;
    }
    return block;
}

// --- Pictures rendered ahead of time ---------------------------------------
// The file: a magic string, a version and a byte-order mark (it is made and
// read on one machine), the font files it was made with, then the index of
// its pictures (kind, key, size, where its pixels are) and the pixels.

constexpr char kPreparedMagic[16] = {'k', 'n', 'a', 'c', 'k', '-', 't', 'e', 'x', 't', '-', 'a', 't', 'l', 'a', 's'};
// Raise this whenever the layout written by WritePreparedPictures changes: Open refuses a file of
// another version, and text is then rendered as usual.
constexpr uint32_t kPreparedVersion = 2;
// Numbers are written as raw memory. On a machine of the opposite byte order this reads back as
// 0x04030201 and the file is refused.
constexpr uint32_t kByteOrder = 0x01020304;
// This limit and the two below are checked in Open, so that a damaged count, length or size is
// refused before it is acted on.
constexpr uint32_t kMaxPictures = 100000;
constexpr uint32_t kMaxKeyBytes = 1u << 20;
constexpr int kMaxSide = 16384;

// Returns a reference so that SetPreparedFile can assign through it. No value means the default
// file beside the program; a value that is an empty path means no prepared file is opened.
std::optional<std::string>& PreparedSetting() {
    static std::optional<std::string> path;
    return path;
}

// Null means nothing is being collected. The vector belongs to whoever passed it to
// CollectRendered and must outlive the collecting.
std::vector<PreparedPicture>*& Collector() {
    static std::vector<PreparedPicture>* into = nullptr;
    return into;
}

/// Copies an ARGB8888 surface's pixels, row by row.
void CollectSurface(bool emoji, const std::string& key, SDL_Surface* s, float imageW, float imageH) {
    std::vector<PreparedPicture>* into = Collector();
    // Does nothing unless collecting is on. Other pixel formats are left out because the file
    // stores four bytes per pixel and is read back as ARGB8888.
    if (!into || !s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return;
    PreparedPicture p{emoji, key, s->w, s->h, imageW, imageH, {}};
    p.pixels.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // SDL may pad surface rows, so the source advances by `pitch` while the copy is packed at
        // `w` pixels per row, the layout that PreparedFile::Read expects.
        std::memcpy(p.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(s->w),
                    static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                    static_cast<size_t>(s->w) * 4);
    }
    SDL_UnlockSurface(s);
    into->push_back(std::move(p));
}

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void PutU64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void PutF32(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }
// The length comes first and there is no terminator, so a text may hold any byte;
// IndexReader::Text reads this form.
void PutText(std::string& out, const std::string& t) {
    PutU32(out, static_cast<uint32_t>(t.size()));
    out += t;
}

/// Reads the fixed-size fields of the index from a file, failing once.
struct IndexReader {
    // Borrowed from PreparedFile, which closes it.
    std::FILE* in;
    bool ok = true;
    template <typename T>
    T Get() {
        // After a failure this returns zeros without reading on, so a caller can fetch several
        // fields and check `ok` once before using them.
        T v{};
        if (ok && std::fread(&v, sizeof v, 1, in) != 1) ok = false;
        return v;
    }
    std::string Text(uint32_t limit) {
        uint32_t n = Get<uint32_t>();
        // The length is checked before the string is allocated, so a damaged one cannot ask for
        // gigabytes.
        if (!ok || n > limit) {
            ok = false;
            return {};
        }
        std::string t(n, '\0');
        if (n > 0 && std::fread(t.data(), 1, n, in) != n) ok = false;
        return t;
    }
};

}  // namespace

// Read with C stdio, not streams: the first C++ stream a process makes sets
// up its locale (some 600 kB of library pages), which the start does not need.
struct TextCache::PreparedFile {
    struct Entry {
        // `w` and `h` count stored pixels; `imageW` and `imageH` are the size reported to the
        // drawing code, which for text is the pixel size divided by the request's scale.
        int w = 0, h = 0;
        float imageW = 0, imageH = 0;
        // Counted from the start of the file, not from the start of the pixels.
        uint64_t offset = 0;
    };
    // Stays open after Open, since pixels are read one picture at a time on demand. The destructor
    // closes it, also when Open failed halfway.
    std::FILE* in = nullptr;
    // The flag in the key keeps an emoji and a text with the same string apart.
    std::map<std::pair<bool, std::string>, Entry> index;

    ~PreparedFile() {
        if (in) std::fclose(in);
    }

    /// Reads the index; false when the file is missing, damaged, or was made
    /// with other fonts.
    bool Open(const std::string& path, const std::vector<FontFileStamp>& fonts) {
        in = std::fopen(path.c_str(), "rb");
        if (!in || std::fseek(in, 0, SEEK_END) != 0) return false;
        const long end = std::ftell(in);
        if (end < 0 || std::fseek(in, 0, SEEK_SET) != 0) return false;
        const auto fileSize = static_cast<uint64_t>(end);
        char magic[sizeof kPreparedMagic];
        if (std::fread(magic, sizeof magic, 1, in) != 1 || std::memcmp(magic, kPreparedMagic, sizeof magic) != 0) return false;
        IndexReader r{in};
        // The `||` chain reads the fields in file order, version first and byte order second, so
        // its operands cannot be swapped.
        if (r.Get<uint32_t>() != kPreparedVersion || r.Get<uint32_t>() != kByteOrder || !r.ok) return false;
        uint32_t fontCount = r.Get<uint32_t>();
        if (!r.ok || fontCount != fonts.size()) return false;
        // Stamps are compared one by one in the order FontFiles lists them. A font that was
        // replaced, moved, added or removed since makes the whole file count as stale.
        for (const FontFileStamp& f : fonts) {
            FontFileStamp made;
            made.path = r.Text(kMaxKeyBytes);
            made.size = r.Get<uint64_t>();
            made.changed = r.Get<int64_t>();
            if (!r.ok || !(made == f)) return false;
        }
        uint32_t count = r.Get<uint32_t>();
        if (!r.ok || count > kMaxPictures) return false;
        for (uint32_t i = 0; i < count; ++i) {
            bool emoji = r.Get<uint8_t>() != 0;
            std::string key = r.Text(kMaxKeyBytes);
            Entry e;
            e.w = r.Get<int32_t>();
            e.h = r.Get<int32_t>();
            e.imageW = r.Get<float>();
            e.imageH = r.Get<float>();
            e.offset = r.Get<uint64_t>();
            // The offset is checked first so that the subtraction cannot wrap below zero. With
            // sides up to 16384 the product is at most 2^30 bytes, far within 64 bits.
            if (!r.ok || e.w < 1 || e.h < 1 || e.w > kMaxSide || e.h > kMaxSide || e.offset > fileSize ||
                static_cast<uint64_t>(e.w) * static_cast<uint64_t>(e.h) * 4 > fileSize - e.offset) {
                return false;
            }
            // If a key occurs twice, the later entry wins.
            index[{emoji, std::move(key)}] = e;
        }
        return true;
    }

    /// The pixels of `e` into `out`, rows `pitch` bytes apart, read from the
    /// file straight there (one read when the rows are packed); false when
    /// the file no longer has them.
    bool Read(const Entry& e, char* out, size_t pitch) const {
        const size_t row = static_cast<size_t>(e.w) * 4;
        const auto rows = static_cast<size_t>(e.h);
        if (pitch < row) return false;
        // pread takes its own position and goes past the stdio buffer, so reads leave the FILE's
        // state alone and may come in any order.
        const int fd = fileno(in);
        auto readAt = [fd](char* to, size_t bytes, uint64_t at) {
            while (bytes > 0) {
                // Checked before the cast, because an offset too large for off_t would change its
                // value.
                if (at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
                const ssize_t n = ::pread(fd, to, bytes, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                // Zero is the end of the file: it has been shortened since Open checked its size.
                // A short read is no error, and the loop goes on with the rest.
                if (n <= 0) return false;
                to += n;
                bytes -= static_cast<size_t>(n);
                at += static_cast<uint64_t>(n);
            }
            return true;
        };
        if (pitch == row) return readAt(out, row * rows, e.offset);
        // Rows go to their own place in the wider target, and the padding between them is left
        // untouched.
        for (size_t y = 0; y < rows; ++y) {
            if (!readAt(out + y * pitch, row, e.offset + y * row)) return false;
        }
        return true;
    }
};

// Every value that changes the rendered picture has to be in this key, or a prepared picture is
// served for the wrong request. "%a" writes floats exactly (16 gives 0x1p+4), so nearly equal
// sizes do not collide. The text comes last, after the fields of known form, so its own newlines
// cause no confusion.
std::string PreparedKey(const TextRequest& r) {
    char numbers[256];
    std::snprintf(numbers, sizeof numbers, "%a %d %d %a %a %a %a %d %a %d %a", static_cast<double>(r.style.size),
                  r.style.bold ? 1 : 0, r.style.italic ? 1 : 0, static_cast<double>(r.style.color.r),
                  static_cast<double>(r.style.color.g), static_cast<double>(r.style.color.b),
                  static_cast<double>(r.style.color.a), r.rich ? 1 : 0, static_cast<double>(r.wrapWidth), r.align,
                  static_cast<double>(r.scale));
    return std::string(numbers) + '\n' + r.text;
}

// Writes the header, the font stamps, the index and then the pixels, in the field order that Open
// reads. Each picture's `pixels` must hold exactly w * h values, since Read works out the byte
// count from the size.
bool WritePreparedPictures(const std::string& path, const std::vector<FontFileStamp>& fonts,
                           const std::vector<PreparedPicture>& pictures) {
    std::string head(kPreparedMagic, sizeof kPreparedMagic);
    PutU32(head, kPreparedVersion);
    PutU32(head, kByteOrder);
    PutU32(head, static_cast<uint32_t>(fonts.size()));
    for (const FontFileStamp& f : fonts) {
        PutText(head, f.path);
        PutU64(head, f.size);
        PutU64(head, static_cast<uint64_t>(f.changed));
    }
    PutU32(head, static_cast<uint32_t>(pictures.size()));
    // The index's own size, to know where the pixels start.
    size_t indexBytes = 0;
    // One byte of kind, the key's length and bytes, four 4-byte sizes and an 8-byte offset: 29
    // bytes plus the key. A field added to the index must be added here, or the offsets point to
    // the wrong bytes.
    for (const PreparedPicture& p : pictures) indexBytes += 1 + 4 + p.key.size() + 4 + 4 + 4 + 4 + 8;
    // With a head of 200 bytes and two 10-byte keys the index takes 78, so the first pixels start
    // at 278. If that picture is 2 by 3 it fills 24 bytes, and the second starts at 302.
    uint64_t offset = head.size() + indexBytes;
    std::string index;
    for (const PreparedPicture& p : pictures) {
        index += static_cast<char>(p.emoji ? 1 : 0);
        PutText(index, p.key);
        PutU32(index, static_cast<uint32_t>(p.w));
        PutU32(index, static_cast<uint32_t>(p.h));
        PutF32(index, p.imageW);
        PutF32(index, p.imageH);
        PutU64(index, offset);
        offset += p.pixels.size() * 4;
    }
    // Written beside the target and renamed at the end, so a reader finds either the old file or
    // the finished new one.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << head << index;
        for (const PreparedPicture& p : pictures) {
            out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size() * 4));
        }
        // Flushed before the check so that errors of buffered writes show up in it; the block's
        // end then closes the file before the rename.
        out.flush();
        if (!out) return false;
    }
    std::error_code failed;
    std::filesystem::rename(temp, path, failed);
    return !failed;
}

// Takes effect for a cache that has not yet looked for a prepared picture: TakePrepared reads the
// path once.
void TextCache::SetPreparedFile(const std::string& path) { PreparedSetting() = path; }

void TextCache::CollectRendered(std::vector<PreparedPicture>* into) { Collector() = into; }

// The order of the names is part of the prepared file, as Open compares them in sequence. A
// missing font stays in the list without a size or time, so installing it later changes the
// stamps.
std::vector<FontFileStamp> TextCache::FontFiles() {
    const std::string dir = FontDir();
    std::vector<FontFileStamp> out;
    for (const char* name : {"/dejavu/DejaVuSans.ttf", "/dejavu/DejaVuSans-Bold.ttf", "/dejavu/DejaVuSans-Oblique.ttf",
                             "/dejavu/DejaVuSans-BoldOblique.ttf", "/noto/NotoColorEmoji.ttf"}) {
        FontFileStamp f;
        f.path = dir + name;
        // One look at the file for its size and change time.
        struct stat st{};
        if (::stat(f.path.c_str(), &st) == 0) {
            f.size = static_cast<uint64_t>(st.st_size);
            // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007.
            f.changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + static_cast<int64_t>(st.st_mtim.tv_nsec);
        }
        out.push_back(f);
    }
    return out;
}

// Does not free the surface, which stays the caller's. Returns null when SDL cannot make the
// texture.
SDL_Texture* TextCache::MakeTexture(SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

// Returns a texture the caller must destroy, or null to say that the picture has to be rendered.
// `image` gets its size on success and is left as it was otherwise.
SDL_Texture* TextCache::TakePrepared(bool emoji, const std::string& key, TextImage& image) {
    if (!preparedTried_) {
        // Set before the attempt, so a missing or stale file costs one try and not one per lookup.
        preparedTried_ = true;
        std::string path;
        if (PreparedSetting()) {
            path = *PreparedSetting();
        } else if (char* base = SDL_GetBasePath()) {
            path = std::string(base) + "text_atlas.bin";
            SDL_free(base);
        }
        if (!path.empty()) {
            prepared_ = std::make_unique<PreparedFile>();
            if (!prepared_->Open(path, FontFiles())) prepared_.reset();
        }
    }
    if (!prepared_) return nullptr;
    auto it = prepared_->index.find({emoji, key});
    if (it == prepared_->index.end()) return nullptr;
    // A reference into the prepared file's index: once `prepared_` is reset it dangles, which is
    // why the failing paths below return at once.
    const PreparedFile::Entry& e = it->second;
    SDL_Texture* t = nullptr;
    if (DrawsInSoftware(renderer_)) {
        // SDL's software renderer keeps a texture's pixels in plain memory it
        // lends out: they are read from the file straight into it.
        t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, e.w, e.h);
        if (!t) return nullptr;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
            SDL_DestroyTexture(t);
            return nullptr;
        }
        // The pitch is SDL's choice and may exceed the row length; Read handles packed and padded
        // rows alike.
        const bool read = pitch > 0 && prepared_->Read(e, static_cast<char*>(pixels), static_cast<size_t>(pitch));
        SDL_UnlockTexture(t);
        if (!read) {
            SDL_DestroyTexture(t);
            prepared_.reset();  // cut short since it was opened: no more from it
            return nullptr;
        }
    } else {
        // Other renderers copy the pixels into their own memory (the GPU's):
        // read into a buffer the texture copies once.
        const size_t pitch = static_cast<size_t>(e.w) * 4;
        // new char[] leaves the buffer unset, which spares a pass of zeroing, as Read fills it
        // whole or fails.
        std::unique_ptr<char[]> pixels(new char[pitch * static_cast<size_t>(e.h)]);
        if (!prepared_->Read(e, pixels.get(), pitch)) {
            prepared_.reset();
            return nullptr;
        }
        t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, e.w, e.h);
        if (!t) return nullptr;
        if (SDL_UpdateTexture(t, nullptr, pixels.get(), e.w * 4) != 0) {
            SDL_DestroyTexture(t);
            return nullptr;
        }
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    // The stored size, not the pixel size: a text made at scale 2 is reported at half its pixels.
    image.w = e.imageW;
    image.h = e.imageH;
    ++preparedTaken_;
    return t;
}

std::string TextCache::TurnedKey(const std::string& glyph, float w, float h, double angle, int flip) {
    // An emoji picture's key is its glyph; a turned one's starts with a byte
    // no glyph does.
    char numbers[128];
    // The hex escape ends before the "t" because that is not a hex digit; a word starting with a
    // to f would be taken into the escape.
    std::snprintf(numbers, sizeof numbers, "\x01turned %a %a %a %d\n", static_cast<double>(w), static_cast<double>(h),
                  angle, flip);
    return numbers + glyph;
}

SDL_Texture* TextCache::PreparedTurned(const std::string& key, int side) {
    TextImage image;
    SDL_Texture* t = TakePrepared(true, key, image);
    int w = 0, h = 0;
    // The stored picture must be exactly `side` pixels square. One made for another size is given
    // up, and the caller turns the picture itself.
    if (t && (SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0 || w != side || h != side)) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

// The texture must be one SDL can render into, because its pixels are read back by making it the
// render target for a moment.
void TextCache::CollectTurned(const std::string& key, SDL_Texture* texture, int side) {
    std::vector<PreparedPicture>* into = Collector();
    if (!into || !texture || side <= 0) return;
    PreparedPicture p{true, key, side, side, static_cast<float>(side), static_cast<float>(side), {}};
    p.pixels.resize(static_cast<size_t>(side) * static_cast<size_t>(side));
    // The previous target is put back whether or not the read worked, so that drawing goes on
    // where it was.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    bool read = SDL_SetRenderTarget(renderer_, texture) == 0 &&
                SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, p.pixels.data(), side * 4) == 0;
    SDL_SetRenderTarget(renderer_, target);
    if (read) into->push_back(std::move(p));
}

// Decodes one code point and moves `i` past it; `i` must be below the string's size. E2 82 AC has
// a three-byte lead, and 2, 2 and 0x2C combine to U+20AC. A malformed or cut-off sequence gives
// U+FFFD and uses up one byte, so decoding picks up again at the next one.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 110 is two bytes, 1110 three, 11110 four. A stray
    // continuation byte matches none of them and gets 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(len);
    return cp;
}

// A wide first sieve that also lets through symbols the font may lack; SplitIntoSegments asks the
// font afterwards. RenderBlock uses it to decide whether to open the emoji font, so a code point
// left out here is drawn as a letter.
bool IsEmojiCodePoint(char32_t cp) {
    return (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2300 && cp <= 0x23FF) ||
           (cp >= 0x2B05 && cp <= 0x2B55) || cp == 0x200D || cp == 0xFE0F || cp == 0x20E3 ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

std::string TextCache::FontDir() {
    // A variable that is set but empty counts as not set.
    if (const char* d = std::getenv("KNACK_FONT_DIR"); d && *d) return d;
    return "/usr/share/fonts/truetype";
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {
    std::string dir = FontDir();
    regularPath_ = Existing(dir + "/dejavu/DejaVuSans.ttf");
    boldPath_ = Existing(dir + "/dejavu/DejaVuSans-Bold.ttf");
    italicPath_ = Existing(dir + "/dejavu/DejaVuSans-Oblique.ttf");
    boldItalicPath_ = Existing(dir + "/dejavu/DejaVuSans-BoldOblique.ttf");
    // The regular font alone is essential, since Font can derive the other styles from it.
    if (regularPath_.empty()) {
        std::fprintf(stderr, "text: font %s/dejavu/DejaVuSans.ttf is missing (install fonts-dejavu-core); text is drawn as boxes\n",
                     dir.c_str());
    }
    // Kept without a look at the disk: EmojiFont checks it at first use and names the path in its
    // message.
    emojiPath_ = dir + "/noto/NotoColorEmoji.ttf";
}

bool TextCache::TtfReady() const {
    // Started when the first font is opened, not with the cache.
    if (ttfState_ == 0) {
        // The states are 0 for not tried, -1 for failed and 1 for running. Failure is recorded
        // first, so the early returns below need not set it.
        ttfState_ = -1;
        if (!Ttf().loaded) return false;
        if (!Ttf().WasInit()) {
            if (Ttf().Init() != 0) {
                std::fprintf(stderr, "text: SDL2_ttf could not start (%s); text is drawn as boxes\n", SDL_GetError());
                return false;
            }
            // Set just when this cache started the library; if it was already running, the
            // destructor leaves it running.
            ownsTtf_ = true;
        }
        ttfState_ = 1;
    }
    return ttfState_ > 0;
}

TTF_Font* TextCache::EmojiFont() const {
    // Opened when the first emoji is drawn: a large file, and not every
    // screen shows one.
    if (emojiTried_) return emoji_;
    // Marked before the attempt, so a font that cannot be opened is reported once and later calls
    // return the stored null.
    emojiTried_ = true;
    if (!TtfReady()) return nullptr;  // SDL2_ttf did not start: said then
    emoji_ = std::filesystem::exists(emojiPath_) ? Ttf().OpenFont(emojiPath_.c_str(), kEmojiFontSize) : nullptr;
    if (!emoji_) {
        std::fprintf(stderr, "text: emoji font %s cannot be opened (install fonts-noto-color-emoji); emoji are drawn as boxes\n",
                     emojiPath_.c_str());
    }
    return emoji_;
}

bool TextCache::HasEmoji() const { return EmojiFont() != nullptr; }

// Fonts must be closed before SDL2_ttf is shut down. The renderer has to outlive the cache,
// because destroying an SDL renderer also frees its textures.
TextCache::~TextCache() {
    for (auto& [k, c] : texts_) if (c.image.texture) SDL_DestroyTexture(c.image.texture);
    for (auto& [k, c] : emojis_) if (c.image.texture) SDL_DestroyTexture(c.image.texture);
    for (auto& [k, f] : fonts_) if (f) Ttf().CloseFont(f);
    if (emoji_) Ttf().CloseFont(emoji_);
    if (ownsTtf_) Ttf().Quit();
}

TTF_Font* TextCache::Font(const TextStyle& style, float scale) {
    if (regularPath_.empty() || !TtfReady()) return nullptr;
    // Rounded to whole pixels and held between 4 and 512, so sizes that round alike share one
    // font: 12.5 at scale 2 opens at 25.
    int px = std::clamp(static_cast<int>(std::lround(style.size * scale)), 4, 512);
    auto key = std::make_tuple(px, style.bold, style.italic);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    const std::string* path = &regularPath_;
    // Stays normal when a file for the style exists. Otherwise the regular font is opened and
    // SDL2_ttf imitates the style; a missing bold italic starts from the regular file too, not
    // from the bold one.
    int synth = TTF_STYLE_NORMAL;
    if (style.bold && style.italic) {
        if (!boldItalicPath_.empty()) path = &boldItalicPath_;
        else synth = TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
    } else if (style.bold) {
        if (!boldPath_.empty()) path = &boldPath_;
        else synth = TTF_STYLE_BOLD;
    } else if (style.italic) {
        if (!italicPath_.empty()) path = &italicPath_;
        else synth = TTF_STYLE_ITALIC;
    }
    TTF_Font* f = Ttf().OpenFont(path->c_str(), px);
    if (f) Ttf().SetFontStyle(f, synth);
#if KNACK_TEXT_WITHOUT_SHAPING
    // Without a shaper SDL2_ttf kerns Latin text from the font's old kern
    // table; shaped, it does not (the default script's kerning holds no Latin
    // pairs). Off, a build without the shaper sets text as wide as one with it.
    if (f) Ttf().SetFontKerning(f, 0);
#endif
    // A null font is stored as well, so a file that fails to open is not tried again at each text.
    fonts_[key] = f;
    return f;
}

SDL_Surface* TextCache::RenderEmojiSurface(const std::string& glyph) { return RenderEmoji(EmojiFont(), glyph); }

// The size reported is that of the emoji font's own picture, and the caller scales it. The
// reference points into the cache and ends when EndFrame drops the entry.
const TextImage& TextCache::Emoji(const std::string& glyph) {
    auto it = emojis_.find(glyph);
    if (it == emojis_.end()) {
        Cached c;
        if ((c.image.texture = TakePrepared(true, glyph, c.image))) {
            ++renders_;
        } else if (SDL_Surface* s = RenderEmojiSurface(glyph)) {
            c.image.texture = MakeTexture(s);
            c.image.w = static_cast<float>(s->w);
            c.image.h = static_cast<float>(s->h);
            // Must come before the surface is freed, since the pixels are copied from it.
            CollectSurface(true, glyph, s, c.image.w, c.image.h);
            SDL_FreeSurface(s);
            ++renders_;
        }
        // Stored even when nothing could be drawn: the null texture keeps a failing glyph from
        // being rendered anew each frame.
        it = emojis_.emplace(glyph, c).first;
    }
    it->second.lastUsed = frame_;
    return it->second.image;
}

SDL_Surface* TextCache::RenderBlock(const TextRequest& r) {
    // A scale of zero or less is taken as 1, here and in Text, so that the division there is
    // valid.
    const float s = r.scale > 0 ? r.scale : 1;
    std::vector<TextRun> runs = r.rich ? ParseRichText(r.text, r.style) : std::vector<TextRun>{{r.text, r.style}};
    // Only a text with a code point the emoji font may draw opens that font.
    bool mayHaveEmoji = false;
    for (const TextRun& run : runs) {
        // Stops at the first candidate, as one is enough to need the font.
        for (size_t i = 0; i < run.text.size() && !mayHaveEmoji;) mayHaveEmoji = IsEmojiCodePoint(NextCodePoint(run.text, i));
    }
    TTF_Font* emoji = mayHaveEmoji ? EmojiFont() : nullptr;
    std::vector<Seg> segs = SplitIntoSegments(runs, emoji);
    int baseSkip = 0;
    if (TTF_Font* f = Font(r.style, s)) baseSkip = Ttf().FontLineSkip(f);
    RenderSegments(segs, [&](const TextStyle& st) { return Font(st, s); }, emoji, s);
    // The wrap width is given in unscaled units: 300 at scale 2 wraps at 600 pixels, the unit in
    // which segments are measured.
    std::vector<Line> lines = WrapIntoLines(segs, r.wrapWidth > 0 ? static_cast<int>(r.wrapWidth * s) : 0);
    BlockSize block = FitLines(lines, segs, baseSkip);
    SDL_Surface* out = Compose(lines, segs, block, r.align);
    // The pieces have been copied into `out`, so their surfaces can go; `out` itself is the
    // caller's to free.
    for (Seg& g : segs) if (g.surface) SDL_FreeSurface(g.surface);
    return out;
}

const TextImage& TextCache::Text(const TextRequest& r) {
    auto key = r.Key();
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        Cached c;
        // Left empty when there is no font or no text, which skips the lookup in the prepared
        // file.
        const std::string prepared = HasFonts() && !r.text.empty() ? PreparedKey(r) : std::string();
        // Comes before TtfReady on purpose: a text found in the file is shown without loading
        // SDL2_ttf at all.
        if (!prepared.empty() && (c.image.texture = TakePrepared(false, prepared, c.image))) {
            ++renders_;  // rendered ahead of time
        } else {
            // Without SDL2_ttf the fonts cannot be read: boxes, as without fonts.
            if (!prepared.empty() && !TtfReady()) regularPath_.clear();
            if (HasFonts() && !r.text.empty()) {
                if (SDL_Surface* s = RenderBlock(r)) {
                    c.image.texture = MakeTexture(s);
                    float sc = r.scale > 0 ? r.scale : 1;
                    // Back to unscaled units, so a surface 600 pixels wide at scale 2 is reported
                    // as 300.
                    c.image.w = static_cast<float>(s->w) / sc;
                    c.image.h = static_cast<float>(s->h) / sc;
                    CollectSurface(false, prepared, s, c.image.w, c.image.h);
                    SDL_FreeSurface(s);
                }
                ++renders_;
            } else if (!r.text.empty()) {
                // No font: the caller draws a box of about this size.
                c.image.w = std::min(r.wrapWidth > 0 ? r.wrapWidth : 1e9f, 0.55f * r.style.size * static_cast<float>(r.text.size()));
                c.image.h = r.style.size * 1.2f;
            }
        }
        it = texts_.emplace(key, c).first;
    }
    it->second.lastUsed = frame_;
    return it->second.image;
}

// Call once per frame, after drawing: it may destroy textures that Text and Emoji handed out. An
// entry last used at frame 100 with `frames` at 60 goes when the count reaches 161.
void TextCache::EndFrame(int frames) {
    ++frame_;
    // The prepared pictures are the first frames'; later ones are made as
    // they come.
    if (frame_ == kPreparedFrames) prepared_.reset();
    auto sweep = [&](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (frame_ - it->second.lastUsed > static_cast<uint64_t>(frames)) {
                if (it->second.image.texture) SDL_DestroyTexture(it->second.image.texture);
                // erase returns the next entry, which is why the loop moves on by hand in the
                // other branch.
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(texts_);
    sweep(emojis_);
}

}  // namespace knack
