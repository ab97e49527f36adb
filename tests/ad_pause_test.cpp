// A covering ad (the restart's full-screen ad, the hint's video) is a screen of
// its own: the game is paused under it and the input is the ad's. Played on
// the real scenes of levels 2 and 20 with the stand-ins' default timings
// (full-screen ad loaded after 2 s and shown 5 s; videos ready after 3 s,
// 5 s long), plus the input gate's rules case by case.
#include <gtest/gtest.h>
#include <SDL_image.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input_gate.h"
#include "game/levels/level_two.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::FrameWith;
using testing_support::MakeEngine;
using testing_support::Obj;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

std::string Text(Engine& e, const std::string& id) { return Obj(e, id).Get<Label>()->text; }
bool Covered(Engine& e) { return !e.world().sdk()->Cover().empty(); }

/// A click on a control with the pointer, as a player makes it: down in one
/// frame, up in the next.
void Click(Engine& e, const std::string& id) {
    Vec2 at = Obj(e, id).Get<UiElement>()->rect.Center();
    FrameWith(e, [at](InputState& in) {
        in.SetPointer(at);
        in.SetPointerButton(true);
    });
    FrameWith(e, [at](InputState& in) { in.SetPointerButton(false); });
}

/// Runs frames while an ad covers the game; returns how many.
int RunWhileCovered(Engine& e, int limit = 60 * 20) {
    int n = 0;
    while (Covered(e) && n < limit) {
        e.Frame();
        ++n;
    }
    return n;
}

float PlayerX(Engine& e) { return Obj(e, "player").transform().Position().x; }

}  // namespace

// The restart shows the full-screen ad and loads the level again under it: the
// new countdown starts when the ad has closed, so the player gets all sixty
// seconds.
TEST(AdPause, LevelTwoCountdownStartsAfterTheRestartAd) {
    TempDir store;
    auto e = MakeEngine(store.str(), "2");
    ASSERT_TRUE(e);
    RunFrames(*e, 150);  // the full-screen ad has loaded (2 s)
    Click(*e, "restartButton");
    ASSERT_TRUE(Covered(*e)) << "the restart shows the loaded ad";
    double gameTime = e->clock().gameTime;
    int covered = RunWhileCovered(*e);
    EXPECT_GE(covered, 5 * 60 - 2) << "the ad stays its five seconds of real time";
    EXPECT_NEAR(e->clock().gameTime, gameTime, 1e-9) << "no game time passed under the ad";
    RunFrames(*e, 1);  // the first frame after the ad: the level starts
    auto* level = Obj(*e, "player").Get<game::LevelTwo>();
    EXPECT_NEAR(level->time, 60 - 1 / 60.0f, 1e-3);
    EXPECT_EQ(Text(*e, "countdown"), "Restart in: 60");
    RunFrames(*e, 10 * 60);
    EXPECT_EQ(Text(*e, "countdown"), "Restart in: 50");
}

// The hint's video plays over the level: the countdown reads the same when it
// closes, and keys pressed behind it move nothing, then or later.
TEST(AdPause, LevelTwoStandsStillBehindTheHintVideo) {
    TempDir store;
    auto e = MakeEngine(store.str(), "2");
    ASSERT_TRUE(e);
    RunFrames(*e, 4 * 60);  // a video is ready at 3 s; the poller unlocks HINT at 3.5 s
    ASSERT_TRUE(Obj(*e, "hintButton").Get<Button>()->interactable);
    Click(*e, "hintButton");
    ASSERT_TRUE(Covered(*e)) << "the press plays a video";
    const std::string before = Text(*e, "countdown");
    const float timeBefore = Obj(*e, "player").Get<game::LevelTwo>()->time;
    const float x = PlayerX(*e);
    RunFrames(*e, 30);
    FrameWith(*e, [](InputState& in) { in.SetKey(Key::Right, true); });  // held from here on
    FrameWith(*e, [](InputState& in) { in.SetKey(Key::Space, true); });
    FrameWith(*e, [](InputState& in) { in.SetKey(Key::Space, false); });
    RunWhileCovered(*e);
    EXPECT_EQ(Text(*e, "countdown"), before);
    EXPECT_FLOAT_EQ(Obj(*e, "player").Get<game::LevelTwo>()->time, timeBefore);
    EXPECT_FLOAT_EQ(PlayerX(*e), x) << "nothing moved under the video";
    EXPECT_TRUE(Obj(*e, "hintPanel").ActiveSelf()) << "the hint waits behind the video";

    // Right is still held, but it went down behind the ad: it is the ad's
    // until let go.
    RunFrames(*e, 60);
    EXPECT_NEAR(PlayerX(*e), x, 0.01f) << "a key pressed behind the ad walks nobody after it";
    FrameWith(*e, [](InputState& in) { in.SetKey(Key::Right, false); });
    FrameWith(*e, [](InputState& in) { in.SetKey(Key::Right, true); });
    RunFrames(*e, 30);
    EXPECT_GT(PlayerX(*e), x + 0.3f) << "pressed again after the ad, it walks";
}

// Level 20 shows its number for five seconds: behind the restart ad it used
// to be gone before the player could see it.
TEST(AdPause, LevelTwentyShowsItsNumberAfterTheRestartAd) {
    TempDir store;
    auto e = MakeEngine(store.str(), "20");
    ASSERT_TRUE(e);
    RunFrames(*e, 150);
    Click(*e, "restartButton");
    ASSERT_TRUE(Covered(*e));
    RunWhileCovered(*e);
    RunFrames(*e, 1);
    const std::string number = Text(*e, "number");
    EXPECT_EQ(number.size(), 7u) << "the new number shows once the ad has gone: '" << number << "'";
    RunFrames(*e, 5 * 60 - 3);
    EXPECT_EQ(Text(*e, "number"), number) << "and stays its five seconds";
    RunFrames(*e, 4);
    EXPECT_EQ(Text(*e, "number"), "");
    EXPECT_FALSE(Obj(*e, "key1").Get<Button>()->interactable) << "the keys unlock 10 s after the start, not before";
    RunFrames(*e, 5 * 60 + 2);
    EXPECT_TRUE(Obj(*e, "key1").Get<Button>()->interactable);
}

// The video poller waits in real time, as the SDK's clock runs: it goes on
// testing every second under the video while the game stands still.
TEST(AdPause, ThePollerKeepsItsRealTimeBeatUnderTheVideo) {
    TempDir store;
    auto e = testing_support::StartEngine(
        {.scene = "2", .storeDir = store.str(), .sdkSets = {{"video.readyDelay", "0"}, {"video.length", "5"}}});
    ASSERT_TRUE(e);
    auto& hint = *Obj(*e, "hintButton").Get<Button>();
    std::vector<std::pair<double, double>> changes;  // (real, game) time of each change of the button
    bool last = false;
    bool pressed = false;
    for (int f = 0; f < 10 * 60; ++f) {
        if (!pressed && e->clock().realTime >= 1.0) {
            pressed = true;
            Click(*e, "hintButton");  // plays the video from 1.0 s to 6.0 s
        } else {
            e->Frame();
        }
        if (hint.interactable != last) {
            last = hint.interactable;
            changes.emplace_back(e->clock().realTime, e->clock().gameTime);
        }
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NEAR(changes[0].first, 0.5, 0.02) << "first test";
    EXPECT_NEAR(changes[1].first, 1.5, 0.02) << "under the video: nothing is ready while it plays";
    EXPECT_NEAR(changes[2].first, 6.5, 0.02) << "the next video is ready when this one ends";
    EXPECT_NEAR(changes[2].second - changes[1].second, 0.5, 0.05) << "the game paused between them";
}

// What the player sees of the ad is the ad alone: no pixel of the level, its
// number or its hint panel shows through.
TEST(AdPause, TheAdCoverIsOpaque) {
    TempDir dir;
    std::string replay = dir.Write("restart.replay", "150 pointer down @restartButton\n151 pointer up @restartButton\n");
    std::string png = (dir.path() / "shot.png").string();
    auto r = testing_support::RunGame({"--headless", "--frames", "200", "--scene", "20", "--store",
                                       (dir.path() / "store").string(), "--replay", replay, "--screenshot", png});
    ASSERT_EQ(r.exitCode, ExitCode::Ok) << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_TRUE(shot) << IMG_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    // The ad's two lines lie between y = 290 and 450 of the game view (from
    // the bottom); everything else is its plain sheet.
    int other = 0;
    for (int y = 0; y < argb->h; ++y) {
        int up = argb->h - 1 - y;
        if (up >= 280 && up <= 460) continue;
        for (int x = 0; x < argb->w; ++x) {
            Uint32 v = static_cast<Uint32*>(argb->pixels)[y * argb->pitch / 4 + x];
            Uint8 cr, cg, cb, ca;
            SDL_GetRGBA(v, argb->format, &cr, &cg, &cb, &ca);
            if (cr != 6 || cg != 8 || cb != 14) ++other;
        }
    }
    EXPECT_EQ(other, 0) << "pixels of the game show through the ad";
    SDL_FreeSurface(argb);
    SDL_FreeSurface(shot);
}

// Level 18's skip plays its video over "19": --until-scene waits for the
// scene to start, after the video, rather than stopping under it.
TEST(AdPause, UntilSceneStopsOnceTheSceneUnderTheAdHasStarted) {
    TempDir dir;
    std::string dump = (dir.path() / "state.json").string();
    auto r = testing_support::RunGame({"--headless", "--frames", "2000", "--scene", "18", "--store",
                                       (dir.path() / "store").string(), "--replay",
                                       testing_support::ReplayPath("level18.replay"), "--until-scene", "19",
                                       "--dump-state", dump});
    ASSERT_EQ(r.exitCode, ExitCode::Ok) << r.err;
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    auto state = nlohmann::json::parse(text.str());
    EXPECT_EQ(state["scene"], "19");
    EXPECT_GT(state["frame"].get<int>(), 241 + 5 * 60) << "the video played before the scene started";
    // The hint button is enabled as it is created and locked before the
    // level's first frame.
    bool seen = false;
    for (const auto& c : state["controls"]) {
        if (c["id"] != "hintButton" || c["type"] != "Button") continue;
        seen = true;
        EXPECT_FALSE(c["interactable"].get<bool>()) << "the level's first frame ran";
    }
    EXPECT_TRUE(seen) << "the dump holds the hint button";
}

// --- The input gate, rule by rule ---------------------------------------------

namespace {

/// One frame of device input, and whether an ad covers the game in it.
struct GateFrame {
    bool covered;
    std::function<void(InputState&)> input;
};
struct GateCase {
    const char* name;
    std::vector<GateFrame> frames;
    std::function<void(const InputState&)> expectLast;  // what the game reads in the last frame
};

void KeyDown(InputState& in) { in.SetKey(Key::Right, true); }
void KeyUp(InputState& in) { in.SetKey(Key::Right, false); }
void Nothing(InputState&) {}

std::vector<GateCase> GateCases() {
    return {
        {"KeyPressedUnderTheAdStaysHiddenAfterIt",
         {{false, Nothing}, {true, KeyDown}, {true, Nothing}, {false, Nothing}, {false, Nothing}},
         [](const InputState& g) {
             EXPECT_FALSE(g.KeyHeld(Key::Right));
             EXPECT_FALSE(g.KeyWentDown(Key::Right));
         }},
        {"ItsReleaseAfterTheAdIsNotSeenEither",
         {{true, KeyDown}, {false, Nothing}, {false, KeyUp}},
         [](const InputState& g) { EXPECT_FALSE(g.KeyWentUp(Key::Right)); }},
        {"PressedAgainAfterTheAdItIsTheGames",
         {{true, KeyDown}, {false, KeyUp}, {false, KeyDown}},
         [](const InputState& g) {
             EXPECT_TRUE(g.KeyHeld(Key::Right));
             EXPECT_TRUE(g.KeyWentDown(Key::Right));
         }},
        {"UpAndDownWithinOneFrameAfterTheAdIsAFreshPress",
         {{true, KeyDown}, {false, [](InputState& in) { KeyUp(in), KeyDown(in); }}},
         [](const InputState& g) {
             EXPECT_TRUE(g.KeyWentDown(Key::Right));
             EXPECT_FALSE(g.KeyWentUp(Key::Right));
         }},
        {"HeldBeforeTheAdItReadsLetGoWhenTheGameResumes",
         {{false, KeyDown}, {false, Nothing}, {true, Nothing}, {false, Nothing}},
         [](const InputState& g) {
             EXPECT_FALSE(g.KeyHeld(Key::Right));
             EXPECT_TRUE(g.KeyWentUp(Key::Right)) << "the walk ends";
         }},
        {"ReleasedUnderTheAdTheGameStillSeesItGoUp",
         {{false, KeyDown}, {true, KeyUp}, {true, Nothing}, {false, Nothing}},
         [](const InputState& g) { EXPECT_TRUE(g.KeyWentUp(Key::Right)); }},
        {"EachKeyKeepsItsOwnClaim",
         {{false, [](InputState& in) { in.SetKey(Key::Up, true); }},
          {true, KeyDown},
          {false, [](InputState& in) { in.SetKey(Key::Left, true); }}},
         [](const InputState& g) {
             EXPECT_FALSE(g.KeyHeld(Key::Right)) << "pressed under the ad";
             EXPECT_FALSE(g.KeyWentDown(Key::Right));
             EXPECT_TRUE(g.KeyHeld(Key::Left)) << "pressed after it";
             EXPECT_TRUE(g.KeyWentDown(Key::Left));
             EXPECT_FALSE(g.KeyHeld(Key::Up)) << "held into the ad";
             EXPECT_TRUE(g.KeyWentUp(Key::Up));
             EXPECT_FALSE(g.KeyWentUp(Key::Left));
         }},
        {"ClickThatClosesTheAdPressesNothing",
         {{false, [](InputState& in) { in.SetPointer({100, 100}); }},
          {true, [](InputState& in) { in.SetPointerButton(true); }},
          {false, [](InputState& in) { in.SetPointerButton(false); }}},
         [](const InputState& g) {
             EXPECT_FALSE(g.PointerHeld());
             EXPECT_FALSE(g.PointerWentUp());
             EXPECT_EQ(g.PointerPosition(), (Vec2{100, 100})) << "the pointer's place is still the game's";
         }},
        {"TouchBegunUnderTheAdIsNotSeen",
         {{true, [](InputState& in) { in.TouchDown(3, {50, 50}); }},
          {false, [](InputState& in) { in.TouchMove(3, {60, 50}); }}},
         [](const InputState& g) { EXPECT_EQ(g.TouchCount(), 0); }},
        {"ItsEndAfterTheAdIsNotSeenAndTheIdIsFreeAgain",
         {{true, [](InputState& in) { in.TouchDown(3, {50, 50}); }},
          {false, [](InputState& in) { in.TouchUp(3, {50, 50}); }},
          {false, Nothing},
          {false, [](InputState& in) { in.TouchDown(3, {70, 70}); }}},
         [](const InputState& g) {
             ASSERT_EQ(g.TouchCount(), 1);
             EXPECT_EQ(g.Touches()[0].phase, TouchPhase::Began);
         }},
        {"TouchHeldBeforeTheAdEndsWhenTheGameResumes",
         {{false, [](InputState& in) { in.TouchDown(1, {50, 50}); }}, {true, Nothing}, {false, Nothing}},
         [](const InputState& g) {
             ASSERT_EQ(g.TouchCount(), 1);
             EXPECT_EQ(g.Touches()[0].phase, TouchPhase::Ended);
         }},
        {"TypingUnderTheAdIsTheAds",
         {{true, [](InputState& in) { in.AddText("abc"); }}},
         [](const InputState& g) { EXPECT_EQ(g.TypedText(), ""); }},
        {"MotionSensorsStayThePhones",
         {{true, [](InputState& in) { in.SetAcceleration({0.5f, 0, -1}); }}, {false, Nothing}},
         [](const InputState& g) { EXPECT_EQ(g.Acceleration(), (Vec3{0.5f, 0, -1})); }},
    };
}

class InputGateRules : public testing::TestWithParam<GateCase> {};

}  // namespace

TEST_P(InputGateRules, GameReadsOnlyWhatIsItsOwn) {
    InputState device, game;
    InputGate gate;
    for (const GateFrame& f : GetParam().frames) {
        device.BeginFrame();
        f.input(device);
        gate.Pass(device, f.covered, game);
    }
    GetParam().expectLast(game);
}

INSTANTIATE_TEST_SUITE_P(AdPause, InputGateRules, testing::ValuesIn(GateCases()),
                         [](const testing::TestParamInfo<GateCase>& i) { return std::string(i.param.name); });
