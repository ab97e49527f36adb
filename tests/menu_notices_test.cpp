// Notices and panels around the menu: the wipe notice finds a place clear of
// the controls, the start caption follows a wipe, the level list shows a
// wipe made while it is open, and the rate prompt neither opens over another
// panel nor takes a press the player did not aim at it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/flow/game_manager.h"
#include "game/flow/menus.h"
#include "platform/rate_prompt.h"
#include "platform/input.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using testing_support::FrameWith;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

knack::Object& Obj(knack::Engine& e, const std::string& id) {
    knack::Object* o = e.world().FindById(id);
    if (!o) throw std::runtime_error("no object " + id);
    return *o;
}

std::string Text(knack::Engine& e, const std::string& id) { return Obj(e, id).Get<knack::Label>()->text; }

/// Shift and a letter, held for one frame, then let go.
void PressShifted(knack::Engine& e, knack::Key key) {
    FrameWith(e, [key](knack::InputState& in) {
        in.SetKey(knack::Key::LeftShift, true);
        in.SetKey(key, true);
    });
    FrameWith(e, [key](knack::InputState& in) {
        in.SetKey(key, false);
        in.SetKey(knack::Key::LeftShift, false);
    });
}

bool Overlap(const knack::Rect& a, const knack::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/// Every shown control the notice lies over: buttons, toggles, text fields
/// and labels with words, named by their objects' ids.
std::vector<std::string> CoveredControls(knack::Engine& e, const knack::Rect& notice) {
    std::vector<std::string> covered;
    for (knack::Object* o : e.world().Objects()) {
        if (!o->ActiveInHierarchy() || o->Id() == "notice") continue;
        for (knack::UiElement* u : o->GetAll<knack::UiElement>()) {
            auto* label = dynamic_cast<knack::Label*>(u);
            bool control = dynamic_cast<knack::Button*>(u) || dynamic_cast<knack::Toggle*>(u) ||
                           dynamic_cast<knack::InputField*>(u) || (label && !label->text.empty());
            if (u->Enabled() && control && Overlap(notice, u->rect)) covered.push_back(o->Id());
        }
    }
    return covered;
}

struct NoticeCase {
    const char* name;
    const char* scene;    // loaded from the menu, so its loader goes along
    knack::Key key;       // with Shift: the loader's wipe (R) or the rate prompt's (K)
    int gameOpens;        // 2: the menu opens with the rate prompt
    bool openSettings;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class WipeNoticePlace : public testing::TestWithParam<NoticeCase> {};

}  // namespace

// The notice says what happened without hiding what the player can press
// next: clear of every button and every line of text shown at that moment,
// and wholly inside the view.
TEST_P(WipeNoticePlace, IsClearOfEveryShownControl) {
    const NoticeCase& c = GetParam();
    TempDir dir;
    auto e = testing_support::StartEngine({.storeDir = dir.str(),
                                           .sets = {{"level", 7}, {"gameOpenCounter", c.gameOpens},
                                                    {"isAppRated", c.gameOpens > 0 ? 0 : 1}}});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    if (c.openSettings) Obj(*e, "settingsButton").Get<knack::Button>()->Press();
    if (std::string(c.scene) != "Menu") {
        e->world().LoadScene(c.scene);
        ASSERT_TRUE(testing_support::RunUntilScene(*e, c.scene));
    }
    RunFrames(*e, 60);
    PressShifted(*e, c.key);
    knack::Object* notice = e->world().FindById("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Get<knack::Label>()->text, "Saved progress wiped");
    const knack::Rect r = notice->Get<knack::Panel>()->rect;
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, knack::kViewWidth);
    EXPECT_LE(r.y + r.h, knack::kViewHeight);
    EXPECT_EQ(CoveredControls(*e, r), std::vector<std::string>{}) << "notice at y " << r.y;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, WipeNoticePlace,
    testing::Values(NoticeCase{"MenuShiftR", "Menu", knack::Key::R, 0, false},
                    NoticeCase{"MenuShiftK", "Menu", knack::Key::K, 0, false},
                    NoticeCase{"MenuUnderTheRatePrompt", "Menu", knack::Key::K, 2, false},
                    NoticeCase{"MenuWithSettingsOpen", "Menu", knack::Key::R, 0, true},
                    NoticeCase{"Level1", "1", knack::Key::R, 0, false},
                    NoticeCase{"Level5Keypad", "5", knack::Key::K, 0, false},
                    NoticeCase{"Level6", "6", knack::Key::R, 0, false},
                    NoticeCase{"Level13", "13", knack::Key::R, 0, false},
                    NoticeCase{"Level15TextField", "15", knack::Key::R, 0, false},
                    NoticeCase{"Level20Keypad", "20", knack::Key::R, 0, false},
                    NoticeCase{"End", "LAST", knack::Key::R, 0, false}),
    [](const testing::TestParamInfo<NoticeCase>& i) { return std::string(i.param.name); });

// After a wipe there is nothing to continue: the start caption goes back to
// the scene's own "Play" at once, for either wipe key, and Play starts at 1.
TEST(MenuCaption, AWipeTurnsContinueBackIntoPlay) {
    for (knack::Key key : {knack::Key::R, knack::Key::K}) {
        SCOPED_TRACE(key == knack::Key::R ? "Shift+R" : "Shift+K");
        TempDir dir;
        auto e = testing_support::StartEngine({.storeDir = dir.str(), .sets = {{"level", 7}, {"isAppRated", 1}}});
        ASSERT_TRUE(e);
        RunFrames(*e, 2);
        ASSERT_EQ(Text(*e, "startCaption"), "Continue");
        PressShifted(*e, key);
        EXPECT_EQ(Text(*e, "startCaption"), "Play");
        RunFrames(*e, 30);
        EXPECT_EQ(Text(*e, "startCaption"), "Play") << "it stays so";
        Obj(*e, "startButton").Get<knack::Button>()->Press();
        ASSERT_TRUE(testing_support::RunUntilScene(*e, "1", 10)) << "and Play starts at level 1";
    }
}

// A stored 1 is never written by the game; the caption stays the scene's own
// and does not flicker into "Continue" as the loader looks every frame.
TEST(MenuCaption, OnlyProgressFromTwoOnReadsContinue) {
    for (int level : {0, 1, 2, 21}) {
        SCOPED_TRACE(level);
        TempDir dir;
        auto e = testing_support::StartEngine({.storeDir = dir.str(), .sets = {{"level", level}, {"isAppRated", 1}}});
        ASSERT_TRUE(e);
        RunFrames(*e, 10);
        EXPECT_EQ(Text(*e, "startCaption"), level >= 2 ? "Continue" : "Play");
    }
}

// A wipe while the level list is open shows there at once: every tile but
// the first locked, the totals back to nothing.
TEST(LevelListAfterAWipe, TheOpenListShowsTheWipe) {
    TempDir dir;
    std::vector<std::pair<std::string, int32_t>> sets = {{"level", 6}, {"isAppRated", 1}};
    for (int n = 1; n <= 5; ++n) sets.emplace_back("levelState" + std::to_string(n), 3);
    auto e = testing_support::StartEngine({.storeDir = dir.str(), .sets = sets});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Obj(*e, "levelsButton").Get<knack::Button>()->Press();
    RunFrames(*e, 1);
    ASSERT_TRUE(Obj(*e, "levelListPanel").ActiveSelf());
    ASSERT_TRUE(Obj(*e, "levelTile3").Get<knack::Button>()->interactable);
    PressShifted(*e, knack::Key::R);
    EXPECT_TRUE(Obj(*e, "levelListPanel").ActiveSelf());
    EXPECT_FALSE(Obj(*e, "levelTile3").Get<knack::Button>()->interactable);
    EXPECT_TRUE(Obj(*e, "levelTile1").Get<knack::Button>()->interactable);
    EXPECT_EQ(Text(*e, "levelListSummary").rfind("0 solved", 0), 0u) << Text(*e, "levelListSummary");
}

namespace {

/// The pointer goes down (or up) at a game-view pixel in the next frame.
void Pointer(knack::Engine& e, knack::Vec2 at, bool down) {
    FrameWith(e, [at, down](knack::InputState& in) {
        in.SetPointer(at);
        in.SetPointerButton(down);
    });
}

knack::Vec2 Centre(knack::Engine& e, const std::string& id) { return Obj(e, id).Get<knack::UiElement>()->rect.Center(); }

/// The menu of a player whose third start asks for a rating, with progress
/// so the start button reads "Continue".
std::unique_ptr<knack::Engine> PromptingMenu(const TempDir& dir) {
    return testing_support::StartEngine({.storeDir = dir.str(), .sets = {{"level", 4}, {"gameOpenCounter", 2}}});
}

}  // namespace

// A click meant for Continue that lands on the prompt as it appears does
// nothing; the same click once the prompt has been there 0.3 s picks the
// stars, and RATE NOW rates. The star over Continue is the third.
TEST(RatePromptPresses, AClickInItsFirstMomentDoesNothing) {
    struct Case {
        const char* name;
        const char* control;  // pressed on the prompt
        int frameDown;        // the pointer goes down in this frame of the menu (1: its first)
        int holdFrames;       // and up this many frames later
        bool acts;
    };
    const Case cases[] = {
        {"third star in the first frame", "ratePrompt.star3", 1, 1, false},
        {"third star at 0.25 s", "ratePrompt.star3", 16, 1, false},
        {"third star held from 0.1 s to 0.5 s", "ratePrompt.star3", 7, 24, false},
        {"third star at 0.35 s", "ratePrompt.star3", 22, 1, true},
        {"RATE NOW at 0.1 s", "ratePrompt.rateNow", 7, 2, false},
        {"RATE NOW at 0.5 s", "ratePrompt.rateNow", 31, 2, true},
        {"LATER at 0.2 s", "ratePrompt.later", 13, 1, false},
        {"LATER at 1 s", "ratePrompt.later", 61, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto e = PromptingMenu(dir);
        ASSERT_TRUE(e);
        auto* prompt = Obj(*e, "ratePrompt").Get<knack::RatePrompt>();
        const knack::Vec2 at = Centre(*e, c.control);
        if (std::string(c.control) == "ratePrompt.star3") {
            ASSERT_TRUE(Obj(*e, "startButton").Get<knack::Button>()->rect.Contains(at)) << "over Continue";
        }
        RunFrames(*e, c.frameDown - 1);
        Pointer(*e, at, true);
        ASSERT_TRUE(prompt->PanelShown());
        RunFrames(*e, c.holdFrames - 1);
        Pointer(*e, at, false);
        RunFrames(*e, 2);
        EXPECT_EQ(e->world().ActiveSceneName(), "Menu") << "Continue under the prompt never starts";
        const std::string control = c.control;
        if (control == "ratePrompt.star3") {
            EXPECT_EQ(prompt->Stars(), c.acts ? 3 : 0);
            EXPECT_TRUE(prompt->PanelShown());
        } else {
            EXPECT_EQ(prompt->PanelShown(), !c.acts);
        }
        EXPECT_EQ(e->store().Get("isAppRated"), c.acts && control == "ratePrompt.rateNow" ? 1 : 0);
        EXPECT_EQ(e->store().Get("remindRating", 3), c.acts && control == "ratePrompt.later" ? 6 : 3);
    }
}

// A press that began before the prompt appeared does not act on it, however
// long after it is let go; a finger's press is held to the same 0.3 s.
TEST(RatePromptPresses, APressBegunBeforeItAppearedOrAnEarlyTouchDoesNothing) {
    TempDir dir;
    auto e = PromptingMenu(dir);
    ASSERT_TRUE(e);
    auto* prompt = Obj(*e, "ratePrompt").Get<knack::RatePrompt>();
    RunFrames(*e, 40);
    prompt->Later();  // asked later: the panel goes
    ASSERT_FALSE(prompt->PanelShown());
    const knack::Vec2 star = Centre(*e, "ratePrompt.star2");
    Pointer(*e, star, true);  // nothing is there yet
    RunFrames(*e, 5);
    prompt->Init(6);  // the reminder after LATER is 3 + 3 starts
    ASSERT_TRUE(prompt->PanelShown());
    RunFrames(*e, 60);
    Pointer(*e, star, false);
    RunFrames(*e, 1);
    EXPECT_EQ(prompt->Stars(), 0) << "the press began before the panel was there";

    // A finger in its first moment, then once the panel has settled.
    for (auto [frames, stars] : {std::pair{0, 0}, std::pair{30, 4}}) {
        prompt->Later();
        prompt->Init(100);
        ASSERT_TRUE(prompt->PanelShown());
        RunFrames(*e, frames);
        const knack::Vec2 at = Centre(*e, "ratePrompt.star4");
        FrameWith(*e, [at](knack::InputState& in) { in.TouchDown(3, at); });
        FrameWith(*e, [at](knack::InputState& in) { in.TouchUp(3, at); });
        RunFrames(*e, 1);
        EXPECT_EQ(prompt->Stars(), stars) << "a tap " << frames << " frames after it appeared";
    }
}

// The prompt never opens over another panel: asked for while the level list
// or the settings are open, it waits for them to close and then opens; a
// panel that opens over it sends it away until that one closes. Whether it
// opens at all is still the counters' call.
TEST(RatePromptPanels, NeverOpensOverAnotherPanel) {
    struct Case {
        const char* name;
        const char* open;   // the control that opens the other panel
        const char* close;  // and the one that closes it
        int storedStarts;   // before this one: 2 or more makes the prompt due
    };
    const Case cases[] = {
        {"level list", "levelsButton", "levelListBack", 2},
        {"settings", "settingsButton", "settingsClose", 2},
        {"level list, prompt not due", "levelsButton", "levelListBack", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto e = testing_support::StartEngine({.storeDir = dir.str(), .sets = {{"level", 4}, {"isAppRated", 1}}});
        ASSERT_TRUE(e);
        RunFrames(*e, 2);
        auto* prompt = Obj(*e, "ratePrompt").Get<knack::RatePrompt>();
        ASSERT_FALSE(prompt->PanelShown());
        Obj(*e, c.open).Get<knack::Button>()->Press();
        RunFrames(*e, 1);
        // The player becomes due (or not), and a control starts the counter.
        e->store().Set("isAppRated", 0);
        e->store().Set("gameOpenCounter", c.storedStarts);
        Obj(*e, "gameManager").Get<game::GameManager>()->Init();
        for (int f = 0; f < 30; ++f) {
            RunFrames(*e, 1);
            ASSERT_FALSE(prompt->PanelShown()) << "over the open panel, frame " << f;
        }
        Obj(*e, c.close).Get<knack::Button>()->Press();
        RunFrames(*e, 2);
        EXPECT_EQ(prompt->PanelShown(), c.storedStarts >= 2) << "once the other panel has gone";
        if (!prompt->PanelShown()) continue;
        // A panel that opens over the prompt (by code; the prompt's own
        // modality keeps the player's presses off the buttons under it).
        Obj(*e, "uiManager").Get<game::UIManager>()->SettingsOpen();
        RunFrames(*e, 2);
        EXPECT_FALSE(prompt->PanelShown()) << "not under the settings either";
        Obj(*e, "uiManager").Get<game::UIManager>()->SettingsClose();
        RunFrames(*e, 2);
        EXPECT_TRUE(prompt->PanelShown()) << "back once they close";
        // Its first 0.3 s begin again: a click at once does nothing.
        const knack::Vec2 rate = Centre(*e, "ratePrompt.rateNow");
        Pointer(*e, rate, true);
        Pointer(*e, rate, false);
        EXPECT_EQ(e->store().Get("isAppRated"), 0);
        RunFrames(*e, 20);
        Pointer(*e, rate, true);
        Pointer(*e, rate, false);
        EXPECT_EQ(e->store().Get("isAppRated"), 1);
        EXPECT_FALSE(prompt->PanelShown());
    }
}
