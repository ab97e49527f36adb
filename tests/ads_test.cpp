// The video poller and the ad manager against the SDK stand-ins: availability
// in real time, show results, full-screen and rewarded-video life cycles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "game/hints_ads/admanager.h"
#include "game/hints_ads/hint_script.h"
#include "game/hints_ads/play_video_ad.h"
#include "platform/declare.h"
#include "platform/ui.h"
#include "sdk/standins.h"
#include "support/test_support.h"

using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

/// Counts the scene events bound to it.
class AdsTestCounter : public knack::Component {
public:
    // Each handler adds one, so a test can tell an event raised twice from one raised once.
    int available = 0, success = 0, fail = 0;
    void Available() { ++available; }
    void Success() { ++success; }
    void Fail() { ++fail; }
};
// The type and op names given here must match the strings in PollerScene, since the scene refers
// to this component and its handlers by name only.
const auto kCounter = knack::Declare<AdsTestCounter>("AdsTestCounter")
    .Op("Available", &AdsTestCounter::Available)
    .Op("Success", &AdsTestCounter::Success)
    .Op("Fail", &AdsTestCounter::Fail);

// Builds a scene with one button, one counter and one poller, whose three events are bound to the
// counter's ops. `rewarded` is spliced in as a bare JSON true or false, so it must stay outside
// the quotes of the raw strings.
std::string PollerScene(bool rewarded) {
    return std::string(R"({"objects": [
  {"id": "watch", "components": [{"type": "Button", "rect": [0, 0, 100, 50]}]},
  {"id": "counter", "components": [{"type": "AdsTestCounter"}]},
  {"id": "poller", "components": [{"type": "PlayVideoAd", "watchAdButton": "watch", "rewardedAd": )") +
           (rewarded ? "true" : "false") + R"(,
     "onAdAvailable": [{"target": "counter", "op": "Available"}],
     "onAdSuccess": [{"target": "counter", "op": "Success"}],
     "onAdFail": [{"target": "counter", "op": "Fail"}]}]}
]})";
}

// Serves as 3.json, 4.json and Menu.json in the tests below. It holds no hint panel and no
// HintScript, which the menu test depends on.
const char* kManagerScene = R"({"objects": [
  {"id": "adManager", "components": [{"type": "DontDestry6"}, {"type": "Admanager"}]}
]})";

knack::StandIns& Sdk(knack::Engine& e) { return *knack::StandInsOf(e.world()); }
// This and Poller look the object up by its id in PollerScene, so they fit only engines started on
// that scene. The references end with the engine, so fetch them again after each Start.
AdsTestCounter& Counter(knack::Engine& e) { return *e.world().FindById("counter")->Get<AdsTestCounter>(); }
game::PlayVideoAd& Poller(knack::Engine& e) { return *e.world().FindById("poller")->Get<game::PlayVideoAd>(); }
// Compares whole lines, not parts of them: the expected text must match the logged line to the
// last character, including missing spaces as in "Successful Reward10 coins".
bool Logged(knack::Engine& e, const std::string& line) {
    const auto& l = e.log().Lines();
    return std::count(l.begin(), l.end(), line) > 0;
}
long Count(knack::Engine& e, const std::string& line) {
    const auto& l = e.log().Lines();
    return std::count(l.begin(), l.end(), line);
}

/// Starts engines on scenes of the test's own, each in a folder of its own
/// with the store beside the scenes.
class AdsScene : public ::testing::Test {
protected:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    /// A headless engine on `scene` with the stand-ins set by `sdkSets`,
    /// reading the scene files `files` (the game's own scenes when none), or
    /// null with a test failure when it does not start. The engine started
    /// before, if any, is closed first.
    knack::Engine* Start(const std::string& scene, const Pairs& files, Pairs sdkSets = {}) {
        // The old engine must go before its folder is replaced on the next line, because its store
        // and scene files live there.
        engine_.reset();
        // A new folder for every start gives each case of a loop an empty store, so nothing saved
        // by one case reaches the next.
        dir_ = std::make_unique<TempDir>();
        engine_ = testing_support::StartEngine(
            {.scene = scene,
             .storeDir = (dir_->path() / "s").string(),
             .scenesDir = files.empty() ? std::string() : testing_support::MakeScenesDir(*dir_, files),
             .sdkSets = std::move(sdkSets)});
        // The fixture keeps ownership. The pointer is good until the next Start or the end of the
        // test.
        return engine_.get();
    }

private:
    // Declared before engine_ because members are destroyed in reverse order: the engine closes
    // first, while its folder is still held.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<knack::Engine> engine_;
};

}  // namespace

// The fixtures share their names with the game's classes, and inside a TEST_F body the plain name
// means the fixture. That is why the tests write game::PlayVideoAd and game::Admanager in full.
class PlayVideoAd : public AdsScene {};
class Admanager : public AdsScene {};

// With no ready delay the tests fall at about 0.5, 1.5, 2.5, 3.5 and 4.5 s, so the fill can be
// switched between two of them and the button watched for when it follows.
TEST_F(PlayVideoAd, PollsAtHalfASecondThenEverySecondAndReportsEachChangeOnce) {
    knack::Engine* e = Start("3", {{"3.json", PollerScene(true)}}, {{"video.readyDelay", "0"}});
    ASSERT_TRUE(e);
    auto& watch = *e->world().FindById("watch")->Get<knack::Button>();
    RunFrames(*e, 1);
    EXPECT_FALSE(watch.interactable);
    // Times are taken from the end of the first frame. The tolerance of 0.02 s used below is a
    // little more than one frame of 1/60 s.
    double start = e->clock().realTime;
    // Record the real times at which the button changes.
    std::vector<double> changes;
    bool last = false;
    for (int f = 0; f < 60 * 8; ++f) {
        double t = e->clock().realTime - start;
        // The window spans several frames, and setting the same value again changes nothing. It
        // lies between the tests at 1.5 and 2.5 s, so the button must change at 2.5 and not at
        // once.
        if (t > 1.9 && t < 2.0) Sdk(*e).video().SetFill("rewardedVideo", false);
        if (t > 3.9 && t < 4.0) Sdk(*e).video().SetFill("rewardedVideo", true);
        e->Frame();
        if (watch.interactable != last) {
            last = watch.interactable;
            changes.push_back(e->clock().realTime - start);
        }
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NEAR(changes[0], 0.5, 0.02);  // first test
    EXPECT_NEAR(changes[1], 2.5, 0.02);  // the test after the fill stopped
    EXPECT_NEAR(changes[2], 4.5, 0.02);  // and after it came back
    // The two are at 0.5 and 4.5 s. The tests in between and after that find the same state as
    // before and must raise nothing.
    EXPECT_EQ(Counter(*e).available, 2) << "once per change from unavailable to available";
}

// Plays one video per case and checks both counters, so a result that reaches the wrong event, or
// both events, fails the case.
TEST_F(PlayVideoAd, ShowResultsReachTheRightEvent) {
    struct Case {
        const char* outcome;
        bool click;       // the player clicks the video away
        int success, fail;
    };
    const Case cases[] = {
        {"watch", false, 1, 0},
        {"watch", true, 0, 1},   // clicked away: skipped
        {"skip", false, 0, 1},   // a skipped video is a failure
        {"fail", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outcome) + (c.click ? " + click" : ""));
        knack::Engine* e = Start("3", {{"3.json", PollerScene(true)}},
                                 {{"video.readyDelay", "0"}, {"video.outcome", c.outcome}, {"video.length", "2"}});
        ASSERT_TRUE(e);
        // 40 frames are about 0.67 s, just past the first availability test at 0.5 s.
        RunFrames(*e, 40);
        Poller(*e).showAd();
        EXPECT_EQ(Counter(*e).fail, 0) << "results arrive later, from the SDK step";
        // Half a second into a video of 2 s, so a click made now still finds it playing.
        RunFrames(*e, 30);
        if (c.click) {
            // The player's click, as the frame's SDK step sees it.
            knack::InputState click;
            // The click is handed to the SDK directly instead of through a frame, so that the test
            // can check the returned value.
            click.SetPointerButton(true);
            EXPECT_TRUE(Sdk(*e).Tick(click, e->clock())) << "the closing click belongs to the ad";
        }
        // With the 30 frames before, this makes 3 s, longer than the 2 s video, so an unclicked
        // one has ended by itself.
        RunFrames(*e, 150);
        EXPECT_EQ(Counter(*e).success, c.success);
        EXPECT_EQ(Counter(*e).fail, c.fail);
        EXPECT_EQ(e->world().sdk()->Cover(), "");
    }
}

// The two placements get opposite fills, so exactly one has a video. If the poller looked at
// rewardedVideo too, availability would be true in both rounds.
TEST_F(PlayVideoAd, DefaultPlacementIsUsedAloneWhenRewardedAdIsOff) {
    for (bool rewardedFill : {true, false}) {
        SCOPED_TRACE(rewardedFill);
        knack::Engine* e = Start("3", {{"3.json", PollerScene(false)}},
                                 {{"video.readyDelay", "0"},
                                  {"video.rewarded.fill", rewardedFill ? "true" : "false"},
                                  {"video.default.fill", rewardedFill ? "false" : "true"}});
        ASSERT_TRUE(e);
        RunFrames(*e, 40);
        EXPECT_EQ(Poller(*e).AdvertisementAvailable(), !rewardedFill);
        Poller(*e).showAd();
        if (rewardedFill) {
            // Checked without running a frame: a show that cannot start reports its failure inside
            // the call, unlike a video that plays, whose result comes on a later step.
            EXPECT_EQ(Counter(*e).fail, 1) << "nothing ready on the default placement: failure at once";
            EXPECT_EQ(e->world().sdk()->Cover(), "") << "rewardedVideo was not shown";
        } else {
            RunFrames(*e, 1);
            EXPECT_NE(e->world().sdk()->Cover(), "");
        }
    }
}

// The button shows only what the last test found. After 40 frames that was the one at 0.5 s, and
// the next is due at 1.5 s, so a fill stopped now leaves the button enabled and showAd has to
// check readiness itself.
TEST_F(PlayVideoAd, ShowWithNothingReadyFailsAtOnceEvenWhileTheButtonIsEnabled) {
    knack::Engine* e = Start("3", {{"3.json", PollerScene(true)}}, {{"video.readyDelay", "0"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 40);
    ASSERT_TRUE(e->world().FindById("watch")->Get<knack::Button>()->interactable);
    Sdk(*e).video().SetFill("rewardedVideo", false);
    Poller(*e).showAd();
    EXPECT_EQ(Counter(*e).fail, 1);
}

TEST_F(Admanager, ShowFullScreenAdNeverStartsALoad) {
    knack::Engine* e = Start("3", {{"3.json", kManagerScene}}, {{"fullscreen.loadDelay", "1"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    auto* m = game::Admanager::instance.get();
    ASSERT_TRUE(m);
    EXPECT_TRUE(Sdk(*e).ads().Initialized());
    EXPECT_EQ(Sdk(*e).ads().InitializedWith(), "ca-app-pub-3940256099942544~3347511713");
    EXPECT_EQ(m->rewardedAdID, "ca-app-pub-3940256099942544/5224354917");
    // One frame has run and the load takes 1 s, so this call must find nothing to show.
    m->ShowFullScreenAd();  // loading has only just begun
    EXPECT_TRUE(Logged(*e, "Full screen ad not loaded"));
    // 70 frames are about 1.17 s, enough for the 1 s load to finish.
    RunFrames(*e, 70);
    m->ShowFullScreenAd();
    RunFrames(*e, 1);
    EXPECT_NE(e->world().sdk()->Cover(), "") << "the loaded ad covers the game";
    RunFrames(*e, 60 * 6);
    EXPECT_EQ(e->world().sdk()->Cover(), "");
    m->ShowFullScreenAd();
    // Of the three calls, the first came too early and the last after the ad was used. The middle
    // one showed the ad and logged nothing.
    EXPECT_EQ(Count(*e, "Full screen ad not loaded"), 2) << "the shown ad is spent";
    // Still the single load from the start: neither the failed shows nor the closed ad asked for
    // another.
    EXPECT_EQ(Sdk(*e).ads().FullScreenLoads(), 1);
    m->HideBanner();  // no banner: nothing happens, nothing is logged
    EXPECT_EQ(e->log().Lines().back(), "Full screen ad not loaded");
}

TEST_F(Admanager, RewardOpensTheLevelsPanelAndAClosedVideoLoadsAnother) {
    struct Case {
        const char* amount;
        const char* type;
        const char* line;
    };
    // A whole amount is logged without decimals and a fraction keeps its own. The amount follows
    // "Reward" with no space.
    const Case cases[] = {{"10", "coins", "Successful Reward10 coins"}, {"2.5", "gems", "Successful Reward2.5 gems"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The empty file list selects the game's own scenes, because this test needs the real
        // level with its hintPanel.
        knack::Engine* started = Start("3", {},
                                       {{"rewarded.rewardAmount", c.amount}, {"rewarded.rewardType", c.type},
                                        {"rewarded.length", "1"}, {"rewarded.endCard", "1"}});
        ASSERT_TRUE(started);
        knack::Engine& e = *started;
        RunFrames(e, 150);
        EXPECT_TRUE(Logged(e, "Video Loaded"));
        EXPECT_EQ(Sdk(e).ads().Rewarded().Loads(), 1);
        auto* panel = e.world().FindById("hintPanel");
        EXPECT_FALSE(panel->ActiveSelf());
        game::Admanager::instance->ShowRewardedAd();
        // About 1.17 s: past the 1 s video, so the reward is granted, but inside the end card that
        // follows, so the ad is not yet closed.
        RunFrames(e, 70);
        EXPECT_TRUE(Logged(e, c.line));
        EXPECT_TRUE(panel->ActiveSelf()) << "the reward opens the hint panel";
        EXPECT_FALSE(Logged(e, "Rewarded Ad Closed."));
        // Now about 2.33 s after the show, past the video and its end card together (2 s).
        RunFrames(e, 70);
        EXPECT_TRUE(Logged(e, "Rewarded Ad Closed."));
        EXPECT_EQ(Sdk(e).ads().Rewarded().Loads(), 2) << "a new load starts once the video is closed";
        // The new load began only a fraction of a second ago, so this show comes too early and
        // must be refused.
        game::Admanager::instance->ShowRewardedAd();
        EXPECT_TRUE(Logged(e, "Rewarded Ad Not Loaded"));
    }
}

// The reward normally opens a panel through the level's HintScript. With no instance there, it
// must still be logged and must not fail.
TEST_F(Admanager, RewardInTheMenuShowsNothing) {
    knack::Engine* e = Start("Menu", {{"Menu.json", kManagerScene}}, {{"rewarded.length", "1"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 150);
    EXPECT_FALSE(game::HintScript::instance);
    game::Admanager::instance->ShowRewardedAd();
    RunFrames(*e, 70);
    EXPECT_TRUE(Logged(*e, "Successful Reward10 coins"));
}

TEST_F(Admanager, FailedLoadIsLoggedWithTheMessageAndNotRetried) {
    knack::Engine* e =
        Start("3", {{"3.json", kManagerScene}}, {{"rewarded.fill", "false"}, {"rewarded.failMessage", "No fill"}});
    ASSERT_TRUE(e);
    // Ten seconds leave ample time for a retry to show up as a second log line or a second load.
    RunFrames(*e, 60 * 10);
    EXPECT_EQ(Count(*e, "Failed to loadNo fill"), 1);
    EXPECT_EQ(Sdk(*e).ads().Rewarded().Loads(), 1);
}

TEST_F(Admanager, ASecondManagerStandsDownAndTheFirstSurvivesLoads) {
    knack::Engine* e = Start("3", {{"3.json", kManagerScene}, {"4.json", kManagerScene}});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    knack::Ref<game::Admanager> first = game::Admanager::instance;
    // Scene 4 brings a manager of its own while the first is kept across the load, so for a moment
    // two compete for `instance`.
    e->world().LoadScene("4");
    RunFrames(*e, 2);
    EXPECT_EQ(game::Admanager::instance, first);
    EXPECT_EQ(e->world().FindAll<game::Admanager>().size(), 1u);
    EXPECT_EQ(Sdk(*e).ads().Rewarded().Loads(), 1) << "the newcomer initialised nothing";
}

TEST(RestartScript, ReloadsWithOrWithoutAFullScreenAd) {
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        TempDir store;
        auto e = testing_support::MakeEngine(store.str(), "3");
        ASSERT_TRUE(e);
        // The full-screen ad takes 2 s to load: 180 frames (3 s) leave it ready, one frame leaves
        // it still loading.
        RunFrames(*e, loaded ? 180 : 1);
        // The scene name is "3" before and after, so it cannot prove a reload. This reference can:
        // it turns false once the old script is destroyed.
        knack::Ref<game::HintScript> before = game::HintScript::instance;
        e->world().FindById("restartButton")->Get<knack::Button>()->Press();
        EXPECT_EQ(Logged(*e, "Full screen ad not loaded"), !loaded);
        // The level is replaced by the next frame, not inside Press, so the checks on the new one
        // wait for it.
        RunFrames(*e, 1);
        EXPECT_EQ(e->world().ActiveSceneName(), "3");
        EXPECT_FALSE(before) << "the level was loaded again";
        EXPECT_TRUE(game::HintScript::instance);
        EXPECT_EQ(e->world().sdk()->Cover() != "", loaded);
        EXPECT_TRUE(e->store().Entries().empty());
    }
}

TEST(SdkConfig, BadSettingsStopTheStartWithAClearMessage) {
    struct Case {
        std::string key, value, says;
    };
    // The first row misspells a key; the others give a known key a value it does not accept. Zero
    // is refused for rate.remindAfter even though it is a whole number.
    const Case cases[] = {
        {"video.readyDelayy", "3", "unknown stand-in setting 'video.readyDelayy'"},
        {"video.outcome", "maybe", "expected watch, skip or fail"},
        {"fullscreen.loadDelay", "-1", "expected a number of seconds"},
        {"rewarded.fill", "yes", "expected true or false"},
        {"push.messages", "soon", "expected SECONDS:SENDER"},
        {"rate.remindAfter", "0", "expected a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TempDir store;
        std::string error = testing_support::RefusalOf({.storeDir = store.str(), .sdkSets = {{c.key, c.value}}});
        // The message must give both the reason and the setting's name, so that the reader can
        // find the entry to change.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }
}

// Nested objects in the file and dotted keys on the command line name the same settings: {"video":
// {"outcome": ...}} is video.outcome. Here the file says fail and the command line skip, so skip
// is read, while readyDelay and appId keep the file's values.
TEST(SdkConfig, FileSettingsNestAndTheCommandLineWins) {
    TempDir dir;
    std::string file = dir.Write("sdk.json", R"({"video": {"readyDelay": 0, "outcome": "fail"},
                                                 "ads": {"appId": "my-app"}})");
    knack::Options o;
    o.sdkConfig = file;
    o.sdkSets = {{"video.outcome", "skip"}};
    knack::Result<knack::SdkConfig> c = knack::ReadSdkConfig(o);
    ASSERT_TRUE(c) << c.message();
    EXPECT_EQ(c->videoReadyDelay, 0);
    EXPECT_EQ(c->videoOutcome, knack::VideoOutcome::Skip);
    EXPECT_EQ(c->ids.appId, "my-app");
    std::string bad = dir.Write("bad.json", R"({"video": {"length": "long"}})");
    // The override from above is still set, but it concerns video.outcome and so cannot hide the
    // bad video.length.
    o.sdkConfig = bad;
    knack::Result<knack::SdkConfig> refused = knack::ReadSdkConfig(o);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message().find("bad.json: setting 'video.length'"), std::string::npos) << refused.message();
    // The shipped default file reads cleanly.
    o.sdkConfig = std::string(KNACK_SOURCE_DIR) + "/config/sdk.json";
    // Without the overrides, the result depends on the shipped file alone.
    o.sdkSets.clear();
    knack::Result<knack::SdkConfig> shipped = knack::ReadSdkConfig(o);
    EXPECT_TRUE(shipped) << shipped.message();
}

namespace {

// A settings file that is not one: each is refused before the first frame in
// one line naming the file, never a crash or a hang.
TEST(SdkConfig, FilesThatAreNotSettingsAreRefusedInOneLine) {
    TempDir dir;
    // The brackets balance, so depth is the only thing wrong with it. The reader must stop at its
    // limit, as recursing 100,000 levels could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    const std::string fifo = (dir.path() / "fifo.json").string();
    // Opening a FIFO to read normally blocks until something writes to it, and nothing does here.
    // The kind of file has to be checked first, or the run would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(dir.path() / "folder.json");
    const Case cases[] = {
        {"nested 100,000 deep", dir.Write("deep.json", "{\"video\": " + deep + "}"), "nested deeper than 64 levels"},
        {"a number out of range", dir.Write("huge.json", "{\"video\": {\"readyDelay\": 1e99999}}"), "not valid JSON"},
        {"a folder", (dir.path() / "folder.json").string(), "is a folder, not a file"},
        {"a FIFO", fifo, "is not a regular file"},
        {"missing", (dir.path() / "none.json").string(), "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = testing_support::RunGame({"--headless", "--frames", "2", "--store", (dir.path() / "store").string(),
                                           "--sdk-config", c.path});
        EXPECT_EQ(r.exitCode, knack::ExitCode::Refused);
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the path and a colon.
        EXPECT_EQ(r.err.rfind(c.path + ":", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // One newline in all means one complete line, with no second message after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
