// The journey through the levels on the real scenes: what each level's state
// becomes as the player solves, skips, restarts or leaves it, how stores
// written before the journey was kept read, the menu's level list, and what
// the end scene says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/replay.h"
#include "game/flow/journey.h"
#include "game/hints_ads/hint_script.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using game::LevelState;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::TempDir;

namespace {

void Preset(const TempDir& dir, const std::vector<std::pair<std::string, int>>& values) {
    Store s(dir.path(), nullptr);
    for (const auto& [k, v] : values) s.Set(k, v);
    ASSERT_TRUE(s.Save());
}

/// Store entries for a road written as one letter per level, level 1 first:
/// "S" solved, "K" skipped, "R" reached, "-" never entered.
std::vector<std::pair<std::string, int>> Road(const std::string& road) {
    std::vector<std::pair<std::string, int>> out;
    for (size_t i = 0; i < road.size(); ++i) {
        int v = road[i] == 'S' ? 3 : road[i] == 'K' ? 2 : road[i] == 'R' ? 1 : 0;
        if (v) out.push_back({game::LevelStateKey(static_cast<int>(i) + 1), v});
    }
    return out;
}

/// The road as the store holds it, in the letters of Road().
std::string StoredRoad(const Store& store) {
    std::string out;
    for (int n = 1; n <= game::kLevelCount; ++n) out += "-RKS"[std::clamp(store.Get(game::LevelStateKey(n)), 0, 3)];
    return out;
}

Object* Find(Engine& e, const std::string& id) {
    Object* o = e.world().FindById(id);
    EXPECT_TRUE(o) << "no object " << id;
    return o;
}
std::string Text(Engine& e, const std::string& id) { return Find(e, id)->Get<Label>()->text; }
void Press(Engine& e, const std::string& id) { Find(e, id)->Get<Button>()->Press(); }

Object* Tile(Engine& e, int n) { return Find(e, "levelTile" + std::to_string(n)); }
std::string TileCaption(Engine& e, int n) { return Tile(e, n)->GetAll<Label>().at(1)->text; }
bool ListShown(Engine& e) { return Find(e, "levelListPanel")->ActiveInHierarchy(); }

/// Every tile's caption, as one line ("Solved Skipped Locked ...").
std::string TileCaptions(Engine& e) {
    std::string out;
    for (int n = 1; n <= game::kLevelCount; ++n) out += (n > 1 ? " " : "") + TileCaption(e, n);
    return out;
}

void OpenList(Engine& e) {
    Press(e, "levelsButton");
    RunFrames(e, 1);
}

/// Skips the active level through its hint button, as a player does once a
/// video is ready: the first press shows the hint (or skips at once), the
/// second skips.
/// Leaves the level through its hint button: a level with a hint text shows
/// it on the first press and skips on the second; one without skips at once.
/// The level goes after the video the press plays and a short moment.
void SkipWithTheHintButton(Engine& e) {
    game::HintScript::instance->AvailableAd();
    Press(e, "hintButton");
    knack::Object* panel = e.world().FindById("hintPanel");
    if (panel && panel->ActiveInHierarchy()) Press(e, "hintButton");
}

/// Plays a level's own replay (written from the first frame of its scene)
/// from now on, until its scene is left.
class LevelReplay {
public:
    LevelReplay(Engine& e, const std::string& name) : e_(e) {
        EXPECT_TRUE(replay_.Load(testing_support::ReplayPath(name)));
        scene_ = e.world().ActiveSceneName();
        e_.SetInputObserver([this](uint64_t frame, const InputState&) {
            if (e_.world().ActiveSceneName() != scene_) return;
            if (!started_) start_ = frame, started_ = true;
            (void)replay_.Apply(frame - start_, e_.input(), e_.world());
        });
    }
    ~LevelReplay() { e_.SetInputObserver(nullptr); }

private:
    Engine& e_;
    Replay replay_;
    std::string scene_;
    uint64_t start_ = 0;
    bool started_ = false;
};

}  // namespace

// --- Stores written before the journey was kept -------------------------------

struct OldStore {
    int level;             // the only progress such a store has
    const char* road;      // what it reads as, in the letters of Road()
    const char* captions;  // the first eight tiles of the level list
    const char* begins;    // the scene the start button loads ("Menu": none)
};

class OldStoreTest : public ::testing::TestWithParam<OldStore> {};

TEST_P(OldStoreTest, ReadsAsItsSavedLevelImpliesAndStartsWhereItDid) {
    const OldStore& c = GetParam();
    TempDir dir;
    Preset(dir, {{"level", c.level}, {"gameOpenCounter", 4}, {"isAppRated", 1}});
    {
        auto e = MakeEngine(dir.str());
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        EXPECT_EQ(StoredRoad(e->store()), c.road);
        EXPECT_EQ(e->store().Get(game::kGameFinishedKey), c.level == 21 ? 1 : 0);
        // The keys it had read as before.
        EXPECT_EQ(e->store().Get("level"), c.level);
        EXPECT_EQ(e->store().Get("isAppRated"), 1);
        OpenList(*e);
        EXPECT_EQ(TileCaptions(*e).substr(0, std::string(c.captions).size()), c.captions);
    }
    // The next start reads the same road (now from its own keys) and the
    // start button still goes where "level" says.
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), c.road);
    Press(*e, "startButton");
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), c.begins);
}

INSTANTIATE_TEST_SUITE_P(
    SavedLevels, OldStoreTest,
    ::testing::Values(OldStore{0, "--------------------", "New Locked Locked", "1"},
                      OldStore{2, "SR------------------", "Solved Reached Locked", "2"},
                      OldStore{7, "SSSSSSR-------------", "Solved Solved Solved Solved Solved Solved Reached Locked", "7"},
                      // "LAST": 15 leads there, so 16 to 20 may never have been entered; all are open.
                      OldStore{21, "SSSSSSSSSSSSSSS-----", "Solved Solved", "LAST"},
                      // Values the game never writes imply nothing.
                      OldStore{1, "--------------------", "New Locked", "Menu"},
                      OldStore{-3, "--------------------", "New Locked", "Menu"}),
    [](const auto& tc) {
        int n = tc.param.level;
        return (n < 0 ? "LevelMinus" : "Level") + std::to_string(n < 0 ? -n : n);
    });

// --- The level list ------------------------------------------------------------

TEST(LevelList, TilesShowEachStateAndOnlyOpenOnesPlay) {
    TempDir dir;
    auto road = Road("SKR");
    road.push_back({"level", 3});
    Preset(dir, road);
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_FALSE(ListShown(*e)) << "the menu opens without its list";
    OpenList(*e);
    ASSERT_TRUE(ListShown(*e));
    EXPECT_EQ(TileCaptions(*e).substr(0, 36), "Solved Skipped Reached Locked Locked");
    EXPECT_EQ(Text(*e, "levelListSummary"), "1 solved · 1 skipped · 18 to go");
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(Tile(*e, n)->Get<Button>()->interactable, n <= 3) << "tile " << n;

    // A locked tile refuses; the list stays.
    Press(*e, "levelTile4");
    Tile(*e, 4)->Get<Button>()->onPress.Invoke();  // even when its press reaches the list
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    EXPECT_TRUE(ListShown(*e));

    // Escape goes back to the menu; the list opens again on the same states.
    testing_support::FrameWith(*e, [](InputState& in) { in.SetKey(Key::Escape, true); });
    testing_support::FrameWith(*e, [](InputState& in) { in.SetKey(Key::Escape, false); });
    EXPECT_FALSE(ListShown(*e));
    OpenList(*e);
    EXPECT_TRUE(ListShown(*e));

    // A solved level plays again; entering it is recorded as ever.
    Press(*e, "levelTile1");
    ASSERT_TRUE(RunUntilScene(*e, "1", 3));
    RunFrames(*e, 1);
    EXPECT_EQ(e->store().Get("level"), 3) << "entering 1 stores no \"level\"";
    EXPECT_EQ(StoredRoad(e->store()).substr(0, 3), "SKR") << "playing a level again keeps its state";
}

TEST(LevelList, BackButtonClosesAndTheStartButtonIsCoveredWhileOpen) {
    TempDir dir;
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    OpenList(*e);
    // A click where the start button lies, under the open list, does nothing.
    Rect start = Find(*e, "startButton")->Get<Button>()->rect;
    testing_support::FrameWith(*e, [&](InputState& in) {
        in.SetPointer(start.Center());
        in.SetPointerButton(true);
    });
    testing_support::FrameWith(*e, [&](InputState& in) { in.SetPointerButton(false); });
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    Press(*e, "levelListBack");
    RunFrames(*e, 1);
    EXPECT_FALSE(ListShown(*e));
}

TEST(LevelList, AfterTheEndEveryLevelIsOpen) {
    TempDir dir;
    auto road = Road("SSSSSSSSSSSSSSS");
    road.push_back({"level", 21});
    road.push_back({game::kGameFinishedKey, 1});
    Preset(dir, road);
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    OpenList(*e);
    EXPECT_EQ(TileCaption(*e, 15), "Solved");
    for (int n = 16; n <= 20; ++n) {
        EXPECT_EQ(TileCaption(*e, n), "New");
        EXPECT_TRUE(Tile(*e, n)->Get<Button>()->interactable) << "tile " << n;
    }
    Press(*e, "levelTile18");
    ASSERT_TRUE(RunUntilScene(*e, "18", 3));
    RunFrames(*e, 1);
    EXPECT_EQ(e->store().Get("level"), 18);
    EXPECT_EQ(StoredRoad(e->store()).substr(15), "--R--");
}

// --- Recording the road on the real levels ---------------------------------------

TEST(Journey, LeavingALevelRecordsSolvedOrSkippedAndNothingElseDoes) {
    TempDir dir;
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    Press(*e, "startButton");
    ASSERT_TRUE(RunUntilScene(*e, "1", 3));
    RunFrames(*e, 2);
    EXPECT_EQ(StoredRoad(e->store()), "R-------------------");

    // Skipped through the hint button: 1 skipped, 2 reached.
    SkipWithTheHintButton(*e);
    ASSERT_TRUE(RunUntilScene(*e, "2", 60 * 70));
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), "KR------------------");

    // A restart and the menu button leave level 2 unsolved.
    Press(*e, "restartButton");
    RunFrames(*e, 3);
    Press(*e, "menuButton");
    ASSERT_TRUE(RunUntilScene(*e, "Menu", 3));
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), "KR------------------");

    // Level 1 played again from the list and solved with real input: solved.
    OpenList(*e);
    Press(*e, "levelTile1");
    ASSERT_TRUE(RunUntilScene(*e, "1", 3));
    {
        LevelReplay solve(*e, "level1.replay");
        ASSERT_TRUE(RunUntilScene(*e, "2", 60 * 60));
    }
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), "SR------------------");

    // Solved once, it stays solved when skipped later.
    Press(*e, "menuButton");
    ASSERT_TRUE(RunUntilScene(*e, "Menu", 3));
    RunFrames(*e, 1);
    OpenList(*e);
    Press(*e, "levelTile1");
    ASSERT_TRUE(RunUntilScene(*e, "1", 3));
    RunFrames(*e, 1);
    SkipWithTheHintButton(*e);
    ASSERT_TRUE(RunUntilScene(*e, "2", 60 * 70));
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), "SR------------------");
    EXPECT_EQ(e->store().Get("level"), 2);
}

TEST(Journey, SkippingTwentyIsCountedByTheEndSceneItLeadsTo) {
    TempDir dir;
    Preset(dir, {{game::kGameFinishedKey, 1}});
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    OpenList(*e);
    Press(*e, "levelTile20");
    ASSERT_TRUE(RunUntilScene(*e, "20", 3));
    RunFrames(*e, 2);
    SkipWithTheHintButton(*e);  // level 20 has no hint text: the first press skips
    ASSERT_TRUE(RunUntilScene(*e, "LAST", 60 * 70));
    RunFrames(*e, 1);
    EXPECT_EQ(StoredRoad(e->store()), "-------------------K");
    EXPECT_EQ(Text(*e, "thanks"), "0 riddles solved and 1 skipped. 19 more wait for you.");
    EXPECT_EQ(Text(*e, "playNextButton"), "Play level 1");
}

// --- The end scene ------------------------------------------------------------------

struct EndCase {
    const char* name;
    const char* road;      // in the letters of Road()
    const char* headline;
    const char* summary;
    const char* playNext;  // the play button's caption; null: no button
};

class EndSceneTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSceneTest, SaysHowTheJourneyWent) {
    const EndCase& c = GetParam();
    TempDir dir;
    auto road = Road(c.road);
    road.push_back({"level", 21});
    road.push_back({game::kGameFinishedKey, 1});
    Preset(dir, road);
    auto e = MakeEngine(dir.str(), "LAST");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    EXPECT_EQ(Text(*e, "message"), c.headline);
    EXPECT_EQ(Text(*e, "thanks"), c.summary);
    Object* play = Find(*e, "playNextButton");
    ASSERT_EQ(play->ActiveInHierarchy(), c.playNext != nullptr);
    // The menu and start-over buttons make room for the play button, and
    // never lie under it.
    Rect menu = Find(*e, "menuButton")->Get<Button>()->rect;
    if (c.playNext) {
        EXPECT_EQ(Text(*e, "playNextButton"), c.playNext);
        Rect p = play->Get<Button>()->rect;
        EXPECT_LE(menu.y + menu.h, p.y);
        Press(*e, "playNextButton");
        RunFrames(*e, 1);
        EXPECT_EQ(e->world().ActiveSceneName(), std::string(c.playNext).substr(11));
    } else {
        Press(*e, "menuButton");
        RunFrames(*e, 1);
        EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EndSceneTest,
    ::testing::Values(
        EndCase{"AllSolved", "SSSSSSSSSSSSSSSSSSSS", "You finished the game!", "Every riddle solved. Thank you for playing.",
                nullptr},
        EndCase{"SomeSkipped", "SSSSSSSKSSSSSSSSSKSS", "You finished the game!",
                "18 riddles solved and 2 skipped. Thank you for playing.", nullptr},
        EndCase{"OneSolved", "KKKKKKKKKKKKKKKKKKKS", "You finished the game!",
                "1 riddle solved and 19 skipped. Thank you for playing.", nullptr},
        EndCase{"FifteenLeadsHere", "SSSSSSSSSSSSSSS-----", "The end? Not yet!", "15 riddles solved. 5 more wait for you.",
                "Play level 16"},
        EndCase{"OneReachedWaits", "SKSSSSSSSSSSSSSRSSSS", "The end? Not yet!",
                "18 riddles solved and 1 skipped. 1 more waits for you.", "Play level 16"},
        EndCase{"FirstWaitingIsEarly", "SS-SSSSSSSSSSSSKKKKK", "The end? Not yet!",
                "14 riddles solved and 5 skipped. 1 more waits for you.", "Play level 3"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(EndScene, AStoreWithOnlyTheEndSavedReadsAsFifteenSolved) {
    TempDir dir;
    Preset(dir, {{"level", 21}});
    auto e = MakeEngine(dir.str(), "LAST");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    EXPECT_EQ(Text(*e, "thanks"), "15 riddles solved. 5 more wait for you.");
    EXPECT_EQ(Text(*e, "playNextButton"), "Play level 16");
}

TEST(EndScene, StartOverRestartsTheRoadAndKeepsTheLevelList) {
    TempDir dir;
    auto road = Road("SSSSSSSSSSSSSSSSSKSS");
    road.push_back({"level", 21});
    road.push_back({game::kGameFinishedKey, 1});
    Preset(dir, road);
    auto e = MakeEngine(dir.str(), "LAST");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Press(*e, "startOverButton");
    ASSERT_TRUE(RunUntilScene(*e, "Menu", 3));
    RunFrames(*e, 1);
    EXPECT_EQ(e->store().Get("level", -9), 0);
    EXPECT_EQ(Text(*e, "startCaption"), "Play");
    OpenList(*e);
    EXPECT_EQ(TileCaption(*e, 18), "Skipped");
    EXPECT_EQ(Text(*e, "levelListSummary"), "19 solved · 1 skipped · 0 to go");
}
