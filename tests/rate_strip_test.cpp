// The rate strip of levels 5, 7, 12 and 16, played on their real scenes with
// the pointer: RATE NOW rates the game and opens the level's hint 5 s later
// (the delayed opener each scene binds to it), the close control folds the
// strip into a tab that opens it again, and a tap as the strip appears, or a
// press that began before it, rates nothing.
#include <gtest/gtest.h>

#include <string>

#include "game/flow/rate_strip.h"
#include "game/hints_ads/hint_script.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::FrameWith;
using testing_support::MakeEngine;
using testing_support::Obj;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

// The strip comes at 10 s (frame 600 at 60 frames a second); by frame 640 it
// has been up for more than 0.3 s and takes presses.
constexpr int kStripSettled = 640;

bool Shown(Engine& e, const std::string& id) { return Obj(e, id).ActiveInHierarchy(); }
Vec2 Centre(Engine& e, const std::string& id) { return Obj(e, id).Get<UiElement>()->rect.Center(); }
int Rated(Engine& e) { return e.store().Get("isAppRated", 0); }

void Pointer(Engine& e, Vec2 at, bool down) {
    FrameWith(e, [at, down](InputState& in) {
        in.SetPointer(at);
        in.SetPointerButton(down);
    });
}
/// A click as the mouse gives it: down in one frame, up in the next.
void Click(Engine& e, Vec2 at) {
    Pointer(e, at, true);
    Pointer(e, at, false);
}
void Click(Engine& e, const std::string& id) { Click(e, Centre(e, id)); }

class RateStripLevel : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        e = MakeEngine((dir.path() / "store").string(), GetParam());
        ASSERT_TRUE(e);
    }
    TempDir dir;
    std::unique_ptr<Engine> e;
};

TEST_P(RateStripLevel, RatingFromTheStripOpensTheLevelsHintFiveSecondsLater) {
    RunFrames(*e, kStripSettled);
    ASSERT_TRUE(Shown(*e, "rateNow"));
    Click(*e, "rateNow");
    const double rated = e->clock().gameTime;
    EXPECT_EQ(Rated(*e), 1);
    RunFrames(*e, 1);
    EXPECT_FALSE(Shown(*e, "ratePanel")) << "a rated game's strip goes";
    // The hint waits its 5 s of game time, then opens with the level's text
    // and the close control; the hint button is left as it was.
    while (e->clock().gameTime - rated < 5 - 1.5 / 60) {
        ASSERT_FALSE(Shown(*e, "hintPanel")) << e->clock().gameTime - rated;
        e->Frame();
    }
    RunFrames(*e, 2);
    ASSERT_EQ(e->world().ActiveSceneName(), GetParam());
    EXPECT_TRUE(Shown(*e, "hintPanel"));
    EXPECT_TRUE(Shown(*e, "closeHint"));
    EXPECT_EQ(Obj(*e, "hintBody").Get<Label>()->text, game::HintScript::HintFor(GetParam()));
    EXPECT_EQ(Obj(*e, "hintButton").Get<Label>()->text, "HINT");
    RunFrames(*e, 20);
    Click(*e, "closeHint");
    EXPECT_FALSE(Shown(*e, "hintPanel"));
    EXPECT_EQ(Obj(*e, "hintBody").Get<Label>()->text, "");
}

TEST_P(RateStripLevel, TheCloseControlFoldsTheStripIntoATabThatOpensItAgain) {
    RunFrames(*e, kStripSettled);
    const Vec2 rateNow = Centre(*e, "rateNow");
    Click(*e, "rateClose");
    EXPECT_FALSE(Shown(*e, "rateStrip"));
    EXPECT_TRUE(Shown(*e, "rateTab"));
    EXPECT_EQ(Rated(*e), 0) << "closing is not rating";
    // The rate-panel rule keeps the panel shown; folded, it stays folded.
    RunFrames(*e, 120);
    EXPECT_TRUE(Shown(*e, "ratePanel"));
    EXPECT_FALSE(Shown(*e, "rateStrip"));
    Click(*e, rateNow);
    EXPECT_EQ(Rated(*e), 0) << "nothing is left where RATE NOW was";
    RunFrames(*e, 360);
    EXPECT_FALSE(Shown(*e, "hintPanel")) << "and no hint opens";

    Click(*e, "rateTab");
    EXPECT_TRUE(Shown(*e, "rateStrip"));
    EXPECT_FALSE(Shown(*e, "rateTab"));
    Click(*e, "rateNow");
    EXPECT_EQ(Rated(*e), 0) << "the strip has only just come back";
    RunFrames(*e, 20);
    Click(*e, "rateNow");
    EXPECT_EQ(Rated(*e), 1);
}

TEST_P(RateStripLevel, TapsAsTheStripAppearsRateNothing) {
    RunFrames(*e, 2);
    const Vec2 rateNow = Centre(*e, "rateNow");
    RunFrames(*e, 590 - static_cast<int>(e->clock().frame));
    // Taps every other frame from 9.83 s, through the strip's appearance at
    // 10 s, to its first 0.3 s.
    while (e->clock().frame < 600 + 16) {
        Click(*e, rateNow);
        ASSERT_EQ(Rated(*e), 0) << "frame " << e->clock().frame;
    }
    EXPECT_TRUE(Shown(*e, "rateStrip"));
    RunFrames(*e, 4);
    Click(*e, rateNow);
    EXPECT_EQ(Rated(*e), 1) << "a tap once the strip has settled rates";
}

TEST_P(RateStripLevel, APressHeldFromBeforeTheStripRatesNothingWhenLetGoOverIt) {
    RunFrames(*e, 2);
    const Vec2 rateNow = Centre(*e, "rateNow");
    RunFrames(*e, 580 - static_cast<int>(e->clock().frame));
    Pointer(*e, rateNow, true);
    RunFrames(*e, 60);
    ASSERT_TRUE(Shown(*e, "rateStrip"));
    Pointer(*e, rateNow, false);
    EXPECT_EQ(Rated(*e), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, RateStripLevel, testing::Values("5", "7", "12", "16"),
                         [](const testing::TestParamInfo<std::string>& i) { return "Level" + i.param; });

}  // namespace
