// Text and emoji art through SDL2_ttf: DejaVu Sans for letters, Noto Color
// Emoji for pictures. A label's text is laid out and rendered into one texture
// the first time it is asked for and then reused from the cache until it has
// gone unused for a while, so nothing is shaped anew every frame.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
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

private:
    struct Cached {
        TextImage image;
        uint64_t lastUsed = 0;
    };
    TTF_Font* Font(const TextStyle& style, float scale);
    SDL_Surface* RenderBlock(const TextRequest& r);
    SDL_Surface* RenderEmojiSurface(const std::string& glyph);

    SDL_Renderer* renderer_;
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
    bool ownsTtf_ = false;
};

/// True when the code point is drawn from the emoji font (when it has it).
bool IsEmojiCodePoint(char32_t cp);
/// Decodes one UTF-8 code point at s[i]; advances i (bad bytes read as U+FFFD).
char32_t NextCodePoint(const std::string& s, size_t& i);

}  // namespace knack
