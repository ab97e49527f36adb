// What a player hears and sees besides the riddles: the cues of the
// character, the controls, losses and countdowns, and the celebration of a
// solved level, each on the real scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/world_driver.h"
#include "game/flow/feedback.h"
#include "game/components/survival_arena.h"
#include "game/levels/keypad_levels.h"
#include "game/levels/level_ten.h"
#include "game/levels/level_two.h"
#include "platform/drawing.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/test_support.h"

using testing_support::FrameWith;
using testing_support::HeardSounds;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

/// A scene with the sound output replaced by one that listens.
struct Listening {
    explicit Listening(const std::string& scene) : engine(MakeEngine(dir.str(), scene)), sounds(engine->clock()) {
        knack::WorldDriver(engine->world()).SetAudio(&sounds);
    }
    ~Listening() { knack::WorldDriver(engine->world()).SetAudio(nullptr); }
    TempDir dir;
    std::unique_ptr<knack::Engine> engine;
    HeardSounds sounds;
};

struct CueCase {
    const char* name;
    const char* scene;
    std::function<void(knack::Engine&)> act;  // what the player does
    const char* clip;                          // what must be heard
    long times;
};
class Cues : public testing::TestWithParam<CueCase> {};

void PressUp(knack::Engine& e) {
    RunFrames(e, 30);  // standing on the ground
    FrameWith(e, [](knack::InputState& in) { in.SetKey(knack::Key::Up, true); });
    FrameWith(e, [](knack::InputState& in) { in.SetKey(knack::Key::Up, false); });
    RunFrames(e, 120);  // up and down again
}

void ClickAt(knack::Engine& e, knack::Vec2 at) {
    for (bool down : {true, false}) {
        FrameWith(e, [at, down](knack::InputState& in) {
            in.SetPointer(at);
            in.SetPointerButton(down);
        });
    }
}

knack::Vec2 CentreOf(knack::Engine& e, const std::string& id) {
    return e.world().FindById(id)->Get<knack::UiElement>()->rect.Center();
}

}  // namespace

TEST_P(Cues, APlayerHearsWhatTheyDo) {
    Listening l(GetParam().scene);
    ASSERT_TRUE(l.engine);
    RunFrames(*l.engine, 2);
    l.sounds.heard.clear();
    GetParam().act(*l.engine);
    EXPECT_EQ(l.sounds.Count(GetParam().clip), GetParam().times);
}

INSTANTIATE_TEST_SUITE_P(
    Feedback, Cues,
    testing::Values(
        CueCase{"AJumpHops", "1", PressUp, "hop", 1},
        CueCase{"ItsLandingBumps", "1", PressUp, "land", 1},
        CueCase{"ButtonPressClicks", "Menu", [](knack::Engine& e) { ClickAt(e, CentreOf(e, "settingsButton")); },
                "click", 1},
        CueCase{"ToggleClicks", "Menu",
                [](knack::Engine& e) {
                    ClickAt(e, CentreOf(e, "settingsButton"));
                    for (int i = 0; i < 20; ++i) e.Frame();  // the panel takes presses after 0.3 s
                    ClickAt(e, CentreOf(e, "musicToggle"));
                },
                "click", 2},
        CueCase{"ALockedButtonIsSilent", "1", [](knack::Engine& e) { ClickAt(e, CentreOf(e, "hintButton")); },
                "click", 0},
        // A keypad key plays the scene's own click, not a second one on top.
        CueCase{"AKeypadKeyClicksOnce", "5", [](knack::Engine& e) { ClickAt(e, CentreOf(e, "key1")); }, "click", 1},
        CueCase{"AWrongCodeBeeps", "5",
                [](knack::Engine& e) { e.world().FindAll<game::LevelFiveController>()[0]->done(); }, "beep", 1},
        CueCase{"AFallOutOfViewBeepsOnce", "1",
                [](knack::Engine& e) {
                    knack::Object* p = e.world().FindWithTag("Player");
                    p->transform().SetPosition({0, -30, 0});
                    RunFrames(e, 90);
                },
                "beep", 1}),
    [](const testing::TestParamInfo<CueCase>& i) { return std::string(i.param.name); });

namespace {
struct CountdownCase {
    const char* name;
    const char* scene;
    float left;                                           // seconds on the countdown after two frames
    std::function<void(knack::Engine&, float)> setLeft;  // shortens a long one to `left` (null: as it is)
};
class CountdownTicks : public testing::TestWithParam<CountdownCase> {};
}  // namespace

// The last five seconds of a countdown tick, once a second; the time before
// them is quiet.
TEST_P(CountdownTicks, TheLastFiveSecondsTickOnceEach) {
    Listening l(GetParam().scene);
    ASSERT_TRUE(l.engine);
    RunFrames(*l.engine, 2);
    const float left = GetParam().left;
    if (GetParam().setLeft) GetParam().setLeft(*l.engine, left);
    RunFrames(*l.engine, static_cast<int>((left - 5.5f) * 60));
    EXPECT_EQ(l.sounds.Count("tick"), 0) << "quiet until 5.5 s are left";
    RunFrames(*l.engine, 60 * 5 + 20);
    EXPECT_EQ(l.sounds.Count("tick"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Feedback, CountdownTicks,
    testing::Values(
        CountdownCase{"LevelTwoRestartIn", "2", 7.5f,
                      [](knack::Engine& e, float s) { e.world().FindAll<game::LevelTwo>()[0]->time = s; }},
        CountdownCase{"LevelTenTimeLeft", "10", 7.5f,
                      [](knack::Engine& e, float s) { e.world().FindAll<game::LevelTen>()[0]->mainTimer = s; }},
        CountdownCase{"LevelTwentyLock", "20", 10 - 2 / 60.0f, nullptr}),
    [](const testing::TestParamInfo<CountdownCase>& i) { return std::string(i.param.name); });

// Level 8's survival countdown, played through by its own replay (the
// chasers catch a character that stands still): five ticks before the win.
TEST(CountdownTicks, LevelEightsLastFiveSecondsTickOnTheWayToTheWin) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8", ReplayPath("level8.replay"));
    ASSERT_TRUE(e);
    HeardSounds sounds(e->clock());
    knack::WorldDriver(e->world()).SetAudio(&sounds);
    RunFrames(*e, 2);
    auto* box = e->world().FindAll<game::DepressionBox>()[0];
    while (box->timer > 5.5f && e->world().ActiveSceneName() == "8") e->Frame();
    EXPECT_EQ(sounds.Count("tick"), 0) << "quiet until 5.5 s are left";
    EXPECT_TRUE(testing_support::RunUntilScene(*e, "9", 60 * 10));
    knack::WorldDriver(e->world()).SetAudio(nullptr);
    EXPECT_EQ(sounds.Count("tick"), 5);
}

// A solved level shows its celebration at once, and the next scene still
// comes when the level's own wait is over.
TEST(Celebration, ASolvedLevelShowsConfettiAndSolvedBeforeTheNextScene) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "1", ReplayPath("level1.replay"));
    ASSERT_TRUE(e);
    knack::Object* party = nullptr;
    for (int f = 0; f < 3000 && !party && e->world().ActiveSceneName() == "1"; ++f) {
        e->Frame();
        party = e->world().FindById("celebration");
    }
    ASSERT_TRUE(party) << "celebrated in level 1";
    EXPECT_EQ(party->Get<knack::Label>()->text, "Solved!");
    EXPECT_TRUE(party->Get<knack::ParticleSystem>()->IsPlaying());
    double shownAt = e->clock().gameTime;
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "2", 120));
    EXPECT_NEAR(e->clock().gameTime - shownAt, 0.5, 1.5 / 60) << "level 1's half-second wait, no longer";
    EXPECT_FALSE(e->world().FindById("celebration")) << "gone with the scene";
}

// --- Where "Solved!" stands, and what a solve leaves changed ----------------

namespace {

knack::Rect Inter(const knack::Rect& a, const knack::Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

/// What a sprite covers on the screen (its square or its text's box).
knack::Rect OnScreen(const knack::World& w, const knack::Sprite& s) {
    knack::CameraView cam = w.MainCamera();
    knack::Vec2 c = cam.WorldToScreen(s.object().transform().Position());
    float upp = cam.UnitsPerPixel();
    return {c.x - s.size.x / upp / 2, c.y - s.size.y / upp / 2, s.size.x / upp, s.size.y / upp};
}

/// Everything of the scene the flash must leave readable: words (labels with
/// text, fields, written sprites) and, when `pictures`, the controls, panels
/// and emoji too. Each with its object's id.
std::vector<std::pair<std::string, knack::Rect>> Readable(const knack::World& w, bool pictures) {
    std::vector<std::pair<std::string, knack::Rect>> out;
    for (knack::Object* o : w.Objects()) {
        if (!o->ActiveInHierarchy() || o->Id() == game::kOutcomeId) continue;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* l = dynamic_cast<const knack::Label*>(c.get())) {
                if (!l->text.empty()) out.push_back({o->Id(), l->rect});
            } else if (auto* f = dynamic_cast<const knack::InputField*>(c.get())) {
                out.push_back({o->Id(), f->rect});
            } else if (auto* ui = dynamic_cast<const knack::UiElement*>(c.get())) {
                if (pictures) out.push_back({o->Id(), ui->rect});
            } else if (auto* s = dynamic_cast<const knack::Sprite*>(c.get())) {
                if (s->shape == knack::SpriteShape::Text || (pictures && s->shape == knack::SpriteShape::Emoji)) {
                    out.push_back({o->Id(), OnScreen(w, *s)});
                }
            }
        }
    }
    return out;
}

struct FlashCase {
    const char* scene;
    const char* replay;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.replay; }

class SolvedFlash : public testing::TestWithParam<FlashCase> {};

}  // namespace

// When a level is solved, "Solved!" stands where it covers none of the
// scene's words, controls or figures (level 6's speech bubble, level 15's
// field, level 12's face among them), and no words come under it later.
TEST_P(SolvedFlash, CoversNothingTheSceneShows) {
    const std::string scene = GetParam().scene;
    TempDir dir;
    auto e = MakeEngine(dir.str(), scene, ReplayPath(GetParam().replay));
    ASSERT_TRUE(e);
    knack::Object* flash = nullptr;
    for (int f = 0; f < 60 * 90 && !flash && e->world().ActiveSceneName() == scene; ++f) {
        e->Frame();
        flash = e->world().FindById(game::kOutcomeId);
    }
    ASSERT_TRUE(flash) << "no flash in scene " << scene;
    knack::ObjRef alive(flash);
    const knack::Rect words = flash->GetAll<knack::Label>().back()->rect;
    EXPECT_GE(words.y, 0);
    EXPECT_LE(words.y + words.h, 640) << "under the question and the frame's buttons";
    for (const auto& [id, rect] : Readable(e->world(), true)) {
        knack::Rect i = Inter(words, rect);
        EXPECT_EQ(i.w * i.h, 0) << "covers '" << id << "'";
    }
    while (alive && e->world().ActiveSceneName() == scene) {
        for (const auto& [id, rect] : Readable(e->world(), false)) {
            knack::Rect i = Inter(words, rect);
            ASSERT_EQ(i.w * i.h, 0) << "'" << id << "' comes under it at " << e->clock().gameTime << " s";
        }
        e->Frame();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SolvedFlash,
    testing::Values(FlashCase{"2", "level2.replay"}, FlashCase{"3", "level3.replay"}, FlashCase{"4", "level4.replay"},
                    FlashCase{"5", "level5.replay"}, FlashCase{"6", "level6.replay"}, FlashCase{"7", "level7.replay"},
                    FlashCase{"9", "level9.replay"}, FlashCase{"10", "level10.replay"},
                    FlashCase{"11", "level11.replay"}, FlashCase{"12", "level12.replay"},
                    FlashCase{"15", "level15.replay"}, FlashCase{"16", "level16.replay"},
                    FlashCase{"18", "level18.replay"}, FlashCase{"19", "level19.replay"},
                    FlashCase{"20", "level20.replay"}),
    [](const testing::TestParamInfo<FlashCase>& i) { return std::string("Level") + i.param.scene; });

namespace {
struct LookCase {
    const char* scene;
    const char* replay;
    const char* object;
    const char* before;  // the glyph while the riddle is open
    const char* after;   // from the solve until the next scene
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.scene << " " << c.object; }

class SolvedLooks : public testing::TestWithParam<LookCase> {};
}  // namespace

// What a solve changes stays changed until the next scene: the locks stay
// open, the man stays upright after the phone is turned back, the flower
// stays up after the finger is lifted.
TEST_P(SolvedLooks, StayFromTheSolveUntilTheNextScene) {
    const LookCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene, ReplayPath(c.replay));
    ASSERT_TRUE(e);
    knack::ObjRef thing = e->world().FindById(c.object);
    ASSERT_TRUE(thing);
    auto glyph = [&] { return thing->Get<knack::Sprite>()->emoji; };
    int f = 0;
    for (; f < 60 * 30 && !e->world().FindById(game::kOutcomeId); ++f) {
        ASSERT_EQ(glyph(), c.before) << "frame " << f;
        e->Frame();
    }
    ASSERT_TRUE(e->world().FindById(game::kOutcomeId)) << "solved by the replay";
    const int solvedAt = f;
    while (thing && e->world().ActiveSceneName() == c.scene) {
        ASSERT_EQ(glyph(), c.after) << (f - solvedAt) << " frames after the solve";
        e->Frame();
        ++f;
    }
    EXPECT_GE(f - solvedAt, 55) << "seen for the whole wait of the level";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SolvedLooks,
    testing::Values(LookCase{"5", "level5.replay", "lock", "🔒", "🔓"},
                    LookCase{"11", "level11.replay", "flower", "🥀", "🌷"},
                    LookCase{"12", "level12.replay", "man", "🙃", "🙂"},
                    LookCase{"20", "level20.replay", "lock", "🔒", "🔓"}),
    [](const testing::TestParamInfo<LookCase>& i) { return std::string("Level") + i.param.scene; });
