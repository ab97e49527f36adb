// The level frame's hint button, drawn through the game's renderer: each of
// its captions ("HINT", "SKIP", "Ad Fail.") is one line of text inside the
// button, never wrapped into two lines that spill over its edges.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/render.h"
#include "game/hints_ads/hint_script.h"
#include "platform/ui.h"
#include "support/game_canvas.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

using Canvas = testing_support::GameCanvas;

/// True where the pixel at a game-view point (origin lower-left) is the
/// caption's white, not the button's orange or grey.
bool Lit(const Canvas& c, int x, int yUp) {
    SDL_Color px = c.At(static_cast<float>(x), static_cast<float>(yUp));
    return px.r > 200 && px.g > 200 && px.b > 200;
}

/// Where the white of the text lies around a rectangle (a margin of 24 px on
/// every side, so spilt text is seen too), and in how many rows.
struct Ink {
    int left = 100000, right = -1, bottom = 100000, top = -1;
    int rows = 0;
};

Ink InkAround(const Canvas& c, const Rect& r) {
    Ink ink;
    const int x0 = static_cast<int>(r.x) - 24, x1 = static_cast<int>(r.x + r.w) + 24;
    const int y0 = static_cast<int>(r.y) - 24, y1 = std::min(719, static_cast<int>(r.y + r.h) + 14);
    bool inRow = false;
    for (int y = y1; y >= y0; --y) {
        bool rowLit = false;
        for (int x = x0; x < x1; ++x) {
            if (!Lit(c, x, y)) continue;
            rowLit = true;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::min(ink.bottom, y);
            ink.top = std::max(ink.top, y);
        }
        if (rowLit && !inRow) ++ink.rows;
        inRow = rowLit;
    }
    return ink;
}

}  // namespace

TEST(HintButtonCaption, EachCaptionIsOneLineInsideTheButton) {
    TempDir store;
    auto e = testing_support::MakeEngine(store.str(), "3");
    ASSERT_TRUE(e);
    testing_support::RunFrames(*e, 1);
    Object* button = e->world().FindById("hintButton");
    ASSERT_NE(button, nullptr);
    const Rect r = button->Get<Button>()->rect;
    Label& caption = *button->Get<Label>();
    Canvas c;
    if (!c.renderer->text().HasFonts()) GTEST_SKIP() << "no fonts on this machine";
    auto& hints = *game::HintScript::instance;

    struct Case {
        const char* shown;
        void (*make)(game::HintScript&);
    };
    const Case cases[] = {
        {"HINT", [](game::HintScript&) {}},
        {"Ad Fail.", [](game::HintScript& h) { h.FailAd(); }},
        {"SKIP", [](game::HintScript& h) { h.OpenHint(); }},
        {"Ad Fail.", [](game::HintScript& h) { h.FailAd(); }},  // over SKIP
    };
    for (const Case& k : cases) {
        k.make(hints);
        testing_support::RunFrames(*e, 1);
        ASSERT_EQ(caption.text, k.shown);
        SCOPED_TRACE(caption.text);
        c.renderer->Draw(e->world(), 0);
        Ink ink = InkAround(c, r);
        EXPECT_EQ(ink.rows, 1) << "one line";
        EXPECT_GE(ink.left, r.x + 2) << "inside the button's left edge";
        EXPECT_LE(ink.right, r.x + r.w - 2) << "inside its right edge";
        EXPECT_GE(ink.bottom, r.y);
        EXPECT_LE(ink.top, r.y + r.h);
        // Measured as the text cache lays it out, at the size it is drawn:
        // narrower than the button, and as tall as a single line.
        TextStyle st;
        st.size = c.renderer->DrawnFontSize(caption);
        st.bold = caption.bold;
        const TextImage& one = c.renderer->text().Text({caption.text, st, caption.rich, 0});
        const TextImage& wrapped = c.renderer->text().Text({caption.text, st, caption.rich, r.w});
        EXPECT_LE(one.w, r.w - 2 * Renderer::kOneLineInset);
        EXPECT_EQ(wrapped.h, one.h) << "nothing wraps at the button's width";
        EXPECT_GE(st.size, caption.fontSize * 0.6f) << "still readable";
        EXPECT_EQ(st.size == caption.fontSize, caption.text != "Ad Fail.") << "only the long caption is made smaller";
    }
}
