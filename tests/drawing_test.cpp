// Drawing: a small fixture scene drawn headless through the game's renderer,
// checked by the colours of chosen pixels; rich-text parsing.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/render.h"
#include "engine/rich_text.h"
#include "platform/drawing.h"
#include "platform/ui.h"
#include "support/game_canvas.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

const char* kScene = R"({
  "objects": [
    {"id": "camera", "components": [{"type": "Camera", "halfHeight": 5, "background": "#102030"}]},
    {"id": "blueOnTop", "position": [0, 0], "components": [
      {"type": "Sprite", "shape": "rect", "size": [1, 1], "color": "#0000ff", "layer": 2}]},
    {"id": "redBelow", "position": [0, 0], "components": [
      {"type": "Sprite", "shape": "rect", "size": [3, 3], "color": "#ff0000", "layer": 1}]},
    {"id": "ball", "position": [-5, 2], "components": [
      {"type": "Sprite", "shape": "circle", "size": [1, 1], "color": "#00ff00"}]},
    {"id": "hidden", "active": false, "position": [5, 2], "components": [
      {"type": "Sprite", "shape": "rect", "size": [1, 1], "color": "#ffffff"}]},
    {"id": "half", "position": [5, -2], "components": [
      {"type": "Sprite", "shape": "rect", "size": [1, 1], "color": "#ffffff80"}]},
    {"id": "apple", "position": [-5, -2], "components": [
      {"type": "Sprite", "shape": "emoji", "emoji": "🍎", "size": [1.5, 1.5]}]},
    {"id": "line", "components": [
      {"type": "LineRenderer", "points": [[-3, -4], [3, -4]], "width": 0.4, "color": "#ffff00"}]},
    {"id": "mood", "position": [6, 3], "components": [
      {"type": "Sprite", "shape": "rect", "size": [1, 1], "color": "#ffffff"},
      {"type": "Animator", "states": ["Calm", "Angry"], "stateColor": ["", "#ff00ff"],
       "transitions": ["Calm -> Angry if Angry"]}]},
    {"id": "sparks", "position": [0, 3], "components": [
      {"type": "ParticleSystem", "preset": "burst", "rate": 30, "lifetime": 0.5, "playOnStart": true}]},
    {"id": "offButton", "components": [
      {"type": "Button", "rect": [900, 100, 200, 80], "color": "#3b82f6", "interactable": false}]},
    {"id": "onButton", "components": [
      {"type": "Button", "rect": [900, 300, 200, 80], "color": "#3b82f6"}]},
    {"id": "caption", "components": [
      {"type": "Label", "rect": [100, 600, 400, 80], "text": "Hello <b>there</b>", "rich": true, "fontSize": 40}]}
  ]
})";

using Canvas = testing_support::GameCanvas;

/// An engine showing nothing but a camera's black, one frame run: what the
/// renderer adds over it alone is what a test reads.
std::unique_ptr<knack::Engine> BlackScreen(const TempDir& dir) {
    auto scenes = testing_support::MakeScenesDir(
        dir, {{"Menu.json", R"({"objects": [{"id": "camera", "components": [{"type": "Camera", "background": "#000000"}]}]})"}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "Menu");
    if (e) testing_support::RunFrames(*e, 1);
    return e;
}

bool Near(SDL_Color a, SDL_Color b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Show(SDL_Color c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenes_ = testing_support::MakeScenesDir(dir_, {{"Menu.json", kScene}});
        engine_ = testing_support::MakeFixtureEngine(scenes_, (dir_.path() / "store").string(), "Menu");
        ASSERT_TRUE(engine_);
        testing_support::RunFrames(*engine_, 1);
    }
    TempDir dir_;
    std::string scenes_;
    std::unique_ptr<Engine> engine_;
};

// World position (x, y) in game-view pixels for the fixture's camera (72 px a unit).
Vec2 Px(float x, float y) { return {640 + x * 72, 360 + y * 72}; }

}  // namespace

TEST_F(DrawingTest, ShapesLayersAndVisibilityShowInTheRightColours) {
    Canvas c;
    c.renderer->Draw(engine_->world(), 0);
    const SDL_Color bg{0x10, 0x20, 0x30, 255};
    EXPECT_TRUE(Near(c.At(640, 360), {0, 0, 255, 255})) << "higher layer drawn on top: " << Show(c.At(640, 360));
    EXPECT_TRUE(Near(c.At(Px(1.2f, 0).x, 360), {255, 0, 0, 255})) << "lower layer still shows around it";
    EXPECT_TRUE(Near(c.At(Px(-5, 2).x, Px(-5, 2).y), {0, 255, 0, 255})) << "circle centre";
    EXPECT_TRUE(Near(c.At(Px(-5.45f, 2.45f).x, Px(-5.45f, 2.45f).y), bg)) << "outside the circle's round edge";
    EXPECT_TRUE(Near(c.At(Px(5, 2).x, Px(5, 2).y), bg)) << "an inactive object draws nothing";
    EXPECT_TRUE(Near(c.At(Px(5, -2).x, Px(5, -2).y), {0x88, 0x90, 0x98, 255}, 4))
        << "half-transparent white over the background: " << Show(c.At(Px(5, -2).x, Px(5, -2).y));
    EXPECT_TRUE(Near(c.At(640, Px(0, -4).y), {255, 255, 0, 255})) << "line renderer";
    EXPECT_TRUE(Near(c.At(640, Px(0, -4.4f).y), bg)) << "the line has its width, no more";
    if (c.renderer->text().HasEmoji()) {
        Vec2 a = Px(-5, -2.1f);
        EXPECT_FALSE(Near(c.At(a.x, a.y), bg, 20)) << "the apple emoji is drawn";
    }
}

TEST_F(DrawingTest, DisabledButtonIsGreyAndEnabledKeepsItsColour) {
    Canvas c;
    c.renderer->Draw(engine_->world(), 0);
    SDL_Color off = c.At(1000, 140), on = c.At(1000, 340);
    EXPECT_TRUE(Near(on, {0x3b, 0x82, 0xf6, 255})) << Show(on);
    EXPECT_LT(std::abs(off.r - off.b), 12) << "a disabled button is grey, not blue: " << Show(off);
    // The player sees the change at once when the button becomes interactable.
    engine_->world().FindById("offButton")->Get<Button>()->interactable = true;
    c.renderer->Draw(engine_->world(), 0);
    EXPECT_TRUE(Near(c.At(1000, 140), {0x3b, 0x82, 0xf6, 255}));
}

TEST_F(DrawingTest, AnimatorStateChangesWhatTheObjectDraws) {
    Canvas c;
    Vec2 p = Px(6, 3);
    c.renderer->Draw(engine_->world(), 0);
    EXPECT_TRUE(Near(c.At(p.x, p.y), {255, 255, 255, 255}));
    engine_->world().FindById("mood")->Get<Animator>()->SetBool("Angry", true);
    testing_support::RunFrames(*engine_, 1);
    c.renderer->Draw(engine_->world(), 0);
    EXPECT_TRUE(Near(c.At(p.x, p.y), {255, 0, 255, 255})) << Show(c.At(p.x, p.y));
}

TEST_F(DrawingTest, BurstParticlesLiveTheirLifetimeAndFireAgainOnPlay) {
    Canvas c;
    auto* ps = engine_->world().FindById("sparks")->Get<ParticleSystem>();
    c.renderer->Draw(engine_->world(), 1.0f / 60);
    EXPECT_EQ(c.renderer->ParticleCount(ps), 30);
    for (int i = 0; i < 40; ++i) c.renderer->Draw(engine_->world(), 1.0f / 60);
    EXPECT_EQ(c.renderer->ParticleCount(ps), 0) << "all gone after their 0.5 s";
    ps->Play();
    c.renderer->Draw(engine_->world(), 1.0f / 60);
    EXPECT_EQ(c.renderer->ParticleCount(ps), 30);
}

TEST_F(DrawingTest, TextIsRenderedOnceAndThenReused) {
    Canvas c;
    c.renderer->Draw(engine_->world(), 0);
    if (!c.renderer->text().HasFonts()) GTEST_SKIP() << "no fonts on this machine";
    int first = c.renderer->text().RenderCount();
    EXPECT_GT(first, 0);
    for (int i = 0; i < 5; ++i) c.renderer->Draw(engine_->world(), 1.0f / 60);
    EXPECT_EQ(c.renderer->text().RenderCount(), first);
    // The label's text is there: some pixel of its box is light.
    bool lit = false;
    for (int x = 100; x < 500 && !lit; x += 2) lit = c.At(static_cast<float>(x), 640).r > 200;
    EXPECT_TRUE(lit);
}

TEST(HeadlessScreenshot, WritesThePictureOfTheLastFrame) {
    TempDir dir;
    std::string scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", kScene}});
    std::string png = (dir.path() / "shot.png").string();
    auto r = testing_support::RunGame({"--headless", "--frames", "3", "--scenes", scenes, "--store",
                                       (dir.path() / "store").string(), "--screenshot", png});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_TRUE(shot) << IMG_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    EXPECT_EQ(argb->w, 1280);
    EXPECT_EQ(argb->h, 720);
    Uint32 v = static_cast<Uint32*>(argb->pixels)[360 * argb->pitch / 4 + 640];
    SDL_Color c;
    SDL_GetRGBA(v, argb->format, &c.r, &c.g, &c.b, &c.a);
    EXPECT_TRUE(Near(c, {0, 0, 255, 255})) << "the blue square at the centre: " << Show(c);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(shot);
}

TEST(HeadlessScreenshot, AnAdCoversTheWholeGame) {
    // Level 3 with a video ready at once: pressing HINT plays it, and the
    // player sees the ad's dark sheet over the level, buttons included.
    TempDir dir;
    std::string replay = dir.Write("hint.replay", "40 pointer down @hintButton\n41 pointer up @hintButton\n");
    std::string png = (dir.path() / "shot.png").string();
    auto r = testing_support::RunGame({"--headless", "--frames", "60", "--scene", "3", "--store",
                                       (dir.path() / "store").string(), "--sdk", "video.readyDelay=0", "--replay",
                                       replay, "--screenshot", png});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_TRUE(shot) << IMG_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    auto at = [&](int x, int y) {
        Uint32 v = static_cast<Uint32*>(argb->pixels)[y * argb->pitch / 4 + x];
        SDL_Color c;
        SDL_GetRGBA(v, argb->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    };
    // The hint button (top right) and an empty corner are both darkened.
    for (auto [x, y] : {std::pair{1014, 42}, std::pair{60, 600}}) {
        SDL_Color c = at(x, y);
        EXPECT_LT(c.r + c.g + c.b, 60) << "at " << x << "," << y << ": " << Show(c);
    }
    SDL_FreeSurface(argb);
    SDL_FreeSurface(shot);
}

// --- Rich text -------------------------------------------------------------

TEST(RichText, TagsStyleTheirRunsAndMalformedTagsStayAsText) {
    TextStyle base;
    base.size = 20;
    auto bold = base; bold.bold = true;
    auto italic = base; italic.italic = true;
    auto red = base; red.color = {1, 0, 0, 1};
    auto big = base; big.size = 40;
    auto boldItalic = bold; boldItalic.italic = true;
    struct Case { const char* text; std::vector<TextRun> runs; };
    const Case cases[] = {
        {"plain", {{"plain", base}}},
        {"a <b>b</b> c", {{"a ", base}, {"b", bold}, {" c", base}}},
        {"<i>x</i>", {{"x", italic}}},
        {"<color=#ff0000>r</color>!", {{"r", red}, {"!", base}}},
        {"<size=40>B</size>", {{"B", big}}},
        {"<b><i>bi</i></b>", {{"bi", boldItalic}}},
        {"<b>never closed", {{"<b>never closed", base}}},
        {"stray </b> close", {{"stray </b> close", base}}},
        {"<u>unknown</u>", {{"<u>unknown</u>", base}}},
        {"<color=#zzzzzz>bad</color>", {{"<color=#zzzzzz>bad</color>", base}}},
        {"<size=abc>x</size>", {{"<size=abc>x</size>", base}}},
        {"a < b and c > d", {{"a < b and c > d", base}}},
        {"<", {{"<", base}}},
        {"<b", {{"<b", base}}},
        {"<<b>>", {{"<<b>>", base}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto runs = ParseRichText(c.text, base);
        EXPECT_EQ(runs.size(), c.runs.size()) << c.text;
        if (runs.size() == c.runs.size()) {
            for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], c.runs[i]) << c.text << " run " << i;
        }
    }
}

TEST(RichText, ColourValues) {
    Color c;
    EXPECT_TRUE(ParseColorValue("#ff8000", c));
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6);
    EXPECT_TRUE(ParseColorValue("#00000080", c));
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6);
    EXPECT_TRUE(ParseColorValue("red", c));
    for (const char* bad : {"", "#", "#fff", "#12345", "#1234567", "ff0000", "#gg0000", "purple"}) {
        EXPECT_FALSE(ParseColorValue(bad, c)) << bad;
    }
}

namespace {

/// Rows of text in a box: runs of pixel rows holding a light pixel, told apart
/// by at least one row with none. Lines drawn over each other merge into one.
int TextRows(const Canvas& c, float left, float right, float bottom, float top) {
    int rows = 0;
    bool inRow = false;
    for (float y = top; y >= bottom; --y) {
        bool lit = false;
        for (float x = left; x < right && !lit; ++x) {
            SDL_Color p = c.At(x, y);
            lit = p.r + p.g + p.b > 450;  // white or the overlay's gold title
        }
        if (lit && !inRow) ++rows;
        inRow = lit;
    }
    return rows;
}

// Six lines of rich text in a 400 px label, four in the help overlay's
// width; no accents that could bridge two lines.
const char* kLongRich = "one two three <b>four five six</b> seven eight nine ten eleven twelve thirteen fourteen fifteen";

struct WrapCase {
    const char* name;
    bool overlay;  // the help overlay's lines, or a label of the scene
    int rows;      // rows of text a player must see
};
class WrappedText : public ::testing::TestWithParam<WrapCase> {};

}  // namespace

// A line of text that wraps takes the room of all its lines: the next line
// starts below it instead of being drawn over its second half.
TEST_P(WrappedText, EachLineOfAWrappedTextHasItsOwnRow) {
    const WrapCase& wc = GetParam();
    std::string label = std::string(R"({"objects": [
    {"id": "camera", "components": [{"type": "Camera", "halfHeight": 5, "background": "#000000"}]}
    )") + (wc.overlay ? "" : std::string(R"(, {"id": "hint", "components": [{"type": "Label", "rect": [300, 100, 400, 520],
       "text": ")") + kLongRich + R"(", "rich": true, "fontSize": 40, "align": "left"}]})") + "]}";
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", label}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "Menu");
    ASSERT_TRUE(e);
    testing_support::RunFrames(*e, 1);
    Canvas c;
    if (wc.overlay) {
        // The title, a line that wraps to four, and one more.
        c.renderer->SetOverlay({"Keys", std::string(kLongRich) + " " + kLongRich, "ten eleven"}, true);
    }
    c.renderer->Draw(e->world(), 0);
    if (!c.renderer->text().HasFonts()) GTEST_SKIP() << "no fonts on this machine";
    EXPECT_EQ(TextRows(c, 260, 1020, 100, 640), wc.rows);
}

INSTANTIATE_TEST_SUITE_P(Drawing, WrappedText,
                         ::testing::Values(WrapCase{"HelpOverlayLine", true, 1 + 4 + 1},
                                           WrapCase{"RichLabel", false, 6}),
                         [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

// The desktop's phone indicator: drawn in its box while the emulation keys
// act, see-through while it fades, and nothing there at rest.
TEST(PhoneIndicator, DrawsThePhoneOnlyWhileTheKeysAct) {
    TempDir dir;
    auto e = BlackScreen(dir);
    ASSERT_TRUE(e);
    Canvas c;
    const Vec2 centre = Renderer::kPhoneCentre;  // the phone's screen, face up
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(centre.x, centre.y), {0, 0, 0, 255})) << "at rest: " << Show(c.At(centre.x, centre.y));
    c.renderer->SetPhone({"tilt left", 0, 0, 0});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(centre.x, centre.y), {56, 189, 248, 255})) << "face up: " << Show(c.At(centre.x, centre.y));
    c.renderer->SetPhone({"face down", 0, 180, 0});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(centre.x, centre.y), {51, 65, 85, 255})) << "face down: " << Show(c.At(centre.x, centre.y));
    c.renderer->SetPhone({"at rest", 0, 0, 0, 0.5f});
    c.renderer->Draw(e->world(), 0);
    SDL_Color half = c.At(centre.x, centre.y);
    EXPECT_TRUE(half.b > 60 && half.b < 220 && half.r < 120 && half.r < half.b) << "half faded: " << Show(half);
    c.renderer->SetPhone({"at rest", 0, 0, 0, 0});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(centre.x, centre.y), {0, 0, 0, 255})) << "faded out";
    c.renderer->SetPhone({});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(centre.x, centre.y), {0, 0, 0, 255})) << "gone when the keys are let go";
}

namespace {
/// Every pixel of `box` (game view, origin lower-left), as drawn on `c`.
std::vector<Uint32> PixelsIn(const Canvas& c, const Rect& box) {
    std::vector<Uint32> out;
    const auto* px = static_cast<const Uint32*>(c.surface->pixels);
    for (int y = static_cast<int>(720 - box.y - box.h); y < static_cast<int>(720 - box.y); ++y) {
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.w); ++x) {
            out.push_back(px[y * c.surface->pitch / 4 + x]);
        }
    }
    return out;
}
}  // namespace

// Turned, tilted, turning over and with the longest caption the keys can
// make, the indicator draws nothing outside its box.
TEST(PhoneIndicator, StaysInsideItsBoxInEveryPose) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(
        dir, {{"Menu.json", R"({"objects": [{"id": "camera", "components": [{"type": "Camera", "background": "#204060"}]}]})"}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "Menu");
    ASSERT_TRUE(e);
    testing_support::RunFrames(*e, 1);
    Canvas c;
    c.renderer->Draw(e->world(), 0);
    const SDL_Color bg = c.At(10, 10);
    const std::string longest = "shake, tilt left, tilt right, turning, turning over";
    for (float plane : {0.0f, 45.0f, 90.0f, 135.0f, 270.0f}) {
        for (float tilt : {-0.7f, 0.0f, 0.7f}) {
            for (float over : {0.0f, 60.0f, 180.0f}) {
                c.renderer->SetPhone({longest, plane, over, tilt});
                c.renderer->Draw(e->world(), 0);
                int outside = 0, inside = 0;
                for (int y = 1; y <= 720; y += 2) {
                    for (int x = 0; x < 1280; x += 2) {
                        bool changed = !Near(c.At(static_cast<float>(x), static_cast<float>(y)), bg, 0);
                        if (Renderer::kPhoneBox.Contains({static_cast<float>(x), static_cast<float>(y)})) inside += changed;
                        else outside += changed;
                    }
                }
                EXPECT_EQ(outside, 0) << "turned " << plane << ", tilted " << tilt << ", over " << over;
                EXPECT_GT(inside, 0);
            }
        }
    }
}

namespace {
class PhoneIndicatorPlace : public testing::TestWithParam<std::string> {};
}  // namespace

// The indicator's corner is clear of every level where the phone is played
// and of the levels that follow them (all but the keypads of 5 and 20 and
// level 6's music): nothing of the level is drawn there, at its start or
// eleven seconds on (swords falling, the rate panels of 12 and 16 shown).
TEST_P(PhoneIndicatorPlace, TheLevelDrawsNothingUnderIt) {
    TempDir dir;
    auto e = testing_support::MakeEngine((dir.path() / "store").string(), GetParam());
    ASSERT_TRUE(e);
    Canvas c;
    for (int frames : {2, 660}) {
        testing_support::RunFrames(*e, frames - static_cast<int>(e->clock().frame));
        ASSERT_EQ(e->clock().frame, static_cast<uint64_t>(frames));
        c.renderer->Draw(e->world(), 0);
        std::vector<Uint32> under = PixelsIn(c, Renderer::kPhoneBox);
        ASSERT_FALSE(under.empty());
        long differ = std::count_if(under.begin(), under.end(), [&](Uint32 v) { return v != under[0]; });
        EXPECT_EQ(differ, 0) << "scene " << e->world().ActiveSceneName() << " at frame " << frames;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PhoneIndicatorPlace,
                         testing::Values("1", "2", "3", "4", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
                                         "17", "18", "19"),
                         [](const testing::TestParamInfo<std::string>& i) { return "Level" + i.param; });

// Drawn scaled (a window of another size, or a browser without WebGL), the
// software renderer still fills a rounded box without a crack between its
// bands, and without drawing a band's edge twice where the box is see-through.
class ScaledRoundBox : public testing::TestWithParam<int> {};

TEST_P(ScaledRoundBox, FillsEveryPixelInsideOnce) {
    const int width = GetParam();
    const int height = width * 9 / 16;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    SDL_RenderSetLogicalSize(r, static_cast<int>(kViewWidth), static_cast<int>(kViewHeight));
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    // Boxes at awkward places and sizes, half see-through.
    const SDL_FRect boxes[] = {{490, 340, 300, 90}, {541.3f, 476.7f, 197.9f, 61.2f}, {1087, 21, 171, 55}};
    for (const SDL_FRect& b : boxes) FillRoundRect(r, b, 14, SDL_Color{200, 200, 200, 128});
    SDL_RenderPresent(r);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    auto pixel = [&](int x, int y) {
        Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        Uint8 cr, cg, cb;
        SDL_GetRGB(p, s->format, &cr, &cg, &cb);
        return cr;
    };
    for (const SDL_FRect& b : boxes) {
        // Every pixel well inside the rounded corners has the one blended
        // shade: none left black, none blended twice.
        const int inset = static_cast<int>(std::ceil(16 * sx)) + 1;
        const int x0 = static_cast<int>(b.x * sx) + inset, x1 = static_cast<int>((b.x + b.w) * sx) - inset;
        const int y0 = static_cast<int>(b.y * sy) + 2, y1 = static_cast<int>((b.y + b.h) * sy) - 2;
        const Uint8 shade = pixel((x0 + x1) / 2, (y0 + y1) / 2);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) ASSERT_EQ(pixel(x, y), shade) << "at " << x << "," << y << " of a " << width << " wide picture";
        }
        // And the bands between the corners too.
        const int xs0 = static_cast<int>(b.x * sx) + 2, xs1 = static_cast<int>((b.x + b.w) * sx) - 2;
        const int ym = static_cast<int>((b.y + b.h / 2) * sy);
        for (int x = xs0; x <= xs1; ++x) ASSERT_EQ(pixel(x, ym), shade) << "at " << x << "," << ym << " of a " << width << " wide picture";
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

INSTANTIATE_TEST_SUITE_P(Widths, ScaledRoundBox, testing::Values(1280, 800, 1111, 1920, 640),
                         [](const testing::TestParamInfo<int>& tc) { return "Wide" + std::to_string(tc.param); });

namespace {

/// A software renderer drawing the game view into a `width` wide picture.
struct ScaledCanvas {
    explicit ScaledCanvas(int width) : w(width), h(width * 9 / 16) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        SDL_RenderSetLogicalSize(sdl, static_cast<int>(kViewWidth), static_cast<int>(kViewHeight));
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        SDL_RenderGetScale(sdl, &sx, &sy);
        // Where SDL puts the game view: bars of whole pixels on the sides
        // that are left over.
        if (static_cast<float>(w) / kViewWidth > static_cast<float>(h) / kViewHeight) {
            ox = (w - static_cast<int>(std::floor(kViewWidth * (static_cast<float>(h) / kViewHeight)))) / 2;
        } else {
            oy = (h - static_cast<int>(std::floor(kViewHeight * (static_cast<float>(w) / kViewWidth)))) / 2;
        }
    }
    ~ScaledCanvas() {
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    Uint8 Red(int x, int y) const {
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x], surface->format, &r, &g, &b);
        return r;
    }
    int w, h;
    float sx = 1, sy = 1;
    int ox = 0, oy = 0;  // output pixels left of and above the game view
    SDL_Surface* surface;
    SDL_Renderer* sdl;
};

/// Which side of the line a->b the point lies on (positive: left, y down).
float Side(SDL_FPoint a, SDL_FPoint b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }

}  // namespace

// A translucent shape drawn by the software renderer blends every output
// pixel whose centre lies inside it exactly once and leaves every other one
// alone, at any scale: a slanted band (like a falling rain streak) and a disc.
class TranslucentShape : public testing::TestWithParam<int> {};

TEST_P(TranslucentShape, BlendsThePixelsWhoseCentresAreInsideOnce) {
    ScaledCanvas c(GetParam());
    const std::vector<SDL_FPoint> band = {{300.3f, 100.2f}, {304.1f, 101.0f}, {290.6f, 180.7f}, {286.8f, 179.9f}};
    FillPolygon(c.sdl, band, SDL_Color{200, 200, 200, 100});
    SDL_RenderPresent(c.sdl);
    Uint8 shade = 0;
    int inside = 0;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // The pixel's centre in game-view pixels, and how far inside the band it is.
            float gx = (static_cast<float>(x - c.ox) + 0.5f) / c.sx, gy = (static_cast<float>(y - c.oy) + 0.5f) / c.sy;
            float least = std::numeric_limits<float>::max();
            for (size_t i = 0; i < band.size(); ++i) {
                SDL_FPoint a = band[i], b = band[(i + 1) % band.size()];
                float len = std::hypot(b.x - a.x, b.y - a.y);
                least = std::min(least, Side(a, b, gx, gy) / len);
            }
            least *= c.sx;  // output pixels
            if (std::abs(least) < 0.02f) continue;  // on an edge: either way
            if (least > 0) {
                if (shade == 0) shade = c.Red(x, y);
                ASSERT_EQ(c.Red(x, y), shade) << "inside at " << x << "," << y;
                ++inside;
            } else {
                ASSERT_EQ(c.Red(x, y), 0) << "outside at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_NE(shade, 0);

    // A disc: every pixel is the background or the one blended shade.
    ScaledCanvas d(GetParam());
    FillCircle(d.sdl, {640.4f, 360.3f}, 200.7f, SDL_Color{200, 200, 200, 100});
    SDL_RenderPresent(d.sdl);
    int covered = 0;
    for (int y = 0; y < d.h; ++y) {
        for (int x = 0; x < d.w; ++x) {
            Uint8 v = d.Red(x, y);
            if (v == 0) continue;
            ASSERT_EQ(v, shade) << "at " << x << "," << y << ": blended twice or not wholly";
            ++covered;
        }
    }
    const float area = 3.14159265f * 200.7f * 200.7f * d.sx * d.sy;
    EXPECT_NEAR(covered, area, area * 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Widths, TranslucentShape, testing::Values(1280, 1111, 1920),
                         [](const testing::TestParamInfo<int>& tc) { return "Wide" + std::to_string(tc.param); });

// Turned and flipped emoji drawn from the pictures the software renderer
// keeps are the pixels SDL's own turning gives, tinted and see-through too.
TEST(TurnedEmoji, KeptPicturesDrawWhatSdlTurns) {
    TempDir dir;
    const std::string scene = testing_support::TurnedEmojiScene(R"({"id": "d", "position": [0, -2], "components": [
        {"type": "Sprite", "shape": "emoji", "emoji": "🍎", "size": [1.7, 1.7], "flipX": true}]})");
    std::string scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", scene}});
    auto engine = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "Menu");
    ASSERT_TRUE(engine);
    testing_support::RunFrames(*engine, 1);
    Canvas kept, sdl;
    sdl.renderer->KeepTurnedPictures(false);
    for (int frame = 0; frame < 2; ++frame) {  // made, then reused
        kept.renderer->Draw(engine->world(), 0);
        sdl.renderer->Draw(engine->world(), 0);
        int differ = 0;
        for (int i = 0; i < 1280 * 720; ++i) {
            differ += static_cast<Uint32*>(kept.surface->pixels)[i] != static_cast<Uint32*>(sdl.surface->pixels)[i];
        }
        EXPECT_EQ(differ, 0) << "frame " << frame;
    }
}

namespace {

// The right button's two fingers: a fingertip at each, an arrow beside each
// pointing away from the other, a faint band between them; nothing once the
// button is up.
TEST(FingerMarks, DrawTheTwoFingersWhileTheRightButtonSpreadsThem) {
    TempDir dir;
    auto e = BlackScreen(dir);
    ASSERT_TRUE(e);
    Canvas c;
    const SDL_Color black{0, 0, 0, 255}, core{56, 189, 248, 255};
    c.renderer->SetFingers({{400, 300}, {800, 300}});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(400, 300), core)) << Show(c.At(400, 300));
    EXPECT_TRUE(Near(c.At(800, 300), core)) << Show(c.At(800, 300));
    EXPECT_GT(c.At(400, 315).r, 150) << "the pad: " << Show(c.At(400, 315));
    EXPECT_GT(c.At(400 - 40, 300).r, 150) << "the left arrow, outside the left finger: " << Show(c.At(360, 300));
    EXPECT_GT(c.At(800 + 40, 300).r, 150) << "the right arrow: " << Show(c.At(840, 300));
    EXPECT_TRUE(Near(c.At(400 + 40, 300 + 20), black)) << "no arrow between them: " << Show(c.At(440, 320));
    const SDL_Color band = c.At(600, 300);
    EXPECT_TRUE(band.r > 40 && band.r < 150) << "a faint band: " << Show(band);
    EXPECT_TRUE(Near(c.At(600, 500), black)) << Show(c.At(600, 500));
    c.renderer->SetFingers({});
    c.renderer->Draw(e->world(), 0);
    EXPECT_TRUE(Near(c.At(400, 300), black)) << "gone: " << Show(c.At(400, 300));
    EXPECT_TRUE(Near(c.At(600, 300), black)) << "gone: " << Show(c.At(600, 300));
}


}  // namespace

namespace {
class RateStripPlace : public testing::TestWithParam<std::string> {};

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

// The rate strip of the levels that ask for a rating, and the tab it folds
// into, sit at the top edge where the level draws nothing: with the panel
// taken away, every pixel under them is the background, at the start, while
// level 16's page falls and hangs, and with the strip up. They keep clear of
// the frame's controls, the hint panel and the phone indicator's corner too.
TEST_P(RateStripPlace, TheLevelDrawsNothingUnderTheStripOrItsTab) {
    TempDir dir;
    auto e = testing_support::MakeEngine((dir.path() / "store").string(), GetParam());
    ASSERT_TRUE(e);
    Object* panel = e->world().FindById("ratePanel");
    ASSERT_TRUE(panel);
    const Rect strip = e->world().FindById("rateStrip")->Get<Panel>()->rect;
    const Rect tab = e->world().FindById("rateTab")->Get<Button>()->rect;
    Canvas c;
    for (int frames : {2, 300, 330, 360, 390, 420, 480, 660}) {
        testing_support::RunFrames(*e, frames - static_cast<int>(e->clock().frame));
        bool shown = panel->ActiveSelf();
        EXPECT_EQ(shown, frames >= 600) << "the strip comes 10 s in";
        panel->SetActive(false);
        c.renderer->Draw(e->world(), 0);
        panel->SetActive(shown);
        for (const Rect& box : {strip, tab}) {
            std::vector<Uint32> under = PixelsIn(c, box);
            ASSERT_FALSE(under.empty());
            long differ = std::count_if(under.begin(), under.end(), [&](Uint32 v) { return v != under[0]; });
            EXPECT_EQ(differ, 0) << "scene " << GetParam() << " at frame " << frames << ", box at x " << box.x;
        }
    }
    // A slim band at the top edge, not a box over the room.
    for (const Rect& box : {strip, tab}) {
        EXPECT_GE(box.y + box.h, 720 - 90) << "box at x " << box.x;
        EXPECT_LE(box.h, 64) << "box at x " << box.x;
    }
    const std::vector<Rect> keepClear{
        e->world().FindById("hintPanel")->Get<Panel>()->rect,   e->world().FindById("hintButton")->Get<Button>()->rect,
        e->world().FindById("restartButton")->Get<Button>()->rect, e->world().FindById("menuButton")->Get<Button>()->rect,
        e->world().FindById("question")->Get<Label>()->rect,    e->world().FindById("levelNumber")->Get<Label>()->rect,
        Renderer::kPhoneBox};
    for (const Rect& r : keepClear) {
        EXPECT_FALSE(Overlap(strip, r)) << "strip over the frame's box at " << r.x << ", " << r.y;
        EXPECT_FALSE(Overlap(tab, r)) << "tab over the frame's box at " << r.x << ", " << r.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RateStripPlace, testing::Values("5", "7", "12", "16"),
                         [](const testing::TestParamInfo<std::string>& i) { return "Level" + i.param; });
