// The whole game played from the menu with real input, in one run. Each
// level's own replay (tests/replays/levelN.replay, written from the first
// frame of its scene) is fed from the frame its scene starts, so the chain is
// exactly the levels' solves one after another; the stored progress is read as
// each scene is entered. A scene loaded under an ad (level 18's skip plays a
// video over "19") starts when the ad has closed: the game is paused under it,
// so the replay is fed by the frames the scene runs, not those the ad takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/replay.h"
#include "game/flow/journey.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Feeds each scene its own replay, shifted to the frame the scene started.
class Chain {
public:
    /// `scripts` maps a scene name to replay text; scenes without one get no input.
    Chain(Engine& e, std::map<std::string, std::string> scripts) : e_(e), scripts_(std::move(scripts)) {
        e_.SetInputObserver([this](uint64_t frame, const InputState&) { Feed(frame); });
    }
    ~Chain() { e_.SetInputObserver(nullptr); }

    struct Visit {
        std::string scene;
        int storedLevel = 0;  ///< "level" one frame after the scene was entered
    };
    const std::vector<Visit>& visits() const { return visits_; }
    const std::string& error() const { return error_; }

private:
    void Feed(uint64_t) {
        // This frame is paused when an ad covers the game as it begins.
        if (e_.world().sdk() && !e_.world().sdk()->Cover().empty()) return;
        uint64_t frame = running_++;
        const std::string& scene = e_.world().ActiveSceneName();
        if (pendingVisit_) {
            visits_.back().storedLevel = e_.store().Get("level");
            pendingVisit_ = false;
        }
        if (scene != scene_) {
            scene_ = scene;
            // A player lets go of the keys between levels: a key held into
            // the next level is not that level's until pressed again.
            for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
                if (e_.input().KeyHeld(static_cast<Key>(k))) e_.input().SetKey(static_cast<Key>(k), false);
            }
            visits_.push_back({scene, 0});
            pendingVisit_ = true;
            // A replay whose last lines come after its scene ended (a finger
            // held until the next level shows) plays them out in the next scene.
            leftover_.reset();
            if (replay_ && replay_->LastFrame() >= frame - start_) {
                leftover_ = std::move(replay_);
                leftoverStart_ = start_;
            }
            start_ = frame;
            replay_.reset();
            auto it = scripts_.find(scene);
            if (it != scripts_.end()) {
                replay_ = std::make_unique<Replay>();
                if (Status st = replay_->Parse(it->second, "replay of " + scene); !st) error_ = st.message();
            }
        }
        if (leftover_ && error_.empty()) {
            if (Status st = leftover_->Apply(frame - leftoverStart_, e_.input(), e_.world()); !st) error_ = st.message();
        }
        if (replay_ && error_.empty()) {
            if (Status st = replay_->Apply(frame - start_, e_.input(), e_.world()); !st) error_ = st.message();
        }
    }

    Engine& e_;
    std::map<std::string, std::string> scripts_;
    std::unique_ptr<Replay> replay_;
    std::unique_ptr<Replay> leftover_;  // the last scene's replay, still playing out
    std::string scene_;
    uint64_t start_ = 0;
    uint64_t leftoverStart_ = 0;
    uint64_t running_ = 0;  // frames the game ran, those under an ad left out
    bool pendingVisit_ = false;
    std::vector<Visit> visits_;
    std::string error_;
};

std::map<std::string, std::string> LevelReplays() {
    std::map<std::string, std::string> out;
    const std::string dir = std::string(KNACK_SOURCE_DIR) + "/tests/replays/";
    for (int n = 1; n <= 20; ++n) {
        std::string path = dir + "level" + std::to_string(n) + ".replay";
        if (std::filesystem::exists(path)) out[std::to_string(n)] = ReadFile(path);
    }
    return out;
}

// Press Play on the menu.
const char* kMenuPlay = "10 pointer down @startButton\n11 pointer up @startButton\n";

/// Runs frames until `scene` is active; false when `maxFrames` pass first.
bool RunTo(Engine& e, const Chain& chain, const std::string& scene, int maxFrames) {
    for (int i = 0; i < maxFrames && chain.error().empty(); ++i) {
        if (e.world().ActiveSceneName() == scene) {
            RunFrames(e, 2);  // the scene's first frame, then the one that reads the store
            return true;
        }
        e.Frame();
    }
    return false;
}

std::string Text(Engine& e, const std::string& id) { return e.world().FindById(id)->Get<Label>()->text; }

void Press(Engine& e, const std::string& id) { e.world().FindById(id)->Get<Button>()->Press(); }

/// Each level's state as the store holds it: "S" solved, "K" skipped, "R"
/// reached, "-" never entered; level 1 first.
std::string States(const Store& store) {
    std::string out;
    for (int n = 1; n <= game::kLevelCount; ++n) {
        switch (static_cast<game::LevelState>(store.Get(game::LevelStateKey(n)))) {
            case game::LevelState::Solved: out += 'S'; break;
            case game::LevelState::Skipped: out += 'K'; break;
            case game::LevelState::Reached: out += 'R'; break;
            default: out += '-'; break;
        }
    }
    return out;
}

std::string Road(const std::vector<Chain::Visit>& visits) {
    std::string s;
    for (const auto& v : visits) s += (s.empty() ? "" : " ") + v.scene + "(" + std::to_string(v.storedLevel) + ")";
    return s;
}

TEST(Playthrough, FromTheMenuThroughFifteenLevelsToTheEnd) {
    TempDir dir;
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    auto scripts = LevelReplays();
    scripts["Menu"] = kMenuPlay;
    Chain chain(*e, scripts);
    ASSERT_TRUE(RunTo(*e, chain, "LAST", 60 * 60 * 20)) << chain.error() << "\nroad: " << Road(chain.visits());

    // Every level from 1 to 15 was entered once, in order, and its number was
    // stored on entry (level 1 stores nothing; the end stores 21).
    std::vector<std::string> scenes;
    for (const auto& v : chain.visits()) scenes.push_back(v.scene);
    std::vector<std::string> expected{"Menu"};
    for (int n = 1; n <= 15; ++n) expected.push_back(std::to_string(n));
    expected.push_back("LAST");
    ASSERT_EQ(scenes, expected) << Road(chain.visits());
    for (const auto& v : chain.visits()) {
        int want = v.scene == "Menu" || v.scene == "1" ? 0 : v.scene == "LAST" ? 21 : std::stoi(v.scene);
        EXPECT_EQ(v.storedLevel, want) << "after entering " << v.scene;
    }

    // Solving 15 leads here with five levels never entered: the end scene
    // says so and offers the first of them instead of a finished game.
    EXPECT_EQ(States(e->store()), "SSSSSSSSSSSSSSS-----");
    EXPECT_EQ(e->store().Get(game::kGameFinishedKey), 1);
    EXPECT_EQ(Text(*e, "message"), "The end? Not yet!");
    EXPECT_EQ(Text(*e, "thanks"), "15 riddles solved. 5 more wait for you.");
    ASSERT_TRUE(e->world().FindById("playNextButton")->ActiveInHierarchy());
    EXPECT_EQ(Text(*e, "playNextButton"), "Play level 16");
    Press(*e, "playNextButton");
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "16", 5));
    RunFrames(*e, 1);
    EXPECT_EQ(e->store().Get("level"), 16) << "the loader records 16 as ever";

    // Back in the menu, the list has every level open: 16 reached, the rest new.
    Press(*e, "menuButton");
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "Menu", 5));
    RunFrames(*e, 1);
    Press(*e, "levelsButton");
    RunFrames(*e, 1);
    EXPECT_EQ(Text(*e, "levelListSummary"), "15 solved · 0 skipped · 5 to go");
    auto tile = [&](int n) { return e->world().FindById("levelTile" + std::to_string(n)); };
    EXPECT_EQ(tile(16)->GetAll<Label>()[1]->text, "Reached");
    EXPECT_EQ(tile(18)->GetAll<Label>()[1]->text, "New");
    EXPECT_TRUE(tile(18)->Get<Button>()->interactable);
    tile(18)->Get<Button>()->Press();
    EXPECT_TRUE(testing_support::RunUntilScene(*e, "18", 5));
}

TEST(Playthrough, FromLevelSixteenContinuedToTheEnd) {
    TempDir dir;
    {
        auto seed = MakeEngine(dir.str());
        ASSERT_TRUE(seed);
        seed->store().Set("level", 16);
        ASSERT_TRUE(seed->store().Save());
    }
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    auto scripts = LevelReplays();
    scripts["Menu"] = kMenuPlay;  // the start button reads "Continue" and loads "16"
    Chain chain(*e, scripts);
    ASSERT_TRUE(RunTo(*e, chain, "LAST", 60 * 60 * 10)) << chain.error() << "\nroad: " << Road(chain.visits());
    std::vector<std::string> scenes;
    for (const auto& v : chain.visits()) scenes.push_back(v.scene);
    EXPECT_EQ(scenes, (std::vector<std::string>{"Menu", "16", "17", "18", "19", "20", "LAST"})) << Road(chain.visits());
    for (const auto& v : chain.visits()) {
        if (v.scene == "Menu") continue;
        EXPECT_EQ(v.storedLevel, v.scene == "LAST" ? 21 : std::stoi(v.scene)) << "after entering " << v.scene;
    }

    // The store held only "level" = 16, as stores written before the journey
    // was kept: the road before 16 reads as solved, and so does 18, whose
    // riddle is asking the hint button for help.
    EXPECT_EQ(States(e->store()), "SSSSSSSSSSSSSSSSSSSS");
    EXPECT_EQ(Text(*e, "message"), "You finished the game!");
    EXPECT_EQ(Text(*e, "thanks"), "Every riddle solved. Thank you for playing.");
    EXPECT_FALSE(e->world().FindById("playNextButton")->ActiveInHierarchy());
}

}  // namespace
