// The picture sheet of GPU renderers (engine/picture_sheet.h): drawn from
// it, a frame has the pixels it has with every picture and shape drawn from
// its own texture (to the last step of the GPU's filtering), in the real levels and when the sheet fills
// up within a frame. A GPU renderer here is SDL's OpenGL (ES) renderer on
// its offscreen video driver (Mesa's software GL); where it cannot be made
// the tests are skipped.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/engine.h"
#include "engine/picture_sheet.h"
#include "engine/render.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

/// A hidden 1280x720 window on the offscreen driver with a GPU renderer.
class GpuCanvas {
public:
    GpuCanvas() {
#if defined(__SANITIZE_ADDRESS__)
        // Mesa keeps some of what its GL driver allocates until the process
        // ends, and the driver is unloaded before the leak check can name
        // it: what is allocated while a canvas lives is not counted.
        __lsan_disable();
#endif
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window_ = SDL_CreateWindow("sheet", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
        if (!window_) return;
        for (const char* driver : {"opengles2", "opengl"}) {
            SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, driver, SDL_HINT_OVERRIDE);
            sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
            if (sdl_) break;
        }
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        if (sdl_) renderer_ = std::make_unique<Renderer>(sdl_);
    }
    ~GpuCanvas() {
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    GpuCanvas(const GpuCanvas&) = delete;
    GpuCanvas& operator=(const GpuCanvas&) = delete;

    Renderer* renderer() { return renderer_.get(); }
    /// Draws the world's frame as it stands (no time passes) and reads it back.
    std::vector<Uint32> Draw(World& world) {
        renderer_->Draw(world, 0);
        std::vector<Uint32> px(1280 * 720);
        EXPECT_EQ(SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4), 0) << SDL_GetError();
        SDL_RenderPresent(sdl_);
        return px;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

/// How two frames differ: the pixels that differ at all, and the largest
/// difference of one channel.
struct Difference {
    long pixels = 0;
    int channel = 0;
};

Difference Compare(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++d.pixels;
        for (int shift = 0; shift < 32; shift += 8) {
            const int x = static_cast<int>((a[i] >> shift) & 0xff), y = static_cast<int>((b[i] >> shift) & 0xff);
            d.channel = std::max(d.channel, std::abs(x - y));
        }
    }
    return d;
}

/// The same picture: a GPU reads a picture at another place of another
/// texture with coordinates that differ in their last bits, so its linear
/// filter may weigh two pixels a step apart now and then; nothing else may
/// differ.
void ExpectSamePicture(const std::vector<Uint32>& fromSheet, const std::vector<Uint32>& ownTextures,
                       const std::string& what) {
    ASSERT_EQ(fromSheet.size(), ownTextures.size());
    const Difference d = Compare(fromSheet, ownTextures);
    EXPECT_LE(d.channel, 2) << what << ": " << d.pixels << " pixels differ";
    EXPECT_LE(d.pixels, static_cast<long>(fromSheet.size() / 10000)) << what << ": up to " << d.channel << " a channel";
}

class SheetInLevels : public testing::TestWithParam<std::string> {};

TEST_P(SheetInLevels, DrawsTheSamePixelsAsTheirOwnTextures) {
    GpuCanvas canvas;
    if (!canvas.renderer()) GTEST_SKIP() << "no GPU renderer here: " << SDL_GetError();
    ASSERT_NE(canvas.renderer()->sheet(), nullptr) << "a GPU renderer draws from a sheet";
    TempDir dir;
    auto e = testing_support::MakeEngine((dir.path() / "store").string(), GetParam());
    ASSERT_TRUE(e);
    // Far enough on that sprites have moved, turned and burst.
    testing_support::RunFrames(*e, 150);
    // A picture new in a frame is drawn from its own texture in that frame
    // and copied onto the sheet, with the others, before the next one.
    std::vector<Uint32> firstFrame = canvas.Draw(e->world());
    EXPECT_EQ(canvas.renderer()->sheet()->Copies(), 0) << "nothing copied while the first frame draws";
    std::vector<Uint32> fromSheet = canvas.Draw(e->world());
    EXPECT_GT(canvas.renderer()->sheet()->Copies(), 0) << "the pictures went onto the sheet";
    ExpectSamePicture(fromSheet, firstFrame, "scene " + e->world().ActiveSceneName() + ", its first frame");
    canvas.renderer()->UsePictureSheet(false);
    std::vector<Uint32> ownTextures = canvas.Draw(e->world());
    ExpectSamePicture(fromSheet, ownTextures, "scene " + e->world().ActiveSceneName());
}

INSTANTIATE_TEST_SUITE_P(Levels, SheetInLevels, testing::Values("Menu", "8", "10", "11"),
                         [](const testing::TestParamInfo<std::string>& i) { return "Scene" + i.param; });

// More large texts in one frame than the sheet holds: it is emptied once in
// that frame, what does not fit is drawn from its own texture, and the
// picture is still the same.
TEST(PictureSheet, AFrameThatOverfillsItDrawsTheSame) {
    GpuCanvas canvas;
    if (!canvas.renderer()) GTEST_SKIP() << "no GPU renderer here: " << SDL_GetError();
    std::string objects;
    for (int i = 0; i < 400; ++i) {
        const int x = (i * 37) % 900, y = (i * 53) % 650;
        objects += std::string(i ? "," : "") + R"({"id": "l)" + std::to_string(i) + R"(", "components": [{"type": "Label", "rect": [)" +
                   std::to_string(x) + ", " + std::to_string(y) + R"(, 700, 70], "text": "Text number )" + std::to_string(i) +
                   R"( is long enough to take room", "fontSize": 40, "color": "#ffffffc0"}]})";
    }
    testing_support::SceneFixture f(objects);
    ASSERT_TRUE(f.engine);
    canvas.Draw(f.engine->world());  // every text new: queued for the sheet
    std::vector<Uint32> fromSheet = canvas.Draw(f.engine->world());
    const PictureSheet* sheet = canvas.renderer()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Restarts(), 1) << "emptied once in the frame, not for every text that did not fit";
    canvas.renderer()->UsePictureSheet(false);
    std::vector<Uint32> ownTextures = canvas.Draw(f.engine->world());
    ExpectSamePicture(fromSheet, ownTextures, "400 texts");
}

}  // namespace
