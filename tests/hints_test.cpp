// The hint panel on the real level scenes: locked at start, first press shows
// the level's text (or skips the hint-less levels), second press skips.
#include <gtest/gtest.h>

#include "engine/ui_events.h"
#include "game/flow/feedback.h"
#include "game/hints_ads/hint_script.h"
#include "platform/ui.h"
#include "support/test_support.h"

using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

knack::Button& HintButton(knack::Engine& e) { return *e.world().FindById("hintButton")->Get<knack::Button>(); }
knack::Label& Caption(knack::Engine& e) { return *e.world().FindById("hintButton")->Get<knack::Label>(); }
knack::Label& Body(knack::Engine& e) { return *e.world().FindById("hintBody")->Get<knack::Label>(); }
bool PanelShown(knack::Engine& e) { return e.world().FindById("hintPanel")->ActiveInHierarchy(); }

/// Unlocks the hint button as the poller would and presses it.
void UnlockAndPress(knack::Engine& e) {
    game::HintScript::instance->AvailableAd();
    HintButton(e).Press();
}

}  // namespace

TEST(HintScript, ButtonIsLockedWhenTheLevelStarts) {
    TempDir store;
    auto e = MakeEngine(store.str(), "3");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_FALSE(HintButton(*e).interactable);
    EXPECT_FALSE(PanelShown(*e));
    EXPECT_EQ(Body(*e).text, "");
    // Locked: a press does nothing at all.
    HintButton(*e).Press();
    RunFrames(*e, 1);
    EXPECT_EQ(Caption(*e).text, "HINT");
    EXPECT_FALSE(PanelShown(*e));
}

TEST(HintScript, FirstPressShowsTheLevelsTextOrSkips) {
    struct Case {
        const char* scene;
        const char* text;  // null: leaves for `next`
        const char* next;
        const char* outcome = nullptr;  // what the player sees before leaving
    };
    const Case cases[] = {
        {"1", "The words 'I love myself' are able to be dragged.", nullptr},
        {"2", "Draw under the player, till he reaches the door.", nullptr},
        {"3", "The letter 'I' in 'SURVIVE' is draggable.", nullptr},
        {"4", "Put the crosshair on the enemy, then click 'SURVIVE'.", nullptr},
        {"5", "Walk and the number will appear somewhere.", nullptr},
        {"6", "One of the words in the question is clickable.", nullptr},
        {"7", "The flowers are in the crosshair.", nullptr},
        {"8", nullptr, "9", "Skipped"},
        {"9", "Shake the phone. (Make sure to have gyroscope turned on)", nullptr},
        {"10", nullptr, "11", "Skipped"},
        {"11", "Hold the screen.", nullptr},
        {"12", "Rotate your phone 180 degrees.", nullptr},
        {"13", "Shake your phone.", nullptr},
        {"14", "Put all fruits then the words 'healthy food' from the question.", nullptr},
        {"15", "Force (No capitalization)", nullptr},
        {"16", "How do you flip a piece of paper?", nullptr},
        {"17", "Move each box in opposite direction.", nullptr},
        {"18", nullptr, "19", "Solved!"},  // asking for help is its riddle
        {"19", "Slide your finger to the left under the question.", nullptr},
        {"20", nullptr, "LAST", "Skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir store;
        auto e = MakeEngine(store.str(), c.scene);
        ASSERT_TRUE(e);
        RunFrames(*e, 2);
        UnlockAndPress(*e);
        if (c.text) {
            EXPECT_TRUE(PanelShown(*e));
            EXPECT_TRUE(e->world().FindById("closeHint")->ActiveInHierarchy());
            EXPECT_EQ(Body(*e).text, c.text);
            EXPECT_EQ(Caption(*e).text, "SKIP");
            EXPECT_TRUE(HintButton(*e).interactable);
            RunFrames(*e, 1);
            EXPECT_EQ(e->world().ActiveSceneName(), c.scene);
        } else {
            EXPECT_FALSE(PanelShown(*e));
            knack::Object* outcome = e->world().FindById(game::kOutcomeId);
            ASSERT_TRUE(outcome) << "the press shows what it did";
            EXPECT_EQ(outcome->Get<knack::Label>()->text, c.outcome);
            // The moment lasts, then the next scene of the build order.
            const double pressedAt = e->clock().gameTime;
            while (e->clock().gameTime < pressedAt + game::HintScript::kLeaveMoment - 1.5 / 60) {
                RunFrames(*e, 1);
                ASSERT_EQ(e->world().ActiveSceneName(), c.scene) << "at " << e->clock().gameTime - pressedAt << " s";
                ASSERT_TRUE(e->world().FindById(game::kOutcomeId));
            }
            RunFrames(*e, 3);
            EXPECT_EQ(e->world().ActiveSceneName(), c.next);
        }
    }
}

TEST(HintScript, SecondPressSkipsOneSecondLaterAndStoresNothing) {
    TempDir store;
    auto e = MakeEngine(store.str(), "15");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    auto before = e->store().Entries();
    UnlockAndPress(*e);
    HintButton(*e).Press();  // now runs SkipButton
    double pressedAt = e->clock().gameTime;
    while (e->world().ActiveSceneName() == "15" && e->clock().gameTime < pressedAt + 3) {
        EXPECT_TRUE(PanelShown(*e)) << "the panel stays until the skip";
        knack::Object* outcome = e->world().FindById(game::kOutcomeId);
        ASSERT_TRUE(outcome) << "the second press shows that the level is skipped";
        EXPECT_EQ(outcome->Get<knack::Label>()->text, "Skipped");
        e->Frame();
    }
    EXPECT_EQ(e->world().ActiveSceneName(), "16");
    EXPECT_GE(e->clock().gameTime, pressedAt + 1.0 - 1e-6);
    EXPECT_EQ(e->store().Entries(), before);
    EXPECT_FALSE(e->store().Dirty());
}

TEST(HintScript, OpenersIgnoreTheSceneAndWaitFiveSeconds) {
    TempDir store;
    auto e = MakeEngine(store.str(), "3");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    game::HintScript::instance->OpenLevel12Hint();
    RunFrames(*e, 60 * 5 - 5);
    EXPECT_FALSE(PanelShown(*e));
    RunFrames(*e, 10);
    EXPECT_TRUE(PanelShown(*e));
    EXPECT_EQ(Body(*e).text, "Rotate your phone 180 degrees.");
    EXPECT_EQ(Caption(*e).text, "HINT") << "openers leave the button alone";
    // The close control hides the panel and empties the text.
    e->world().FindById("closeHint")->Get<knack::Button>()->Press();
    EXPECT_FALSE(PanelShown(*e));
    EXPECT_EQ(Body(*e).text, "");
}

namespace {
// The button's own rich label receives "Ad Fail."/"HINT"; a separate caption
// receives "SKIP", so the two paths can be told apart.
const char* kSeparateCaptions = R"({"objects": [
  {"id": "button", "components": [{"type": "Button", "rect": [0, 0, 100, 50]},
                                  {"type": "Label", "rect": [0, 0, 100, 50], "text": "HINT", "rich": true}]},
  {"id": "caption", "components": [{"type": "Label", "text": "HINT"}]},
  {"id": "panel", "components": [{"type": "Panel"}]},
  {"id": "body", "components": [{"type": "Label"}]},
  {"id": "close", "components": [{"type": "Panel"}]},
  {"id": "hints", "components": [{"type": "HintScript", "hintText": "body", "hintPanel": "panel",
     "hintButton": "button", "hintButtonText": "caption", "closeHint": "close"}]}
]})";
}  // namespace

TEST(HintScript, AdFailShowsForFiveSecondsFromTheFirstCallAndLeavesSkipAlone) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(dir, {{"7.json", kSeparateCaptions}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "7");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    auto& own = *e->world().FindById("button")->Get<knack::Label>();
    auto& caption = *e->world().FindById("caption")->Get<knack::Label>();
    game::HintScript::instance->OpenHint();
    EXPECT_EQ(caption.text, "SKIP");
    double first = e->clock().gameTime;
    game::HintScript::instance->FailAd();
    EXPECT_EQ(own.text, "Ad Fail.");
    RunFrames(*e, 120);
    game::HintScript::instance->FailAd();  // overlaps the first
    while (e->clock().gameTime < first + 4.95) {
        e->Frame();
        ASSERT_EQ(own.text, "Ad Fail.") << "at " << e->clock().gameTime - first << " s";
    }
    RunFrames(*e, 6);
    EXPECT_EQ(own.text, "HINT") << "back 5 s after the first call";
    RunFrames(*e, 60 * 3);
    EXPECT_EQ(own.text, "HINT");
    EXPECT_EQ(caption.text, "SKIP");
    EXPECT_EQ(e->world().ActiveSceneName(), "7") << "a failure does not skip";
}

// The level frame shows one caption on the hint button: after a failed video
// it says again what the next press does.
TEST(HintScript, TheLevelFrameButtonSaysWhatItWillDoAfterAFailedVideo) {
    TempDir store;
    auto e = MakeEngine(store.str(), "1");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    auto& hints = *game::HintScript::instance;
    auto& caption = Caption(*e);
    hints.FailAd();
    RunFrames(*e, 60 * 5 + 2);
    EXPECT_EQ(caption.text, "HINT") << "before the first press the button opens the hint";
    hints.AvailableAd();
    HintButton(*e).Press();
    ASSERT_EQ(caption.text, "SKIP");
    hints.FailAd();
    EXPECT_EQ(caption.text, "Ad Fail.");
    // The press also played a video; the game waits under it, and the
    // notice's five seconds are game time.
    ASSERT_NE(e->world().sdk()->Cover(), "");
    for (int f = 0; f < 60 * 10 && e->world().sdk()->Cover() != ""; ++f) e->Frame();
    EXPECT_EQ(caption.text, "Ad Fail.") << "no game time passed under the video";
    RunFrames(*e, 60 * 5 + 2);
    EXPECT_EQ(caption.text, "SKIP") << "the button skips, so it must not read HINT";
    EXPECT_EQ(e->world().ActiveSceneName(), "1");
}

TEST(HintScript, OutsideTheTableOnlyTheCaptionAndHandlersChange) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", kSeparateCaptions}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "store").string(), "Menu");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    auto& button = *e->world().FindById("button")->Get<knack::Button>();
    button.interactable = true;
    button.Press();
    EXPECT_EQ(e->world().FindById("caption")->Get<knack::Label>()->text, "SKIP");
    EXPECT_FALSE(e->world().FindById("panel")->ActiveSelf());
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    button.Press();  // now the skip: the scene after "Menu" in the build list
    RunFrames(*e, 62);
    EXPECT_EQ(e->world().ActiveSceneName(), "1");
}

TEST(HintScript, ReplayUnlocksReadsAndSkipsLevelThree) {
    TempDir store;
    auto e = MakeEngine(store.str(), "3", std::string(KNACK_SOURCE_DIR) + "/tests/replays/hint_3.replay");
    ASSERT_TRUE(e);
    RunFrames(*e, 200);
    EXPECT_FALSE(HintButton(*e).interactable) << "no video is ready yet";
    RunFrames(*e, 30);
    EXPECT_TRUE(HintButton(*e).interactable) << "the poller found the video";
    RunFrames(*e, 20);  // the press at 240/241
    EXPECT_TRUE(PanelShown(*e));
    EXPECT_EQ(Body(*e).text, "The letter 'I' in 'SURVIVE' is draggable.");
    EXPECT_EQ(Caption(*e).text, "SKIP");
    EXPECT_NE(e->world().sdk()->Cover(), "") << "the press plays a video over the level";
    RunFrames(*e, 450);
    EXPECT_EQ(e->world().sdk()->Cover(), "") << "the video has ended";
    EXPECT_TRUE(PanelShown(*e)) << "the hint is still there to read";
    EXPECT_EQ(e->world().ActiveSceneName(), "3");
    // The second press (780) plays a video too: the level stays under it and
    // shows "Skipped" for a moment once it has ended, then goes on.
    RunFrames(*e, 90);
    ASSERT_NE(e->world().sdk()->Cover(), "");
    int coveredFor = 0;
    while (e->world().sdk()->Cover() != "" && coveredFor < 600) {
        ASSERT_EQ(e->world().ActiveSceneName(), "3") << "no skip behind the video";
        e->Frame();
        ++coveredFor;
    }
    ASSERT_EQ(e->world().ActiveSceneName(), "3");
    ASSERT_TRUE(e->world().FindById(game::kOutcomeId));
    EXPECT_EQ(e->world().FindById(game::kOutcomeId)->Get<knack::Label>()->text, "Skipped");
    RunFrames(*e, 55);
    EXPECT_EQ(e->world().ActiveSceneName(), "3") << "the moment is seen";
    EXPECT_TRUE(testing_support::RunUntilScene(*e, "4", 10));
    EXPECT_TRUE(e->store().Entries().empty()) << "a skip stores nothing";
}

// The button of a level without a hint says what it does from the start,
// and again after a failed video; level 18's keeps "HINT", since asking for
// help is its riddle.
TEST(HintScript, TheCaptionSaysWhatTheFirstPressDoes) {
    struct Case {
        const char* scene;
        const char* caption;
    };
    for (Case c : {Case{"8", "SKIP"}, Case{"10", "SKIP"}, Case{"20", "SKIP"}, Case{"18", "HINT"}, Case{"3", "HINT"},
                   Case{"19", "HINT"}}) {
        SCOPED_TRACE(c.scene);
        TempDir store;
        auto e = MakeEngine(store.str(), c.scene);
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        EXPECT_EQ(Caption(*e).text, c.caption) << "locked";
        game::HintScript::instance->FailAd();
        EXPECT_EQ(Caption(*e).text, "Ad Fail.");
        RunFrames(*e, 60 * 5 + 2);
        EXPECT_EQ(Caption(*e).text, c.caption) << "after a failed video";
        game::HintScript::instance->AvailableAd();
        EXPECT_EQ(Caption(*e).text, c.caption) << "unlocked";
    }
}

// Level 18 by its replay: the press plays a video; the level is solved under
// it, and "Solved!" is there to see once the video has ended.
TEST(HintScript, LevelEighteenShowsItsSolveAfterTheVideo) {
    TempDir store;
    auto e = MakeEngine(store.str(), "18", std::string(KNACK_SOURCE_DIR) + "/tests/replays/level18.replay");
    ASSERT_TRUE(e);
    RunFrames(*e, 245);
    ASSERT_NE(e->world().sdk()->Cover(), "") << "the press at 240 plays a video";
    for (int i = 0; i < 600 && e->world().sdk()->Cover() != ""; ++i) {
        ASSERT_EQ(e->world().ActiveSceneName(), "18");
        e->Frame();
    }
    ASSERT_EQ(e->world().ActiveSceneName(), "18");
    knack::Object* outcome = e->world().FindById(game::kOutcomeId);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Get<knack::Label>()->text, "Solved!");
    const double endedAt = e->clock().gameTime;
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "19", 120));
    EXPECT_NEAR(e->clock().gameTime - endedAt, game::HintScript::kLeaveMoment, 3.0 / 60);
}

namespace {
struct FrameRate {
    const char* name;
    double dt;
};
class AdFailAtFrameRate : public testing::TestWithParam<FrameRate> {};
}  // namespace

// A failed video is reported from the SDK's callback; the notice it starts
// must stay its whole five seconds of game time whatever the frame rate, not
// one frame less because the callback ran before the frame's clock moved on.
TEST_P(AdFailAtFrameRate, NoticeFromTheSdkCallbackLastsItsFullFiveSeconds) {
    TempDir store;
    auto e = testing_support::StartEngine({.dt = GetParam().dt,
                                           .scene = "1",
                                           .storeDir = store.str(),
                                           .sdkSets = {{"video.readyDelay", "0"}, {"video.outcome", "fail"}}});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    auto& caption = Caption(*e);
    game::HintScript::instance->AvailableAd();
    HintButton(*e).Press();  // the video fails; the SDK reports it on a later frame
    int shownFrames = 0;
    for (int f = 0; f < 2000 && shownFrames == 0; ++f) {
        e->Frame();
        if (caption.text == "Ad Fail.") shownFrames = 1;
    }
    ASSERT_EQ(shownFrames, 1) << "the failure reached the hint button";
    while (caption.text == "Ad Fail." && shownFrames < 2000) {
        e->Frame();
        if (caption.text == "Ad Fail.") ++shownFrames;
    }
    double shown = shownFrames * GetParam().dt;
    EXPECT_GE(shown, 5.0 - 1e-6) << shownFrames << " frames";
    EXPECT_LT(shown, 5.0 + GetParam().dt - 1e-6) << shownFrames << " frames";
}

INSTANTIATE_TEST_SUITE_P(HintScript, AdFailAtFrameRate,
                         testing::Values(FrameRate{"At60Hz", 1.0 / 60}, FrameRate{"At30Hz", 1.0 / 30}),
                         [](const testing::TestParamInfo<FrameRate>& i) { return std::string(i.param.name); });

// The hint panel starts hidden in the scene file itself, so a press in a
// level's very first frame, before any component ran, reaches what lies under
// it rather than an invisible panel.
TEST(HintScript, TheHiddenPanelCatchesNothingInTheFirstFrame) {
    TempDir store;
    auto e = MakeEngine(store.str(), "1");
    ASSERT_TRUE(e);
    knack::Rect r = e->world().FindById("hintPanel")->Get<knack::Panel>()->rect;
    knack::UiElement* hit = knack::UiEvents::HitTest(e->world(), {r.x + r.w / 2, r.y + r.h / 2});
    EXPECT_TRUE(hit == nullptr || !hit->object().Id().starts_with("hint")) << hit->object().Id();
}

// Two quick clicks on SKIP in level 8, each pressed and released within one
// frame, as a mouse click often is in a window: the first skips the level (it
// has no hint text) and plays a video, the second closes that video; then the
// "Skipped" moment shows and level 9 follows. Neither click is lost.
TEST(HintScript, TwoQuickClicksInLevelEightSkipItAndCloseTheVideo) {
    TempDir store;
    auto e = MakeEngine(store.str(), "8");
    ASSERT_TRUE(e);
    RunFrames(*e, 240);
    ASSERT_TRUE(HintButton(*e).interactable) << "the poller found the video";
    const knack::Rect r = HintButton(*e).rect;
    knack::Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    auto tap = [&] {
        testing_support::FrameWith(*e, [&](knack::InputState& in) {
            in.SetPointer(centre);
            in.SetPointerButton(true);
            in.SetPointerButton(false);
        });
    };
    tap();
    RunFrames(*e, 1);  // the held-back release is the click
    EXPECT_NE(e->world().sdk()->Cover(), "") << "the first click plays a video";
    RunFrames(*e, 4);
    tap();
    EXPECT_EQ(e->world().sdk()->Cover(), "") << "the second click closes the video";
    EXPECT_TRUE(testing_support::RunUntilScene(*e, "9", 90)) << "the first click skips level 8";
}
