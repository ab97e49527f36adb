// Notices and panels around the menu: the wipe notice finds a place clear of
// the controls, the start caption follows a wipe, and the level list shows a
// wipe made while it is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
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
