// Texts and emoji rendered ahead of time (the menu's first frames): a picture
// taken from the prepared file is the one the fonts draw, and a file that is
// stale, damaged or missing is left unused without changing what is drawn.
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render.h"
#include "engine/text.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

/// The requests drawn: plain, rich with bold and a colour, wrapped onto
/// several lines, with an emoji inside, at a window's larger scale.
std::vector<TextRequest> Requests() {
    std::vector<TextRequest> out;
    TextRequest plain;
    plain.text = "Twenty Tricks";
    plain.style.size = 48;
    out.push_back(plain);
    TextRequest rich;
    rich.text = "Hello <b>there</b> <color=#ff8000>friend</color>";
    rich.rich = true;
    rich.style.size = 30;
    out.push_back(rich);
    TextRequest wrapped;
    // With wrapWidth 200 the text breaks onto several lines, and align is set away from its
    // default so that the wrapped layout is compared too.
    wrapped.text = "Draw under the player, till he reaches the door.";
    wrapped.wrapWidth = 200;
    wrapped.align = -1;
    wrapped.style.size = 24;
    out.push_back(wrapped);
    TextRequest withEmoji;
    withEmoji.text = "Rate us \xE2\xAD\x90 please";
    withEmoji.style.size = 28;
    withEmoji.scale = 1.5f;
    out.push_back(withEmoji);
    return out;
}

// These are drawn alone through Emoji() after the four text requests, so Draw() yields six
// pictures: 0 to 3 are texts, 4 and 5 are these.
const std::vector<std::string> kGlyphs = {"\xF0\x9F\x8D\x8E", "\xF0\x9F\x9A\xAA"};  // apple, door

/// A software renderer's canvas that reads a texture's pixels back.
struct Canvas {
    // A picture is copied to the top left corner before it is read, so it has to fit in 1024 by
    // 512 to be compared whole.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 512, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ~Canvas() {
        // The renderer draws into the surface, so it goes first.
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // Returns width, height, then the pixels row by row, so a 3 by 2 texture gives 8 values. The
    // size is kept in front so that pictures of equal area but different shape do not compare
    // equal. A null texture or a failed query gives an empty vector.
    std::vector<uint32_t> Pixels(SDL_Texture* t) {
        int w = 0, h = 0;
        if (!t || SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0) return {};
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
        SDL_RenderClear(sdl);
        // Without blending, the copy carries the texture's own colour and alpha over as they are;
        // blending would mix them with the canvas.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_Rect at{0, 0, w, h};
        SDL_RenderCopy(sdl, t, nullptr, &at);
        // The texture belongs to the cache and may be drawn again, so it is left in blend mode.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) + 2);
        px[0] = static_cast<uint32_t>(w);
        px[1] = static_cast<uint32_t>(h);
        // The row length is given in bytes, four to a pixel, and the first two values are skipped
        // because they hold the size.
        SDL_RenderReadPixels(sdl, &at, SDL_PIXELFORMAT_ARGB8888, px.data() + 2, w * 4);
        return px;
    }
};

/// What `cache` draws for every request and glyph, with each image's size.
std::vector<std::vector<uint32_t>> Draw(TextCache& cache, Canvas& canvas, std::vector<std::pair<float, float>>& sizes) {
    // Pixels are copied out as each image is returned, so the result outlives the cache. Sizes are
    // appended, not replaced: pass an empty vector to keep both lists on the same index.
    std::vector<std::vector<uint32_t>> out;
    for (const TextRequest& r : Requests()) {
        const TextImage& img = cache.Text(r);
        sizes.emplace_back(img.w, img.h);
        out.push_back(canvas.Pixels(img.texture));
    }
    for (const std::string& g : kGlyphs) {
        const TextImage& img = cache.Emoji(g);
        sizes.emplace_back(img.w, img.h);
        out.push_back(canvas.Pixels(img.texture));
    }
    return out;
}

// SetUp draws everything from the fonts once, keeps the pixels and sizes as the reference, and
// writes the collected pictures to a file. The tests then draw again with a new cache and compare.
// The prepared file and the collector are static settings of TextCache, shared by all caches, so
// they must be reset between steps and tests.
class PreparedText : public ::testing::Test {
protected:
    void SetUp() override {
        // No subsystem is started: the software renderer draws into a memory surface and needs no
        // window.
        SDL_Init(0);
        TextCache probe(canvas_.sdl);
        if (!probe.HasFonts() || !probe.HasEmoji()) GTEST_SKIP() << "the game's fonts are not installed";
        // The pictures the fonts draw, collected into a prepared file.
        TextCache::SetPreparedFile("");
        TextCache::CollectRendered(&pictures_);
        {
            // A new cache is used rather than the probe, so each picture is rendered while the
            // collector is on.
            TextCache fresh(canvas_.sdl);
            drawn_ = Draw(fresh, canvas_, sizes_);
        }
        // Collecting ends here, so later caches add nothing to pictures_ and no pointer to it
        // outlives the fixture.
        TextCache::CollectRendered(nullptr);
        file_ = (dir_.path() / "text_atlas.bin").string();
        ASSERT_TRUE(WritePreparedPictures(file_, TextCache::FontFiles(), pictures_));
    }
    void TearDown() override {
        // The path points into this test's temporary directory, so it must not stay set for the
        // next test. This also runs when SetUp skips.
        TextCache::SetPreparedFile("");
    }

    Canvas canvas_;
    TempDir dir_;
    std::string file_;
    std::vector<PreparedPicture> pictures_;
    std::vector<std::vector<uint32_t>> drawn_;
    std::vector<std::pair<float, float>> sizes_;
};

TEST_F(PreparedText, PicturesFromThePreparedFileAreTheOnesTheFontsDraw) {
    TextCache::SetPreparedFile(file_);
    TextCache cache(canvas_.sdl);
    std::vector<std::pair<float, float>> sizes;
    std::vector<std::vector<uint32_t>> taken = Draw(cache, canvas_, sizes);
    // Equal pixels alone would not prove the file was used, since the fonts draw the same ones;
    // the count must be 4 texts + 2 glyphs = 6.
    EXPECT_EQ(cache.PreparedCount(), static_cast<int>(drawn_.size())) << "every picture came from the file";
    ASSERT_EQ(taken.size(), drawn_.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        // A missing texture gives an empty vector, and two empty vectors would compare equal.
        ASSERT_GT(drawn_[i].size(), 2u) << "picture " << i << " was drawn";
        EXPECT_TRUE(taken[i] == drawn_[i]) << "picture " << i << " differs";
        EXPECT_EQ(sizes[i], sizes_[i]) << "picture " << i;
    }
    // A request the file does not hold is rendered from the fonts as before.
    TextRequest other;
    other.text = "Not prepared";
    EXPECT_NE(cache.Text(other).texture, nullptr);
    // Still 6, so the new text did not come from the file.
    EXPECT_EQ(cache.PreparedCount(), static_cast<int>(drawn_.size()));
}

TEST_F(PreparedText, AStaleDamagedOrMissingFileIsLeftUnused) {
    std::ifstream in(file_, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"made with another font file",
         [&](const std::string& path) {
             std::vector<FontFileStamp> fonts = TextCache::FontFiles();
             // Only one font's stamp differs; the pictures are the good ones, so the stamp alone
             // must cause the refusal.
             fonts.back().changed += 1;
             ASSERT_TRUE(WritePreparedPictures(path, fonts, pictures_));
         }},
        {"cut short in its pixels", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - 1000); }},
        {"cut short in its index", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << whole.substr(0, 60); }},
        {"not such a file", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << "{\"objects\": []}\n"; }},
        {"missing", [&](const std::string&) {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = (dir_.path() / ("case" + std::to_string(n++))).string();
        TextCache::SetPreparedFile("");
        c.make(path);
        TextCache::SetPreparedFile(path);
        TextCache cache(canvas_.sdl);
        std::vector<std::pair<float, float>> sizes;
        std::vector<std::vector<uint32_t>> got = Draw(cache, canvas_, sizes);
        // Nothing may be taken from the file, yet the pictures below must still match the
        // reference.
        EXPECT_EQ(cache.PreparedCount(), 0) << c.what;
        ASSERT_EQ(got.size(), drawn_.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == drawn_[i]) << c.what << ": picture " << i;
    }
}

// A whole frame with turned, tinted and flipped emoji and a label: drawn from
// the prepared file, it is the frame drawn from the fonts, pixel for pixel.
TEST_F(PreparedText, AFrameWithTurnedEmojiDrawsTheSameFromThePreparedFile) {
    const std::string scene = testing_support::TurnedEmojiScene(R"({"id": "caption", "components": [
        {"type": "Label", "rect": [100, 600, 400, 80], "text": "Hello <b>there</b>", "rich": true, "fontSize": 40}]})");
    std::string scenes = testing_support::MakeScenesDir(dir_, {{"Menu.json", scene}});
    auto engine = testing_support::MakeFixtureEngine(scenes, (dir_.path() / "store").string(), "Menu");
    ASSERT_TRUE(engine);
    testing_support::RunFrames(*engine, 1);
    // Each call makes its own renderer, so no picture carries over from the call before. The world
    // is not advanced between calls, which leaves the source of the pictures as the only
    // difference.
    auto frame = [&](int& prepared) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        std::vector<uint32_t> px;
        {
            Renderer renderer(sdl);
            renderer.Draw(engine->world(), 0);
            prepared = renderer.text().PreparedCount();
            const auto* p = static_cast<const uint32_t*>(surface->pixels);
            // Rows of 1280 four-byte pixels have no padding, so the 921600 pixels can be copied in
            // one go.
            px.assign(p, p + 1280 * 720);
        }
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
        return px;
    };
    // This scene has its own texts and turned emoji, so it collects its own pictures instead of
    // using the fixture's file.
    std::vector<PreparedPicture> pictures;
    TextCache::SetPreparedFile("");
    TextCache::CollectRendered(&pictures);
    int none = 0;
    const std::vector<uint32_t> drawn = frame(none);
    TextCache::CollectRendered(nullptr);
    const std::string file = (dir_.path() / "frame_atlas.bin").string();
    ASSERT_TRUE(WritePreparedPictures(file, TextCache::FontFiles(), pictures));
    TextCache::SetPreparedFile(file);
    int taken = 0;
    const std::vector<uint32_t> again = frame(taken);
    // Three emoji, three turned pictures of them and the label.
    EXPECT_EQ(taken, 7);
    // Counting the differing pixels keeps a failure message to one number.
    int differ = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != again[i];
    EXPECT_EQ(differ, 0);
}

}  // namespace
