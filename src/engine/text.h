// Text and emoji art through SDL2_ttf: DejaVu Sans for letters, Noto Color
// Emoji for pictures. A label's text is laid out and rendered into one texture
// the first time it is asked for and then reused from the cache until it has
// gone unused for a while, so nothing is shaped anew every frame. Pictures
// rendered ahead of time (the menu's first frames, made at build time) are
// taken from a prepared file instead, so the first frame opens no font.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/rich_text.h"

namespace knack {

/// What to render: the text, its base style, and how to lay it out.
struct TextRequest {
    std::string text;
    TextStyle style;
    bool rich = false;      ///< parse <b>, <i>, <color>, <size> tags
    float wrapWidth = 0;    ///< game-view pixels; 0: one line per '\n'
    int align = 0;          ///< -1 left, 0 centre, 1 right (of the lines inside the block)
    float scale = 1;        ///< output pixels per game-view pixel (crisp text in big windows)
    auto Key() const {
        return std::make_tuple(text, style.size, style.bold, style.italic, style.color.r, style.color.g, style.color.b,
                               style.color.a, rich, wrapWidth, align, scale);
    }
};

/// A rendered text: its texture and its size in game-view pixels.
struct TextImage {
    SDL_Texture* texture = nullptr;  ///< null when nothing could be drawn (missing fonts, empty text)
    float w = 0, h = 0;
};

/// One picture rendered ahead of time: a text block, an emoji glyph or a
/// turned emoji (as the renderer keeps it), keyed as its cache keys it, its ARGB8888 pixels and its size in
/// game-view pixels.
struct PreparedPicture {
    bool emoji = false;
    std::string key;  ///< PreparedKey(request) for a text, the glyph for an emoji, TurnedKey for a turned one
    int w = 0, h = 0;
    float imageW = 0, imageH = 0;
    std::vector<uint32_t> pixels;  ///< w * h, rows from the top
};

/// A font file as a prepared file records it: its path, size and change time.
struct FontFileStamp {
    std::string path;
    uint64_t size = 0;
    int64_t changed = 0;  ///< nanoseconds
    bool operator==(const FontFileStamp&) const = default;
};

/// Writes `pictures`, made with the fonts of `fonts`, into one file (written
/// whole and renamed into place). False when it cannot be written.
bool WritePreparedPictures(const std::string& path, const std::vector<FontFileStamp>& fonts,
                           const std::vector<PreparedPicture>& pictures);

/// The cache's key of a text request as one string (what a prepared file
/// holds).
std::string PreparedKey(const TextRequest& request);

class TextCache {
public:
    explicit TextCache(SDL_Renderer* renderer);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    /// The texture of a laid-out text (rendered on first use).
    const TextImage& Text(const TextRequest& request);
    /// One emoji glyph at the emoji font's own size, white-balanced for tinting.
    const TextImage& Emoji(const std::string& glyph);
    /// True when the letter font could be opened.
    bool HasFonts() const { return !regularPath_.empty(); }
    /// True when the emoji font can be opened (opens it on first call).
    bool HasEmoji() const;
    /// Drops textures that went unused for `frames` frames (call once a frame).
    void EndFrame(int frames = 180);
    size_t Size() const { return texts_.size() + emojis_.size(); }
    /// How many textures were rendered since start (tests check the cache).
    int RenderCount() const { return renders_; }

    /// The folder fonts are read from; KNACK_FONT_DIR overrides it.
    static std::string FontDir();
    /// The font files a cache opens, as they are now (a missing one with
    /// size 0), in a fixed order.
    static std::vector<FontFileStamp> FontFiles();

    /// Pictures rendered ahead of time (WritePreparedPictures; the build
    /// makes one for the menu's first frames, text_atlas.bin beside the
    /// game): a text or emoji found there is not rasterised, so the first
    /// frame opens no font. The file is read only when every font file is
    /// still the one it was made with, and only when a picture is missed;
    /// a damaged file is left unused. Empty: none. Set before caches are
    /// made; the default is text_atlas.bin beside the executable.
    static void SetPreparedFile(const std::string& path);
    /// When set, every picture this process rasterises is also added to
    /// `into` (the build's tool that writes the prepared file).
    static void CollectRendered(std::vector<PreparedPicture>* into);
    /// A turned emoji's picture (the renderer keeps one per glyph, size,
    /// angle and flip) from the prepared file: a texture `side` pixels square
    /// the caller owns, or null. `key` is TurnedKey(...).
    SDL_Texture* PreparedTurned(const std::string& key, int side);
    /// Adds a turned picture just made to the collected ones (CollectRendered).
    void CollectTurned(const std::string& key, SDL_Texture* texture, int side);
    /// The key of a turned emoji: its glyph, drawn size, angle and flip.
    static std::string TurnedKey(const std::string& glyph, float w, float h, double angle, int flip);
    /// How many pictures were taken from the prepared file.
    int PreparedCount() const { return preparedTaken_; }

private:
    struct Cached {
        TextImage image;
        uint64_t lastUsed = 0;
    };
    TTF_Font* Font(const TextStyle& style, float scale);
    SDL_Surface* RenderBlock(const TextRequest& r);
    SDL_Surface* RenderEmojiSurface(const std::string& glyph);

    /// The texture of a prepared picture, or null when there is none.
    SDL_Texture* TakePrepared(bool emoji, const std::string& key, TextImage& image);
    /// A texture of `s`, blended and linearly scaled.
    SDL_Texture* MakeTexture(SDL_Surface* s);

    SDL_Renderer* renderer_;
    struct PreparedFile;
    std::unique_ptr<PreparedFile> prepared_;
    bool preparedTried_ = false;
    int preparedTaken_ = 0;
    std::string regularPath_, boldPath_, italicPath_, boldItalicPath_;
    TTF_Font* EmojiFont() const;  ///< opened on first use; null when it cannot be
    std::string emojiPath_;
    mutable TTF_Font* emoji_ = nullptr;
    mutable bool emojiTried_ = false;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;  // pixel size, bold, italic
    std::map<decltype(TextRequest{}.Key()), Cached> texts_;
    std::map<std::string, Cached> emojis_;
    uint64_t frame_ = 0;
    int renders_ = 0;
    /// Loads and starts SDL2_ttf on first use; false when it cannot.
    bool TtfReady() const;
    mutable int ttfState_ = 0;  // 0 not asked yet, 1 started, -1 cannot start
    mutable bool ownsTtf_ = false;
};

/// True when the code point is drawn from the emoji font (when it has it).
bool IsEmojiCodePoint(char32_t cp);
/// Decodes one UTF-8 code point at s[i]; advances i (bad bytes read as U+FFFD).
char32_t NextCodePoint(const std::string& s, size_t& i);

}  // namespace knack
