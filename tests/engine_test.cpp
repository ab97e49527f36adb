// The engine's contract: frame order, routine timing, scene loads after the
// frame, survivors, removal, switching off, handles to removed objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/engine.h"
#include "engine/scheduler.h"
#include "engine/world_driver.h"
#include "platform/declare.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

std::vector<std::string> trace;

/// Writes every callback it receives into `trace`, prefixed by its label.
class Tracer : public Component {
public:
    std::string label = "t";
    bool routine = false;       // start the timing routine before the first frame
    bool loadTwice = false;     // ask for two loads in one frame
    void Created() override { trace.push_back(label + ":created"); }
    void BeforeFirstFrame() override {
        trace.push_back(label + ":first");
        if (routine) StartRoutine(Timed());
        if (loadTwice) {
            world().LoadScene("2");
            world().LoadScene("3");
            trace.push_back(label + ":asked");
        }
    }
    void EveryFrame() override { trace.push_back(label + ":frame"); }
    void EveryFixedStep() override { trace.push_back(label + ":fixed"); }
    void Removed() override { trace.push_back(label + ":removed"); }
    void Ping() { trace.push_back(label + ":ping"); }

    Routine Timed() {
        trace.push_back(label + ":r0");
        co_await WaitSeconds{0.5};
        trace.push_back(label + ":r1@" + std::to_string(time().frame));
        co_await NextFrame{};
        trace.push_back(label + ":r2@" + std::to_string(time().frame));
        co_await WaitRealSeconds{1.0};
        trace.push_back(label + ":r3@" + std::to_string(time().frame));
    }
};

const auto kTracer = Declare<Tracer>("Tracer")
    .Field("label", &Tracer::label)
    .Field("routine", &Tracer::routine)
    .Field("loadTwice", &Tracer::loadTwice)
    .Op("Ping", &Tracer::Ping);

/// A routine that fails: throws at once (`at` 0) or after `at` frames, then
/// would go on tracing if it were resumed again.
class Thrower : public Component {
public:
    int at = 1;
    void BeforeFirstFrame() override { StartRoutine(Fail()); }
    Routine Fail() {
        for (int i = 0; i < at; ++i) co_await NextFrame{};
        throw std::runtime_error("the rope snapped");
        trace.push_back("thrower:after");  // never reached
        co_await NextFrame{};
    }
};

const auto kThrower = Declare<Thrower>("Thrower").Field("at", &Thrower::at);

/// Holds a reference to another object, to check handles.
class Holder : public Component {
public:
    ObjRef target;
    Ref<Tracer> tracer;
};

const auto kHolder = Declare<Holder>("Holder").Field("target", &Holder::target).Field("tracer", &Holder::tracer);

/// On the frame it is armed, takes its target out of the walk that is
/// running: switches off the target's Tracer or the target object, or
/// removes the object.
class Switcher : public Component {
public:
    ObjRef target;
    std::string how;  // "component", "object" or "remove"
    bool armed = false;
    void EveryFrame() override {
        Object* t = target.get();
        if (!armed || !t) return;
        armed = false;
        if (how == "component") t->Get<Tracer>()->SetEnabled(false);
        if (how == "object") t->SetActive(false);
        if (how == "remove") world().Remove(t);
    }
};

const auto kSwitcher = Declare<Switcher>("Switcher").Field("target", &Switcher::target).Field("how", &Switcher::how);

size_t Count(const std::string& item) { return static_cast<size_t>(std::count(trace.begin(), trace.end(), item)); }

ptrdiff_t IndexOf(const std::string& item) {
    auto it = std::find(trace.begin(), trace.end(), item);
    return it == trace.end() ? -1 : it - trace.begin();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { trace.clear(); }

    std::unique_ptr<Engine> Make(const std::vector<std::pair<std::string, std::string>>& scenes,
                                 const std::string& first = "Menu") {
        scenesDir_ = MakeScenesDir(dir_, scenes);
        return MakeFixtureEngine(scenesDir_, (dir_.path() / "store").string(), first);
    }

    TempDir dir_;
    std::string scenesDir_;
};

TEST_F(EngineTest, CallbacksRunInFrameOrder) {
    auto e = Make({{"Menu.json", R"({"objects": [{"id": "a", "components": [{"type": "Tracer", "label": "a"}]}]})"}});
    ASSERT_TRUE(e);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:created"}));
    // 1/60 s frames: the first fixed step of 0.02 s is due in frame 2.
    RunFrames(*e, 2);
    std::vector<std::string> expected{"a:created", "a:first", "a:frame", "a:fixed", "a:frame"};
    EXPECT_EQ(trace, expected);
}

// The per-frame walks reuse what they gathered while nothing changes: every
// change of who takes part shows from the next frame on, as a fresh walk
// would have it.
TEST_F(EngineTest, FrameCallbacksFollowEveryChangeOfWhoTakesPart) {
    auto e = Make({{"Menu.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Tracer", "label": "a"}]},
        {"id": "b", "active": false, "components": [{"type": "Tracer", "label": "b"}]},
        {"id": "c", "components": [{"type": "Tracer", "label": "c", "enabled": false}]},
        {"id": "d", "components": [{"type": "Tracer", "label": "d"}]}]})"}});
    ASSERT_TRUE(e);
    World& w = e->world();
    auto frame = [&] {
        trace.clear();
        RunFrames(*e, 1);
        std::vector<std::string> calls;
        for (const std::string& t : trace) {
            if (t.ends_with(":first") || t.ends_with(":frame")) calls.push_back(t);
        }
        return calls;
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(frame(), (Calls{"a:first", "d:first", "a:frame", "d:frame"}));
    EXPECT_EQ(frame(), (Calls{"a:frame", "d:frame"}));
    w.FindById("b")->SetActive(true);
    EXPECT_EQ(frame(), (Calls{"b:first", "a:frame", "b:frame", "d:frame"}));
    w.FindById("c")->Get<Tracer>()->SetEnabled(true);
    w.FindById("a")->Get<Tracer>()->SetEnabled(false);
    EXPECT_EQ(frame(), (Calls{"c:first", "b:frame", "c:frame", "d:frame"}));
    w.FindById("a")->Get<Tracer>()->SetEnabled(true);
    Object* copy = w.Copy(*w.FindById("d"), {}, Quat{});
    copy->Get<Tracer>()->label = "copy";
    w.Remove(w.FindById("b"));
    EXPECT_EQ(frame(), (Calls{"copy:first", "a:frame", "c:frame", "d:frame", "copy:frame"}));
    EXPECT_EQ(frame(), (Calls{"a:frame", "c:frame", "d:frame", "copy:frame"}));
    w.FindById("d")->SetActive(false);
    EXPECT_EQ(frame(), (Calls{"a:frame", "c:frame", "copy:frame"}));
}

// A component taken out by one called earlier in the same walk is not
// called in that walk, and not afterwards.
TEST_F(EngineTest, AComponentSwitchedOffDuringAWalkIsNotCalledInIt) {
    for (const std::string how : {"component", "object", "remove"}) {
        SCOPED_TRACE(how);
        trace.clear();
        auto e = Make({{"Menu.json", R"({"objects": [
            {"id": "s", "components": [{"type": "Switcher", "target": "t", "how": ")" + how + R"("}]},
            {"id": "t", "components": [{"type": "Tracer", "label": "t"}]}]})"}});
        ASSERT_TRUE(e);
        RunFrames(*e, 3);
        EXPECT_EQ(Count("t:frame"), 3u);
        e->world().FindById("s")->Get<Switcher>()->armed = true;
        RunFrames(*e, 3);
        EXPECT_EQ(Count("t:frame"), 3u);
    }
}

TEST_F(EngineTest, RoutineRunsAtOnceAndResumesAfterItsWaits) {
    auto e = Make({{"Menu.json",
                    R"({"objects": [{"id": "a", "components": [{"type": "Tracer", "label": "a", "routine": true}]}]})"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    // Started in frame 0's before-first-frame step: ran to its first wait at once.
    EXPECT_EQ(IndexOf("a:r0"), IndexOf("a:first") + 1);
    RunFrames(*e, 120);
    // Started at 1/60 s of game time; 0.5 s later is frame 30 (time 31/60).
    EXPECT_EQ(Count("a:r1@30"), 1u);
    EXPECT_EQ(Count("a:r2@31"), 1u);
    // Real time advances with the fixed frame time headless: 60 frames later.
    EXPECT_EQ(Count("a:r3@91"), 1u);
}

TEST_F(EngineTest, ARoutineThatThrowsEndsWithOneLogLineAndTheGameGoesOn) {
    for (int at : {0, 3}) {
        SCOPED_TRACE("throws after " + std::to_string(at) + " frames");
        trace.clear();
        auto e = Make({{"Menu.json", R"({"objects": [
            {"id": "rope", "components": [{"type": "Thrower", "at": )" + std::to_string(at) + R"(}]},
            {"id": "a", "components": [{"type": "Tracer", "label": "a", "routine": true}]}]})"}});
        ASSERT_TRUE(e);
        RunFrames(*e, 120);
        const auto& lines = e->log().Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "error: a routine of Thrower on object 'rope' failed: the rope snapped; "
                             "that routine has ended"),
                  1);
        // Only the failed routine ended: frames went on, the other routine kept its times.
        EXPECT_EQ(e->clock().frame, 120u);
        EXPECT_TRUE(e->error().ok());
        EXPECT_EQ(Count("thrower:after"), 0u);
        EXPECT_EQ(Count("a:r1@30"), 1u);
        EXPECT_EQ(Count("a:r3@91"), 1u);
        EXPECT_GT(Count("a:frame"), 100u);
        EXPECT_EQ(knack::WorldDriver(e->world()).scheduler().RoutineCount(), 0u);
    }
}

TEST_F(EngineTest, SwitchingOffEndsRoutinesAndTheyDoNotResumeWhenSwitchedOn) {
    auto e = Make({{"Menu.json",
                    R"({"objects": [{"id": "a", "components": [{"type": "Tracer", "label": "a", "routine": true}]}]})"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 5);
    Object* a = e->world().FindById("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(knack::WorldDriver(e->world()).scheduler().RoutineCount(), 1u);
    a->SetActive(false);
    EXPECT_EQ(knack::WorldDriver(e->world()).scheduler().RoutineCount(), 0u);
    a->SetActive(true);
    RunFrames(*e, 60);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& s) { return s.rfind("a:r1", 0) == 0; }),
              0);
}

TEST_F(EngineTest, SceneLoadTakesEffectAfterTheFrameAndTheFirstRequestWins) {
    auto e = Make({{"Menu.json", R"({"objects": [
                        {"id": "a", "components": [{"type": "Tracer", "label": "a", "loadTwice": true}]},
                        {"id": "b", "components": [{"type": "Tracer", "label": "b"}]}]})"},
                   {"2.json", R"({"objects": [{"id": "c", "components": [{"type": "Tracer", "label": "c"}]}]})"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    // b still ran its frame after the request; then the old scene went.
    EXPECT_LT(IndexOf("a:asked"), IndexOf("b:frame"));
    EXPECT_LT(IndexOf("b:frame"), IndexOf("a:removed"));
    EXPECT_LT(IndexOf("a:removed"), IndexOf("c:created"));
    EXPECT_EQ(e->world().ActiveSceneName(), "2");
    EXPECT_EQ(e->world().ActiveSceneIndex(), 2);
}

TEST_F(EngineTest, SurvivorsMoveOnAndEverythingElseEndsWithItsRoutines) {
    auto e = Make({{"Menu.json", R"({"objects": [
                        {"id": "keep", "components": [{"type": "Tracer", "label": "k", "routine": true}],
                         "children": [{"id": "kid", "components": [{"type": "Tracer", "label": "kid"}]}]},
                        {"id": "go", "components": [{"type": "Tracer", "label": "g", "routine": true}]}]})"},
                   {"2.json", R"({"objects": []})"}});
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    World& w = e->world();
    w.KeepAcrossLoads(w.FindById("kid"));  // a child keeps its whole tree
    w.LoadScene("2");
    RunFrames(*e, 1);
    EXPECT_TRUE(w.FindById("keep"));
    EXPECT_TRUE(w.FindById("kid"));
    EXPECT_FALSE(w.FindById("go"));
    EXPECT_EQ(knack::WorldDriver(w).scheduler().RoutineCount(), 1u);
    RunFrames(*e, 40);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& s) { return s.rfind("k:r1", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& s) { return s.rfind("g:r1", 0) == 0; }), 0);
}

TEST_F(EngineTest, HandlesReadEmptyOnceTheTargetIsRemoved) {
    auto e = Make({{"Menu.json", R"({"objects": [
                        {"id": "t", "tag": "thing", "components": [{"type": "Tracer"}]},
                        {"id": "h", "components": [{"type": "Holder", "target": "t", "tracer": "t"}]}]})"}});
    ASSERT_TRUE(e);
    World& w = e->world();
    auto* holder = w.FindById("h")->Get<Holder>();
    ASSERT_TRUE(holder->target);
    ASSERT_TRUE(holder->tracer);
    w.Remove(w.FindById("t"), 0.5f);
    RunFrames(*e, 29);
    EXPECT_TRUE(holder->target) << "removed before its delay";
    EXPECT_EQ(w.FindWithTag("thing"), holder->target.get());
    RunFrames(*e, 2);
    EXPECT_FALSE(holder->target);
    EXPECT_FALSE(holder->tracer);
    EXPECT_EQ(holder->target.get(), nullptr);
    EXPECT_EQ(w.FindWithTag("thing"), nullptr);
}

TEST_F(EngineTest, TimedCallsRepeatUntilCancelledByName) {
    auto e = Make({{"Menu.json", R"({"objects": [{"id": "a", "components": [{"type": "Tracer", "label": "a"}]}]})"}});
    ASSERT_TRUE(e);
    auto* t = e->world().FindById("a")->Get<Tracer>();
    t->CallLater("Ping", 0.1f, 0.25f);
    RunFrames(*e, 6);  // 0.1 s
    EXPECT_EQ(Count("a:ping"), 1u);
    RunFrames(*e, 30);  // 0.6 s: 0.1, 0.35, 0.6
    EXPECT_EQ(Count("a:ping"), 3u);
    EXPECT_TRUE(t->IsCallPending("Ping"));
    t->CancelCalls("Ping");
    RunFrames(*e, 60);
    EXPECT_EQ(Count("a:ping"), 3u);
    EXPECT_FALSE(t->CallOperation("NoSuchOp"));
}

TEST_F(EngineTest, CopiesCarryComponentsAndChildrenAtTheGivenPlace) {
    auto e = Make({{"Menu.json", R"({"objects": [
                        {"id": "tpl", "tag": "box", "active": false, "position": [1, 1],
                         "components": [{"type": "Tracer", "label": "tpl"}],
                         "children": [{"id": "part", "position": [0, 2], "components": [{"type": "Tracer", "label": "part"}]}]}]})"}});
    ASSERT_TRUE(e);
    World& w = e->world();
    Object* tpl = w.FindById("tpl");
    tpl->SetActive(true);
    Object* copy = w.Copy(*tpl, {5, -1, 0}, Quat::FromZ(90));
    ASSERT_NE(copy, tpl);
    EXPECT_EQ(copy->Tag(), "box");
    ASSERT_EQ(copy->Children().size(), 1u);
    Vec3 child = copy->Children()[0]->transform().Position();
    EXPECT_NEAR(child.x, 3, 1e-4);  // (0, 2) turned a quarter counter-clockwise
    EXPECT_NEAR(child.y, -1, 1e-4);
    EXPECT_EQ(w.FindAll<Tracer>().size(), 4u);
}

// The start in steps (the web page runs one a task) ends as the whole start
// does: the same first frame's state once done, or the same refusal, after
// which it goes no further.
TEST(EngineStartInSteps, EndsAsTheWholeStartDoes) {
    struct Case {
        const char* name;
        std::string scene;
        bool starts;
    };
    for (const Case& c : {Case{"the menu", "Menu", true}, Case{"level 8", "8", true},
                          Case{"a scene that is not there", "no-such-scene", false}}) {
        SCOPED_TRACE(c.name);
        TempDir wholeDir, stepsDir;
        Options o{.headless = true, .seed = 7, .seedGiven = true, .scene = c.scene};
        o.storeDir = wholeDir.str();
        Engine whole(o);
        whole.log().SetEcho(false);
        Status wholeStart = whole.Start();
        o.storeDir = stepsDir.str();
        Engine steps(o);
        steps.log().SetEcho(false);
        bool done = false;
        int calls = 0;
        Status last = Status::Ok();
        while (!done && last) {
            last = steps.StartNext(done);
            ++calls;
        }
        ASSERT_EQ(static_cast<bool>(wholeStart), c.starts) << wholeStart.message();
        EXPECT_TRUE(done);
        EXPECT_EQ(last.message(), wholeStart.message());
        EXPECT_GT(calls, 1) << "the start is more than one step";
        // Asked again, nothing more runs.
        bool again = false;
        EXPECT_TRUE(steps.StartNext(again));
        EXPECT_TRUE(again);
        if (!c.starts) continue;
        whole.Frame();
        steps.Frame();
        EXPECT_EQ(steps.DumpState(), whole.DumpState());
    }
}

}  // namespace

namespace {

/// Counts the game's starts in the store before the first frame, as the
/// menu's manager does, and writes the frame it is on at every frame.
class StartCounter : public Component {
public:
    int frames = 0;
    void BeforeFirstFrame() override { store().Set("starts", store().Get("starts", 0) + 1); }
    void EveryFrame() override { store().Set("frames", ++frames); }
};
const auto kStartCounter = Declare<StartCounter>("StartCounter");

/// A headless backend that says it is a window a person plays in.
class WindowStandIn : public Backend {
public:
    void ReadInput(InputState& in, World& world, bool& quit) override { inner_->ReadInput(in, world, quit); }
    double Now() override { return inner_->Now(); }
    void Present(World& world) override { inner_->Present(world); }
    Status Screenshot(World& world, const std::string& path) override { return inner_->Screenshot(world, path); }
    bool FixedTime() const override { return true; }
    bool Windowed() const override { return true; }

private:
    std::unique_ptr<Backend> inner_ = MakeHeadlessBackend(1.0 / 60);
};

std::string StoreFileText(const std::filesystem::path& dir) {
    std::ifstream in(dir / "store.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// What the start changes in the store is on disk once the window's first
// frame is over, without waiting for the quit; what later frames change is
// saved at the quit as before, over it.
TEST_F(EngineTest, AWindowedStartSavesTheStoreWithItsFirstFrameAndTheQuitKeepsTheLatest) {
    const std::string scenes = MakeScenesDir(dir_, {{"Menu.json", R"({"objects": [
        {"id": "c", "components": [{"type": "StartCounter"}]}]})"}});
    const std::filesystem::path store = dir_.path() / "store";
    for (int run = 1; run <= 2; ++run) {
        Options o;
        o.scenesDir = scenes;
        o.storeDir = store.string();
        o.frames = 3;
        Engine e(o);
        e.log().SetEcho(false);
        e.SetBackend(std::make_unique<WindowStandIn>());
        ASSERT_TRUE(e.Start()) << "run " << run;
        e.Frame();
        e.Frame();  // the first frame's save is through before this one starts
        const std::string after = StoreFileText(store);
        EXPECT_NE(after.find("starts=" + std::to_string(run) + "\n"), std::string::npos) << after;
        EXPECT_NE(after.find("frames=1\n"), std::string::npos) << after;
        e.Frame();
        EXPECT_EQ(e.Finish(), ExitCode::Ok);
        const std::string quit = StoreFileText(store);
        EXPECT_NE(quit.find("starts=" + std::to_string(run) + "\n"), std::string::npos) << quit;
        EXPECT_NE(quit.find("frames=3\n"), std::string::npos) << quit;
    }
}
