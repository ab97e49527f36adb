// A panel that has just appeared takes no press for its first 0.3 s, and a
// press that began before it appeared is not its: a tap meant for what was
// there before lands on nothing. Played with the pointer and with a finger on
// a fixture scene, and on a real level after the hint's video.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ui_events.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::FrameWith;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::SceneFixture;
using testing_support::TempDir;

namespace {

// "under" lies where the panel's "ok" will be; the panel is hidden at the
// start. "word" is a panel that is itself the control (as level 6's word of
// the question), and "modal" a modal panel beside the others.
const char* const kScene = R"(
  {"id": "under", "components": [{"type": "Button", "rect": [100, 100, 200, 100]}]},
  {"id": "panel", "active": false, "components": [{"type": "Panel", "rect": [0, 0, 600, 400]}],
   "children": [{"id": "ok", "components": [{"type": "Button", "rect": [100, 100, 200, 100]}]}]},
  {"id": "word", "active": false, "components": [{"type": "Button", "rect": [700, 500, 100, 60]},
                                                 {"type": "Panel", "rect": [700, 500, 100, 60]}]},
  {"id": "modal", "active": false, "components": [{"type": "Panel", "rect": [700, 0, 400, 300], "modal": true}]})";

constexpr Vec2 kOk{200, 150};
constexpr Vec2 kWord{750, 530};

struct Panels {
    SceneFixture f{kScene};
    int ok = 0, under = 0, word = 0;
    bool touch = false;  // press with finger 1 instead of the pointer

    Panels() {
        f.engine->world().FindById("ok")->Get<Button>()->onPress.Add("count", [this] { ++ok; });
        f.engine->world().FindById("under")->Get<Button>()->onPress.Add("count", [this] { ++under; });
        f.engine->world().FindById("word")->Get<Button>()->onPress.Add("count", [this] { ++word; });
        RunFrames(*f.engine, 2);
    }
    void Show(const char* id, bool on = true) { f.Find(id)->SetActive(on); }
    void Down(Vec2 at) {
        f.FrameWith([this, at](InputState& in) {
            if (touch) {
                in.TouchDown(1, at);
            } else {
                in.SetPointer(at);
                in.SetPointerButton(true);
            }
        });
    }
    void Up(Vec2 at) {
        f.FrameWith([this, at](InputState& in) {
            if (touch) {
                in.TouchUp(1, at);
            } else {
                in.SetPointer(at);
                in.SetPointerButton(false);
            }
        });
    }
    void Tap(Vec2 at) {
        Down(at);
        Up(at);
    }
    void Wait(double seconds) { RunFrames(*f.engine, static_cast<int>(seconds * 60 + 0.5)); }
};

class PanelPress : public testing::TestWithParam<bool> {};

TEST_P(PanelPress, ATapInThePanelsFirstMomentDoesNothingAndALaterOneActs) {
    struct Case {
        double after;  // seconds from the frame the panel appears to the press
        bool acts;
    };
    for (Case c : {Case{0, false}, Case{0.1, false}, Case{0.25, false}, Case{0.32, true}, Case{1.0, true}}) {
        SCOPED_TRACE(c.after);
        Panels p;
        p.touch = GetParam();
        p.Show("panel");
        p.Wait(c.after);
        p.Tap(kOk);
        EXPECT_EQ(p.ok, c.acts ? 1 : 0);
        EXPECT_EQ(p.under, 0) << "what lies under the panel is never pressed through it";
    }
}

TEST_P(PanelPress, AMashedTapActsOnceThePanelHasSettled) {
    Panels p;
    p.touch = GetParam();
    p.Show("panel");
    for (int i = 0; i < 10; ++i) p.Tap(kOk);  // one tap every two frames
    EXPECT_EQ(p.ok, 1) << "the taps of the first 0.3 s are lost, the next one is the panel's";
}

TEST_P(PanelPress, APressThatBeganBeforeThePanelAppearedIsNotItsOrWhatItCovers) {
    Panels p;
    p.touch = GetParam();
    p.Down(kOk);  // on "under", before the panel
    p.Show("panel");
    p.Wait(1);
    p.Up(kOk);
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(p.under, 0);
    p.Tap(kOk);
    EXPECT_EQ(p.ok, 1) << "the next press is the panel's";
}

TEST_P(PanelPress, APanelThatLeavesAndComesBackDuringAPressDoesNotTakeIt) {
    Panels p;
    p.touch = GetParam();
    p.Show("panel");
    p.Wait(0.5);
    p.Down(kOk);
    p.Show("panel", false);
    RunFrames(*p.f.engine, 1);
    p.Show("panel");
    p.Wait(0.5);
    p.Up(kOk);
    EXPECT_EQ(p.ok, 0) << "the press began before this showing of the panel";
}

TEST_P(PanelPress, AModalPanelThatOpensDuringAPressTakesItFromTheControlsOutside) {
    Panels p;
    p.touch = GetParam();
    p.Down(kOk);  // on "under"
    p.Show("modal");
    p.Up(kOk);
    EXPECT_EQ(p.under, 0);
}

TEST_P(PanelPress, AControlThatIsItselfAPanelIsPressedAtOnce) {
    Panels p;
    p.touch = GetParam();
    p.Show("word");
    RunFrames(*p.f.engine, 1);
    p.Tap(kWord);
    EXPECT_EQ(p.word, 1);
}

INSTANTIATE_TEST_SUITE_P(PointerAndFinger, PanelPress, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Finger" : "Pointer"; });

// The hint panel opened by the first press of HINT waits behind that press's
// video; when the video goes, the panel appears anew and its close control
// takes no press for its first moment.
TEST(PanelPressAfterAnAd, ThePanelUnderTheVideoSettlesWhenTheVideoGoes) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "3");
    ASSERT_TRUE(e);
    auto click = [&e](const std::string& id) {
        Vec2 at = e->world().FindById(id)->Get<UiElement>()->rect.Center();
        FrameWith(*e, [at](InputState& in) {
            in.SetPointer(at);
            in.SetPointerButton(true);
        });
        FrameWith(*e, [at](InputState& in) {
            in.SetPointer(at);
            in.SetPointerButton(false);
        });
    };
    auto covered = [&e] { return !e->world().sdk()->Cover().empty(); };
    RunFrames(*e, 2);  // the button is locked until a video is ready
    for (int i = 0; i < 600 && !e->world().FindById("hintButton")->Get<Button>()->interactable; ++i) e->Frame();
    click("hintButton");
    ASSERT_TRUE(e->world().FindById("hintPanel")->ActiveSelf());
    for (int i = 0; i < 60 * 20 && !covered(); ++i) e->Frame();
    ASSERT_TRUE(covered()) << "the press plays a video";
    for (int i = 0; i < 60 * 20 && covered(); ++i) e->Frame();
    ASSERT_FALSE(covered());
    click("closeHint");
    EXPECT_TRUE(e->world().FindById("hintPanel")->ActiveSelf()) << "a tap as the video goes is not the panel's";
    RunFrames(*e, 20);
    click("closeHint");
    EXPECT_FALSE(e->world().FindById("hintPanel")->ActiveSelf());
}

}  // namespace
