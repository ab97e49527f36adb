// What a player hears and sees besides the riddles: the cues of the
// character, the controls, losses and countdowns, and the celebration of a
// solved level, each on the real scene files.
#include <gtest/gtest.h>

#include <functional>

#include "engine/world_driver.h"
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
