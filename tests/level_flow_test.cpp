// Saved progress and the level loader on the real menu scene, and the shared
// level-complete sequence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "game/flow/level_complete.h"
#include "game/flow/level_loader.h"
#include "platform/declare.h"
#include "platform/store.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeEngine;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::RunGame;
using testing_support::RunUntilScene;
using testing_support::TempDir;

namespace {

// Writes through a store of its own that is gone when this returns, so call it before MakeEngine
// on the same directory; the engine then starts with these values on disk. A failed ASSERT here
// only leaves this helper, and the calling test runs on.
void Preset(const TempDir& dir, const std::vector<std::pair<std::string, int>>& values) {
    Store s(dir.path(), nullptr);
    for (const auto& [k, v] : values) s.Set(k, v);
    ASSERT_TRUE(s.Save());
}

// The lookup is not checked for null, so call this only while the menu scene is loaded and its
// objects exist.
std::string Caption(Engine& e) { return e.world().FindById("startCaption")->Get<Label>()->text; }

// Calls the button directly, with no pointer input. The tests run at least one more frame before
// they look at the active scene.
void PressStart(Engine& e) { e.world().FindById("startButton")->Get<Button>()->Press(); }

struct BeginCase {
    int stored;
    const char* scene;    // what Begin loads ("Menu": nothing)
    const char* caption;  // the start button's caption
};

class BeginTest : public ::testing::TestWithParam<BeginCase> {};

// The value has to be on disk before the engine starts, since the first frame already sets the
// caption and logs the stored number. With 17 stored, the first log line is "17", the caption is
// "Continue" and one frame after the press scene "17" is active.
TEST_P(BeginTest, LoadsTheSceneOfTheStoredValue) {
    TempDir dir;
    Preset(dir, {{"level", GetParam().stored}});
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_EQ(Caption(*e), GetParam().caption);
    EXPECT_EQ(e->log().Lines().front(), std::to_string(GetParam().stored));
    PressStart(*e);
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), GetParam().scene);
}

// The values sit on the edges: 0 starts level 1, 2 is the lowest that reads "Continue", 20 is the
// last numbered scene here and 21 leads to "LAST". For 1, 22 and -1 the press must leave the menu
// in place.
INSTANTIATE_TEST_SUITE_P(StoredValues, BeginTest,
                         ::testing::Values(BeginCase{0, "1", "Play"}, BeginCase{1, "Menu", "Play"},
                                           BeginCase{2, "2", "Continue"}, BeginCase{17, "17", "Continue"},
                                           BeginCase{20, "20", "Continue"}, BeginCase{21, "LAST", "Continue"},
                                           BeginCase{22, "Menu", "Continue"}, BeginCase{-1, "Menu", "Play"}),
                         [](const auto& tc) {
                             // gtest allows no minus sign in a test name, so -1 becomes
                             // "StoredMinus1".
                             int n = tc.param.stored;
                             return (n < 0 ? "StoredMinus" : "Stored") + std::to_string(n < 0 ? -n : n);
                         });

TEST(LevelLoader, EnteringALevelSavesAtOnceAndLevelOneStoresNothing) {
    TempDir dir;
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    PressStart(*e);
    ASSERT_TRUE(RunUntilScene(*e, "1"));
    RunFrames(*e, 1);
    EXPECT_EQ(e->log().Lines().back(), "Added 1");
    EXPECT_FALSE(e->store().Has("level"));

    // Two frames follow, one for the load and one for the new scene's first frame, in which the
    // level is recorded.
    e->world().LoadScene("2");
    RunFrames(*e, 2);
    // Another process reads the file while this game still runs: the save
    // happened when "2" was entered, not at quit.
    auto r = RunGame({"--print-store", "--store", dir.str()});
    // Beside "level", the journey: 1 left for 2 (solved), 2 entered.
    EXPECT_EQ(r.out, "gameOpenCounter=1\nlevel=2\nlevelState1=3\nlevelState2=1\n");
    // The line logged on entering a level is the value from before it: 0 here, because level 1
    // stored nothing.
    EXPECT_EQ(e->log().Lines().back(), "0");
}

TEST(LevelLoader, RestartingALevelStoresNothingAndANewMenuLoaderTakesOver) {
    TempDir dir;
    auto e = MakeEngine(dir.str());
    ASSERT_TRUE(e);
    World& w = e->world();
    RunFrames(*e, 1);
    w.LoadScene("2");
    RunFrames(*e, 2);
    // Count goes on rising when old lines leave memory, so it serves as a mark where the size of
    // Lines() would not.
    uint64_t lines = e->log().Count();
    w.LoadScene(w.ActiveSceneIndex());  // what the restart button does
    RunFrames(*e, 3);
    EXPECT_EQ(e->log().Count(), lines) << "a restart must not record again";
    EXPECT_FALSE(e->store().Dirty());

    // Twenty visits of the menu leave one loader, not twenty-one.
    for (int visit = 0; visit < 20; ++visit) {
        w.LoadScene("Menu");
        RunFrames(*e, 2);  // the load, then the new menu's first frame
        ASSERT_EQ(w.ActiveSceneName(), "Menu");
    }
    // The loader outlives scene loads, so each visit to the menu brings a second one and one of
    // the two has to go.
    EXPECT_EQ(w.FindAll<game::LevelLoader>().size(), 1u);
    EXPECT_EQ(Caption(*e), "Continue");

    // Entering "2" again records it once and does not save the unchanged value
    // (a save renames a new file over the old one).
    struct stat before {};
    // Files are compared by inode, because saving the same value again would leave identical
    // contents. The mark must be taken before the press that enters "2".
    ASSERT_EQ(stat(e->store().FilePath().c_str(), &before), 0);
    lines = e->log().Count();
    PressStart(*e);
    ASSERT_TRUE(RunUntilScene(*e, "2"));
    RunFrames(*e, 1);
    struct stat after {};
    ASSERT_EQ(stat(e->store().FilePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the unchanged value was saved again";
    w.LoadScene("3");
    ASSERT_TRUE(RunUntilScene(*e, "3"));
    RunFrames(*e, 1);
    // One line per entered level: the old value 2 on entering "2" and on entering "3".
    EXPECT_EQ(e->log().Since(lines), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(e->store().Get("level"), 3);
    EXPECT_EQ(w.FindAll<game::LevelLoader>().size(), 1u);
}

TEST(LevelLoader, ShiftRWipesEveryKeyAndPlainRDoesNot) {
    TempDir dir;
    // Keys besides "level" are preset so that a wipe of the level alone would fail the test.
    Preset(dir, {{"level", 5}, {"gameOpenCounter", 3}, {"isAppRated", 1}});
    std::string replay = dir.Write("wipe.replay",
                                   "# a plain r turns draggables and must keep the progress\n"
                                   "2 key down R\n3 key up R\n"
                                   "10 key down LeftShift\n11 key down R\n12 key up R\n12 key up LeftShift\n");
    auto e = MakeEngine(dir.str(), "Menu", replay);
    ASSERT_TRUE(e);
    // Eight frames take in the plain R at 2 and 3 but stop short of the Shift at 10; the next
    // eight run past the last key event at 12.
    RunFrames(*e, 8);
    EXPECT_EQ(e->store().Get("level"), 5);
    RunFrames(*e, 8);
    EXPECT_TRUE(e->store().Entries().empty());
    // Read by a second run while the engine is still alive, so the wipe must have reached the file
    // already.
    auto r = RunGame({"--print-store", "--store", dir.str()});
    EXPECT_EQ(r.out, "");
}

TEST(LevelLoader, StartOverResetsAndReturnsToTheMenu) {
    TempDir dir;
    Preset(dir, {{"level", 21}});
    auto e = MakeEngine(dir.str(), "LAST");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    EXPECT_TRUE(e->world().FindAll<game::LevelLoader>().empty()) << "the end scene brings no loader of its own";
    e->world().FindById("startOverButton")->Get<Button>()->Press();
    ASSERT_TRUE(RunUntilScene(*e, "Menu"));
    RunFrames(*e, 1);
    // The default of -9 tells a stored 0 from a missing key.
    EXPECT_EQ(e->store().Get("level", -9), 0);
    EXPECT_EQ(Caption(*e), "Play");
    PressStart(*e);
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "1");
}

// --- The level-complete sequence ---------------------------------------------

/// A fixture controller: each Trigger starts the sequence again, as the door
/// contacts and per-frame checks of the real controllers do.
class Finisher : public Component {
public:
    Ref<AudioSource> completed;
    // Has no effect while switchOn is set, as Trigger tests that first.
    bool once = false;
    bool switchOn = false;
    // Seconds between the feedback and the load.
    float wait = 0.5f;
    // Left out of the scene, it makes "4" lead to "5"; a name such as "LAST" leads there instead.
    std::string next;
    // Each call starts a further routine beside those still waiting. All of them get the address
    // of the same ding_, so what one leaves in it is seen by the next, and the component must
    // outlive them.
    void Trigger() {
        game::Feedback f = switchOn ? game::Feedback::SwitchOn : once ? game::Feedback::PlayOnce : game::Feedback::Play;
        StartRoutine(game::CompleteLevel(*this, completed, &ding_, game::Completion{f, wait, next}));
    }

private:
    bool ding_ = true;
};

// Registers the names that the scene JSON below uses. It is a namespace-scope constant so that it
// is set up before any test loads a scene.
const auto kFinisher = Declare<Finisher>("Finisher")
    .Field("completed", &Finisher::completed)
    .Field("once", &Finisher::once)
    .Field("switchOn", &Finisher::switchOn)
    .Field("wait", &Finisher::wait)
    .Field("next", &Finisher::next)
    .Op("Trigger", &Finisher::Trigger);

struct CompleteCase {
    const char* name;
    // Pasted behind the "completed" field, so it is either empty or starts with a comma.
    const char* finisher;   // extra fields of the Finisher
    const char* loaded;     // scene after the first wait
};

class CompleteTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteTest, FeedbackAtOnceThenOneLoadAfterTheFirstWait) {
    TempDir dir;
    std::string finisher = std::string(R"({"type": "Finisher", "completed": "sound")") + GetParam().finisher + "}";
    // The SwitchOn case needs a source that starts disabled and plays on being enabled; the other
    // cases play an enabled one. The choice hangs on the case's name, so renaming that case
    // changes the scene.
    std::string scene = R"({"objects": [{"id": "sound", "components": [{"type": "AudioSource", "clip": "chime")" +
                        std::string(std::string(GetParam().name) == "SwitchOn" ?
                                    R"(, "playWhenSwitchedOn": true, "enabled": false)" : "") +
                        R"(}]}, {"id": "c", "components": [)" + finisher + "]}]}";
    std::string scenes = MakeScenesDir(dir, {{"4.json", scene}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "4");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    auto* f = e->world().FindById("c")->Get<Finisher>();
    auto* sound = e->world().FindById("sound")->Get<AudioSource>();
    f->Trigger();
    // No frame has run since Trigger, so the routine must get as far as its feedback inside
    // StartRoutine.
    EXPECT_EQ(sound->PlayCount(), 1) << "feedback comes at once";
    RunFrames(*e, 12);  // 0.2 s later a second contact
    f->Trigger();
    // 12 + 17 = 29 frames are 0.483 s after the first contact, and two more make 0.517 s. The
    // second contact's own wait would end only at 0.7 s, so the load seen here belongs to the
    // first, and a contact must not restart the wait.
    RunFrames(*e, 17);  // just short of 0.5 s after the first
    EXPECT_EQ(e->world().ActiveSceneName(), "4");
    RunFrames(*e, 2);
    EXPECT_EQ(e->world().ActiveSceneName(), GetParam().loaded);
}

TEST(LevelComplete, PlaysTwiceUnguardedOnceGuardedAndNeverWritesTheStore) {
    for (bool once : {false, true}) {
        TempDir dir;
        std::string scene = std::string(R"({"objects": [{"id": "sound", "components": [{"type": "AudioSource", "clip": "chime"}]},
            {"id": "c", "components": [{"type": "Finisher", "completed": "sound", "once": )") +
                            (once ? "true" : "false") + "}]}]}";
        std::string scenes = MakeScenesDir(dir, {{"4.json", scene}});
        auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "4");
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        auto* f = e->world().FindById("c")->Get<Finisher>();
        auto* sound = e->world().FindById("sound")->Get<AudioSource>();
        f->Trigger();
        // Six frames are 0.1 s, so the second Trigger falls within the first one's wait of 0.5 s.
        RunFrames(*e, 6);
        f->Trigger();
        // Read before the load, since the sound belongs to scene "4" and its pointer must not be
        // used once that scene is gone.
        EXPECT_EQ(sound->PlayCount(), once ? 1 : 2);
        ASSERT_TRUE(RunUntilScene(*e, "5", 40));
        EXPECT_TRUE(e->store().Entries().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompleteTest,
                         ::testing::Values(CompleteCase{"NextByBuild", "", "5"},
                                           CompleteCase{"ByName", R"(, "next": "LAST")", "LAST"},
                                           CompleteCase{"SwitchOn", R"(, "switchOn": true)", "5"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
