// Menus and settings on the real menu services prefab, the start counter and
// rate prompt, the rate-panel rule, and the small menu controls.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/audio.h"
#include "platform/declare.h"
#include "platform/rate_prompt.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

// Matches a whole line exactly against everything logged since the engine started. A check that a
// line is absent therefore covers the run so far, not just the last frame.
bool Logged(knack::Engine& e, const std::string& line) {
    const auto& l = e.log().Lines();
    return std::find(l.begin(), l.end(), line) != l.end();
}

// The id must name an object in the loaded world, since the result is dereferenced at once. Where
// absence is a valid outcome, as with the wipe notice, the tests call FindById themselves and
// compare with nullptr.
knack::Object& Obj(knack::Engine& e, const std::string& id) { return *e.world().FindById(id); }

/// Runs the rate-panel rule for the scene named in `scene`.
class RateRuleFixture : public knack::Component {
public:
    std::string scene = "7";
    knack::ObjRef ratePanel;
    void EveryFrame() override { game::RatePanelRule(*this, scene, time, ratePanel); }

private:
    // Handed to the rule on every frame, so it has to live in the component rather than in
    // EveryFrame. It is not among the declared fields below, so a scene file sets only the scene
    // name and the panel.
    float time = 0;
};
// Registers the fixture under the string that the scene JSON uses as "type". The field names must
// match the JSON keys in RatePanelRule's scene text, or the panel reference and scene name would
// not reach the component.
const auto kFixture = knack::Declare<RateRuleFixture>("RateRuleFixture")
    .Field("scene", &RateRuleFixture::scene)
    .Field("ratePanel", &RateRuleFixture::ratePanel);

}  // namespace

TEST(UIManager, TogglesSwitchMusicAndRainEveryFrame) {
    TempDir dir;
    auto e = testing_support::StartEngine({.storeDir = (dir.path() / "s").string()});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    auto& music = *Obj(*e, "music").Get<knack::AudioSource>();
    auto& musicToggle = *Obj(*e, "musicToggle").Get<knack::Toggle>();
    auto& rainToggle = *Obj(*e, "rainToggle").Get<knack::Toggle>();
    EXPECT_FALSE(Obj(*e, "settingsPanel").ActiveSelf()) << "hidden before the first frame";
    EXPECT_TRUE(music.IsPlaying());

    // Press flips the toggle, and one frame then has to run before the music is checked, because
    // the manager reads the toggles in its frame update. The same pairing is used for the rain
    // below.
    musicToggle.Press();
    RunFrames(*e, 1);
    EXPECT_FALSE(music.Enabled());
    EXPECT_FALSE(music.IsPlaying());
    musicToggle.Press();
    RunFrames(*e, 1);
    EXPECT_TRUE(music.Enabled());
    EXPECT_TRUE(music.IsPlaying()) << "plays again by its authored settings";

    rainToggle.Press();
    RunFrames(*e, 1);
    for (const char* id : {"rain1", "rain2", "rain3"}) EXPECT_FALSE(Obj(*e, id).ActiveSelf()) << id;
    // Switches one rain object on behind the manager's back while the toggle is off. It goes off
    // again within a frame, which shows that the toggle's state is applied continuously and not
    // just at the moment it changes.
    Obj(*e, "rain2").SetActive(true);  // undone on the next frame
    RunFrames(*e, 1);
    EXPECT_FALSE(Obj(*e, "rain2").ActiveSelf());
    rainToggle.Press();
    RunFrames(*e, 1);
    for (const char* id : {"rain1", "rain2", "rain3"}) EXPECT_TRUE(Obj(*e, id).ActiveSelf()) << id;
}

TEST(UIManager, SettingsButtonsOpenAndCloseThePanel) {
    TempDir dir;
    auto e = testing_support::StartEngine({.storeDir = (dir.path() / "s").string()});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Obj(*e, "settingsButton").Get<knack::Button>()->Press();
    // The second press must leave the panel open: the button opens and does not toggle. No frame
    // runs between these presses and the checks, so opening and closing take effect inside the
    // press itself.
    Obj(*e, "settingsButton").Get<knack::Button>()->Press();
    EXPECT_TRUE(Obj(*e, "settingsPanel").ActiveSelf());
    Obj(*e, "settingsClose").Get<knack::Button>()->Press();
    EXPECT_FALSE(Obj(*e, "settingsPanel").ActiveSelf());
    EXPECT_TRUE(Obj(*e, "music").Get<knack::AudioSource>()->IsPlaying());
}

TEST(GameManager, CountsStartsAndAsksThePromptFromTheReminderCount) {
    struct Case {
        std::vector<std::pair<std::string, int32_t>> stored;
        const char* line;
        bool shown;
    };
    // The stored count goes up by one before it is compared with the reminder, which is 3 when
    // absent. A stored 2 becomes 3 and reaches the reminder, so the prompt shows; a stored 5
    // becomes 6 and falls short of 9. Being rated suppresses the prompt even at 3.
    const Case cases[] = {
        {{}, "Game open: 1, remind rating: 3, is app rated: False", false},  // fresh install
        {{{"gameOpenCounter", 2}}, "Game open: 3, remind rating: 3, is app rated: False", true},
        {{{"gameOpenCounter", 2}, {"isAppRated", 1}}, "Game open: 3, remind rating: 3, is app rated: True", false},
        {{{"gameOpenCounter", 5}, {"remindRating", 9}}, "Game open: 6, remind rating: 9, is app rated: False", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        auto e = testing_support::StartEngine({.storeDir = (dir.path() / "s").string(), .sets = c.stored});
        ASSERT_TRUE(e);
        RunFrames(*e, 2);
        EXPECT_TRUE(Logged(*e, c.line));
        auto* prompt = Obj(*e, "ratePrompt").Get<knack::RatePrompt>();
        EXPECT_EQ(prompt->PanelShown(), c.shown);
        // Picks the stored start count out of the case's pairs, or 0 if the case has none, so the
        // check below expects exactly one more: 1 for a fresh install, 6 for a stored 5.
        int before = 0;
        for (const auto& [k, v] : c.stored) before = k == "gameOpenCounter" ? v : before;
        EXPECT_EQ(e->store().Get("gameOpenCounter"), before + 1);
    }
}

TEST(RatePrompt, LaterAddsTheReminderAndRateNowMarksRated) {
    TempDir dir;
    auto e = testing_support::StartEngine({.storeDir = (dir.path() / "s").string(), .sets = {{"gameOpenCounter", 2}}});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    auto* prompt = Obj(*e, "ratePrompt").Get<knack::RatePrompt>();
    ASSERT_TRUE(prompt->PanelShown());
    // Pressing the button directly does not go through the pointer, so it acts although the prompt
    // has been up for only a couple of frames. A click by pointer would have to wait 0.3 s, as the
    // modal panel test does.
    Obj(*e, "ratePrompt.later").Get<knack::Button>()->Press();
    EXPECT_FALSE(prompt->PanelShown());
    // No reminder was stored, so the default 3 counts as the old value and LATER adds 3 to it.
    // Init(6) below then stands for the sixth start, the first one to reach the new reminder.
    EXPECT_EQ(e->store().Get("remindRating"), 6);
    prompt->Init(6);
    EXPECT_TRUE(prompt->PanelShown());
    Obj(*e, "ratePrompt.star4").Get<knack::Button>()->Press();
    EXPECT_EQ(prompt->Stars(), 4);
    // The chosen star's own label changes to the filled star character, so the choice is visible
    // on the button as well as in Stars().
    EXPECT_EQ(Obj(*e, "ratePrompt.star4").Get<knack::Label>()->text, "\u2605");
    Obj(*e, "ratePrompt.rateNow").Get<knack::Button>()->Press();
    EXPECT_FALSE(prompt->PanelShown());
    EXPECT_EQ(e->store().Get("isAppRated"), 1);
    EXPECT_FALSE(e->store().Dirty()) << "the answer is saved at once";
}

TEST(RatePrompt, ShiftKDeletesEveryKeyAndPlainKDoesNot) {
    TempDir dir;
    // Two presses in one script: a plain K in frames 3 and 4, then K inside a held Shift in frames
    // 10 to 12. The gap between them leaves room to check the store after the first and before the
    // second.
    std::string replay = dir.Write("k.replay",
                                   "3 key down K\n4 key up K\n"
                                   "10 key down LeftShift\n11 key down K\n12 key up K\n12 key up LeftShift\n");
    auto e = testing_support::StartEngine(
        {.replay = replay, .storeDir = (dir.path() / "s").string(), .sets = {{"level", 7}, {"isAppRated", 1}}});
    ASSERT_TRUE(e);
    // Eight frames take in the plain press and stop short of frame 10, where Shift goes down. The
    // second run of eight ends past frame 12, when the wipe has happened.
    RunFrames(*e, 8);
    EXPECT_FALSE(Logged(*e, "Deleted key"));
    EXPECT_EQ(e->store().Get("level"), 7) << "a plain k keeps the progress";
    RunFrames(*e, 8);
    EXPECT_TRUE(Logged(*e, "Deleted key"));
    // Empty means that the start counter written by the game itself is gone too, not just the two
    // values set by the test. The store not being dirty shows that the deletion has also been
    // saved.
    EXPECT_TRUE(e->store().Entries().empty());
    EXPECT_FALSE(e->store().Dirty());
}

TEST(RatePanelRule, ShowsAfterTenSecondsWhileUnratedAndComesBack) {
    struct Case {
        const char* loaded;
        const char* ruleFor;
        int rated;
        bool shows;
    };
    // The third row loads scene 7 while the rule is told 12, so the panel must stay hidden
    // although the game is unrated. The second row has matching scenes but a rated game.
    const Case cases[] = {{"7", "7", 0, true}, {"7", "7", 1, false}, {"7", "12", 0, false}, {"16", "16", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + "/" + c.ruleFor + "/" + std::to_string(c.rated));
        TempDir dir;
        // The panel starts inactive in the scene text, so if it is found active later, the rule
        // has shown it.
        std::string scene = std::string(R"({"objects": [
          {"id": "ratePanel", "active": false, "components": [{"type": "Panel"}]},
          {"id": "controller", "components": [{"type": "RateRuleFixture", "scene": ")") + c.ruleFor +
                            R"(", "ratePanel": "ratePanel"}]}]})";
        auto scenes = testing_support::MakeScenesDir(dir, {{std::string(c.loaded) + ".json", scene}});
        auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "s").string(), c.loaded);
        ASSERT_TRUE(e);
        e->store().Set("isAppRated", c.rated);
        knack::Object& panel = Obj(*e, "ratePanel");
        // Checks the panel after every frame up to 9.9 s, so showing it early and hiding it again
        // would also fail. The twelve frames after the loop, 0.2 s at 60 a second, carry the clock
        // past 10 s.
        while (e->clock().gameTime < 9.9) {
            e->Frame();
            ASSERT_FALSE(panel.ActiveSelf()) << e->clock().gameTime;
        }
        RunFrames(*e, 12);
        EXPECT_EQ(panel.ActiveSelf(), c.shows);
        // Hides the panel by hand. Where the rule applies it must be back after a single frame, so
        // the rule is a condition that is kept up and not a one-time event; in the other rows it
        // simply stays hidden.
        panel.SetActive(false);
        RunFrames(*e, 1);
        EXPECT_EQ(panel.ActiveSelf(), c.shows) << "back on the next frame";
    }
}

TEST(MenuControls, BackToMenuClosePanelAndDiagnostics) {
    TempDir dir;
    const char* scene = R"({"objects": [
      {"id": "levelPanel", "active": false, "components": [{"type": "Panel"}]},
      {"id": "closer", "components": [{"type": "ClosePanel", "levelPanel": "levelPanel"}, {"type": "CloseWhenRestart"}]},
      {"id": "toMenu", "components": [{"type": "MenuScript"}]},
      {"id": "toMenu2", "components": [{"type": "UILoader"}]},
      {"id": "label", "components": [{"type": "Label", "text": "?"}]},
      {"id": "testButton", "components": [{"type": "Button"}]},
      {"id": "settingsTest", "components": [{"type": "SettingsTest", "test": "label", "testButton": "testButton"}]},
      {"id": "say", "components": [{"type": "debug_text"}, {"type": "Button",
         "onPress": [{"target": "say", "op": "debug_t", "arg": "hello there"}]}]}
    ]})";
    auto scenes = testing_support::MakeScenesDir(dir, {{"5.json", scene}});
    // Each operation gets its own engine because calling it leaves scene 5, and the timed panel
    // and the log checks need a fresh start.
    for (const char* op : {"MenuScript", "UILoader"}) {
        SCOPED_TRACE(op);
        auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "s").string(), "5");
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        // The scene file starts this panel inactive, so it is the controls that have shown it by
        // the end of the first frame.
        EXPECT_TRUE(Obj(*e, "levelPanel").ActiveSelf());
        // Together with the first frame this makes 297, just short of the 300 frames in 5 s. The
        // six further frames end at 303, so the panel must go within that narrow span.
        RunFrames(*e, 60 * 5 - 4);
        EXPECT_TRUE(Obj(*e, "levelPanel").ActiveSelf());
        RunFrames(*e, 6);
        EXPECT_FALSE(Obj(*e, "levelPanel").ActiveSelf()) << "hidden after 5 s";

        Obj(*e, "testButton").Get<knack::Button>()->Press();
        EXPECT_TRUE(Logged(*e, "Two"));
        EXPECT_FALSE(Logged(*e, "One"));
        EXPECT_EQ(Obj(*e, "label").Get<knack::Label>()->text, "Two");
        Obj(*e, "say").Get<knack::Button>()->Press();
        EXPECT_TRUE(Logged(*e, "hello there"));

        // Both menu objects carry a single component, so index 0 is the MenuScript or the UILoader
        // under test. The operation is called by name, the way a button's onPress entry in the
        // scene text names its "op".
        Obj(*e, std::string(op) == "MenuScript" ? "toMenu" : "toMenu2").Components()[0]->CallOperation("Menu");
        RunFrames(*e, 1);
        EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    }
}

namespace {

TEST(MenuLayout, ContentIsCentredAndSettingsSitInTheTopRightCorner) {
    TempDir dir;
    auto e = testing_support::StartEngine(knack::Options{.storeDir = dir.str()});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    const float middle = 1280 / 2.0f;
    for (const char* id : {"title", "subtitle", "startButton", "startCaption", "startOverButton", "settingsPanel"}) {
        const knack::Rect r = Obj(*e, id).Get<knack::UiElement>()->rect;
        EXPECT_FLOAT_EQ(r.x + r.w / 2, middle) << id;
    }
    // Rectangles are measured from the bottom left of the 1280 by 720 view, so the panel's top
    // edge is y + h and the top margin is what remains up to 720.
    const knack::Rect s = Obj(*e, "settingsButton").Get<knack::UiElement>()->rect;
    EXPECT_LE(1280 - (s.x + s.w), 30) << "right margin";
    EXPECT_LE(720 - (s.y + s.h), 30) << "top margin";
}

}  // namespace

namespace {

/// A click as the mouse gives it: down in one frame, up in the next, at a
/// game-view pixel.
void Click(knack::Engine& e, knack::Vec2 at) {
    // Press and release need a frame each for the controls to see both changes. The position is
    // set again with the release, so both halves of the click land on the same point, and a click
    // costs two frames.
    for (bool down : {true, false}) {
        e.SetInputObserver([&e, at, down](uint64_t, const knack::InputState&) {
            e.input().SetPointer(at);
            e.input().SetPointerButton(down);
        });
        e.Frame();
    }
    // Without this the last pointer state would be forced onto the frames that follow the click.
    e.SetInputObserver(nullptr);
}

// Gives the point whether or not a panel lies over the control, which lets the modal test aim at a
// button that is covered.
knack::Vec2 Centre(knack::Engine& e, const std::string& id) {
    knack::Rect r = Obj(e, id).Get<knack::UiElement>()->rect;
    return {r.x + r.w / 2, r.y + r.h / 2};
}

}  // namespace

// An open settings panel or rate prompt takes the pointer: the controls
// outside it, or under it, get no press, and the panel's own controls work.
TEST(ModalPanels, AnOpenPanelTakesThePointerFromTheControlsOutsideIt) {
    struct Case {
        const char* name;
        int gameOpens;       // stored starts before this one (3 or more opens the rate prompt)
        bool openSettings;
        const char* blocked;  // a control that must get no press
        const char* inside;   // a control of the open panel that still works
        const char* panel;    // the open panel, closed by `inside`
    };
    // A stored 2 becomes 3 at this start and brings up the rate prompt; a stored 0 becomes 1 and
    // does not, so the settings rows have just the one panel, opened by a click.
    const Case cases[] = {
        {"settings over the start button", 0, true, "startButton", "settingsClose", "settingsPanel"},
        {"settings: the settings button itself", 0, true, "settingsButton", "settingsClose", "settingsPanel"},
        {"rate prompt over the start button", 2, false, "startButton", "ratePrompt.later", "ratePrompt.panel"},
        {"rate prompt: no settings panel over it", 2, false, "settingsButton", "ratePrompt.later", "ratePrompt.panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto e = testing_support::StartEngine({.storeDir = (dir.path() / "s").string(),
                                               .sets = {{"gameOpenCounter", c.gameOpens}}});
        ASSERT_TRUE(e);
        // Past the prompt's first 0.3 s, from when presses on it count.
        RunFrames(*e, 30);
        if (c.openSettings) Click(*e, Centre(*e, "settingsButton"));
        ASSERT_TRUE(Obj(*e, c.panel).ActiveSelf());
        RunFrames(*e, 20);  // a panel takes presses 0.3 s after it appeared
        Click(*e, Centre(*e, c.blocked));
        RunFrames(*e, 2);
        EXPECT_EQ(e->world().ActiveSceneName(), "Menu") << "no level started under the panel";
        EXPECT_TRUE(Obj(*e, c.panel).ActiveSelf());
        // Matters most in the last row, where a click that got through to the settings button
        // would open the settings panel together with the prompt.
        EXPECT_FALSE(Obj(*e, "settingsPanel").ActiveSelf() && Obj(*e, "ratePrompt.panel").ActiveSelf())
            << "one panel at a time";
        Click(*e, Centre(*e, c.inside));
        EXPECT_FALSE(Obj(*e, c.panel).ActiveSelf()) << "the panel's own controls work";
        // Control check: the same start button reacts once the panel has gone. The earlier click
        // was therefore stopped by the panel and did not simply miss the button.
        Click(*e, Centre(*e, "startButton"));
        RunFrames(*e, 2);
        EXPECT_NE(e->world().ActiveSceneName(), "Menu") << "once closed, the start button works again";
    }
}

namespace {
struct WipeCase {
    const char* name;
    const char* key;  // pressed with Shift held
};
class WipeNotice : public testing::TestWithParam<WipeCase> {};
}  // namespace

// A wipe of the saved progress says so on screen for a moment; the key
// alone says nothing.
TEST_P(WipeNotice, AWipeShowsAShortNotice) {
    TempDir dir;
    std::string key = GetParam().key;
    // With R the script reads: R down in frame 3 and up in 4, Shift down in 10, R down in 11, both
    // up in 12. The letter from the case is spliced in, so it must be a key name that replays
    // understand.
    std::string replay = dir.Write("wipe.replay", "3 key down " + key + "\n4 key up " + key +
                                                      "\n10 key down LeftShift\n11 key down " + key + "\n12 key up " +
                                                      key + "\n12 key up LeftShift\n");
    auto e = testing_support::StartEngine(
        {.replay = replay, .storeDir = (dir.path() / "s").string(), .sets = {{"level", 7}, {"isAppRated", 1}}});
    ASSERT_TRUE(e);
    RunFrames(*e, 8);
    EXPECT_EQ(e->world().FindById("notice"), nullptr) << "a plain key wipes nothing and says nothing";
    // Fourteen frames in total, two or three after the letter goes down under Shift, so the notice
    // must appear almost at once.
    RunFrames(*e, 6);
    knack::Object* notice = e->world().FindById("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->ActiveInHierarchy());
    EXPECT_EQ(notice->Get<knack::Label>()->text, "Saved progress wiped");
    EXPECT_TRUE(e->store().Entries().empty());
    // After three more seconds the lookup itself must fail: the notice is removed from the world,
    // not just made inactive.
    RunFrames(*e, 60 * 3);
    EXPECT_EQ(e->world().FindById("notice"), nullptr) << "gone after a moment";
}

INSTANTIATE_TEST_SUITE_P(Menu, WipeNotice, testing::Values(WipeCase{"ShiftR", "R"}, WipeCase{"ShiftK", "K"}),
                         [](const testing::TestParamInfo<WipeCase>& i) { return std::string(i.param.name); });
