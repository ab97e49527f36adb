// Work the game keeps instead of redoing: scene files parsed once and reused
// while their text stays the same, frames not presented again while their
// picture stays the same, the object holding the main camera. Each must
// still see every change.
#include <gtest/gtest.h>

#include <functional>

#include "engine/parsed_files.h"
#include "engine/picture_state.h"
#include "engine/scene_loader.h"
#include "platform/camera.h"
#include "platform/drawing.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::SceneFixture;
using testing_support::TempDir;
using testing_support::TestName;

namespace {

// --- scene files edited between loads ----------------------------------------

std::string SceneWithLabel(const std::string& text) {
    // The text goes into the JSON as it stands, with no escaping, so a caller must pass one
    // without quotes or backslashes.
    return R"({"objects": [{"id": "sign", "components": [{"type": "Label", "text": ")" + text + R"("}]}]})";
}

// One step in a file's life: what is written to it, and what the next load must make of it.
struct Version {
    std::string text;      ///< the edited file's whole text
    std::string expected;  ///< the label's text after the load, or part of the refusal
    // Entries that give only two values are expected to load. A third value of false turns
    // expected into a piece of the error message instead of the label's whole text.
    bool loads = true;
};

// The versions are written over the same file one after another, so each load follows a load of
// the version before it.
struct ReloadCase {
    const char* name;
    // This also picks the scene to build: "2.json" builds scene 2, and any other name builds Menu,
    // which reaches the prefab.
    const char* file;  ///< the file edited between loads, inside the scenes folder
    std::vector<Version> versions;
};

class SceneReload : public testing::TestWithParam<ReloadCase> {};

// One loader and one world serve the whole sequence, and the file is rewritten before each build.
// A parse kept from version i that leaked into version i + 1 would show as the older label text,
// or as a refusal that outlives its repair.
TEST_P(SceneReload, EveryLoadSeesTheFileAsItIsNow) {
    const ReloadCase& c = GetParam();
    TempDir dir;
    // Menu holds nothing but a reference to the prefab, so its label can change only through an
    // edit of prefabs/sign.json.
    std::string scenes = MakeScenesDir(dir, {{"Menu.json", R"({"objects": [{"prefab": "sign"}]})"},
                                             {"2.json", SceneWithLabel("two")}});
    // Written before the engine starts, because its first scene is Menu and Menu needs the prefab.
    dir.Write("scenes/prefabs/sign.json", SceneWithLabel("prefab"));
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    // Created once, outside the loop: a new loader for each version could hide something that this
    // one wrongly keeps.
    SceneLoader loader(scenes);
    for (size_t i = 0; i < c.versions.size(); ++i) {
        const Version& v = c.versions[i];
        // Version 0 also overwrites the file, so the labels "two" and "prefab" from the setup are
        // not what the checks see.
        dir.Write(std::string("scenes/") + c.file, v.text);
        Result<BuiltScene> built = loader.Build(std::string(c.file) == "2.json" ? "2" : "Menu", e->world());
        // A refused build has no objects to look at, so only its message is checked and the loop
        // goes on to the next version.
        if (!v.loads) {
            EXPECT_FALSE(built.ok()) << "version " << i;
            EXPECT_NE(built.message().find(v.expected), std::string::npos) << built.message();
            continue;
        }
        // Fatal, since the lines below reach into the built scene.
        ASSERT_TRUE(built.ok()) << "version " << i << ": " << built.message();
        ASSERT_EQ(built->objects.size(), 1u);
        EXPECT_EQ(built->objects[0]->Get<Label>()->text, v.expected) << "version " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, SceneReload,
    testing::Values(
        // Same length, written at once: no size or time stamp tells them apart.
        ReloadCase{"SceneTextOfTheSameLength", "2.json",
                   {{SceneWithLabel("aa"), "aa"}, {SceneWithLabel("bb"), "bb"}, {SceneWithLabel("aa"), "aa"}}},
        ReloadCase{"PrefabEdited", "prefabs/sign.json",
                   {{SceneWithLabel("first"), "first"}, {SceneWithLabel("second"), "second"}}},
        // A broken edit is refused each time and keeps nothing; the repair loads.
        ReloadCase{"BrokenThenRepaired", "2.json",
                   {{SceneWithLabel("good"), "good"},
                    {"{\"objects\": [", "not valid JSON", false},
                    {"{\"objects\": [", "not valid JSON", false},
                    {SceneWithLabel("fixed"), "fixed"}}},
        ReloadCase{"BrokenPrefabThenRepaired", "prefabs/sign.json",
                   {{"{\"objects\": 3", "not valid JSON", false}, {SceneWithLabel("whole"), "whole"}}},
        // Loaded again unchanged: built from what the first load kept.
        ReloadCase{"SameTextAgain", "2.json", {{SceneWithLabel("once"), "once"}, {SceneWithLabel("once"), "once"}}},
        // Parsed and expanded fine but refused by a field: refused again the same way.
        ReloadCase{"RefusedFieldEachTime", "2.json",
                   {{R"({"objects": [{"id": "sign", "components": [{"type": "Label", "txt": "x"}]}]})",
                     "2.json: object 'sign', field 'Label.txt': unknown field", false},
                    {R"({"objects": [{"id": "sign", "components": [{"type": "Label", "txt": "x"}]}]})",
                     "2.json: object 'sign', field 'Label.txt': unknown field", false},
                    {SceneWithLabel("mended"), "mended"}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A level built again from what its first load kept plays exactly as one
// built with every check: its replay solves it on the same frame.
class KeptLevel : public testing::TestWithParam<int> {};

// Plays the level's recorded input twice in one process. Run 0 starts with nothing kept and run 1
// can use what run 0 left behind. Comparing the frame on which the scene changes catches even a
// small difference in the built level, because the input is tied to frame numbers.
TEST_P(KeptLevel, SolvesOnTheSameFrameAsAFreshBuild) {
    const std::string level = std::to_string(GetParam());
    // Done once, before both runs. Inside the loop it would make the second run a fresh build too,
    // and the test would compare two equal things.
    ForgetParsedFiles();
    // -1 means that the level was not left; the check after the frame loop depends on it.
    int frames[2] = {-1, -1};
    std::string next[2];
    for (int run = 0; run < 2; ++run) {
        TempDir dir;
        auto e = testing_support::MakeEngine(dir.str(), level, testing_support::ReplayPath("level" + level + ".replay"));
        ASSERT_TRUE(e);
        // 10800 frames, which is three minutes at 60 frames a second, so a replay that no longer
        // solves its level fails instead of running on.
        for (int f = 0; f < 60 * 60 * 3; ++f) {
            // The name is read before the frame runs, so f counts finished frames: a scene change
            // made by the 100th call to Frame is seen at f = 100.
            if (e->world().ActiveSceneName() != level) {
                frames[run] = f;
                next[run] = e->world().ActiveSceneName();
                break;
            }
            e->Frame();
        }
        // Stops the test before the comparison below, where two unsolved runs would otherwise
        // agree at -1.
        ASSERT_GE(frames[run], 0) << "run " << run << " still in scene " << level;
    }
    EXPECT_EQ(frames[1], frames[0]);
    // The same frame is not enough: both runs must also leave for the same scene.
    EXPECT_EQ(next[1], next[0]);
}

// Range leaves out its end, so this covers levels 1 to 20.
INSTANTIATE_TEST_SUITE_P(Levels, KeptLevel, testing::Range(1, 21),
                         [](const auto& tc) { return "Level" + std::to_string(tc.param); });

// --- frames whose picture did not change -------------------------------------

constexpr const char* kPictureScene = R"(
    {"id": "camera", "components": [{"type": "Camera", "halfHeight": 5}]},
    {"id": "box", "position": [1, 2], "components": [{"type": "Sprite", "shape": "roundbox", "color": "#ff0000"}]},
    {"id": "title", "components": [{"type": "Label", "rect": [0, 0, 200, 50], "text": "Hello"}]},
    {"id": "field", "components": [{"type": "InputField", "rect": [0, 100, 200, 50]}]},
    {"id": "sparks", "components": [{"type": "ParticleSystem", "preset": "burst"}]},
    {"id": "hidden", "active": false, "components": [{"type": "Sprite", "color": "#00ff00"}]})";

// A change and the two separate answers it must give: whether the digest differs, and whether
// frames must go on being presented without a further change.
struct PictureCase {
    const char* name;
    std::function<void(World&)> change;
    bool changed;    ///< the digest must differ
    bool animating;  ///< the picture moves on by itself afterwards
};

class PictureChange : public testing::TestWithParam<PictureCase> {};

// Takes the picture's state before and after a single change, with no engine frame in between, and
// asks one gate about both. The gate's second answer must be yes exactly when the digest changed
// or the picture is animating.
TEST_P(PictureChange, ADrawnChangeNeedsAPresentAndNothingElseDoes) {
    SceneFixture f(kPictureScene);
    ASSERT_TRUE(f.engine);
    // Answers 0 for each particle system, before and after. ParticlesPlayed must therefore change
    // the digest through the system's own state and not through this number.
    auto none = [](const ParticleSystem*) { return 0; };
    World& w = f.engine->world();
    PictureState before = ReadPictureState(w, none);
    // The scene has to start still, or the animating flag read later could not be put down to the
    // change.
    EXPECT_FALSE(before.animating);
    PresentGate gate;
    EXPECT_TRUE(gate.NeedsPresent(before, 0)) << "the first frame is always presented";
    // Reads the state anew instead of reusing before: an untouched world must give the same digest
    // twice, or each frame would look changed.
    EXPECT_FALSE(gate.NeedsPresent(ReadPictureState(w, none), 0));

    GetParam().change(w);
    PictureState after = ReadPictureState(w, none);
    EXPECT_EQ(after.digest != before.digest, GetParam().changed);
    EXPECT_EQ(after.animating, GetParam().animating);
    // The second argument stays 0 throughout, so a present can come only from the picture itself.
    EXPECT_EQ(gate.NeedsPresent(after, 0), GetParam().changed || GetParam().animating);
}

// The cases use the result without a null check, so each id they pass must exist in kPictureScene.
// The inactive "hidden" object is found this way too.
Object* Find(World& w, const char* id) { return w.FindById(id); }

// The drawn changes are kept small, such as one letter of a label or 0.01 units of movement, so a
// digest that skips or rounds a field fails. HiddenObjectChanged is the opposite case: the colour
// of an inactive object is not in the picture and must not cause a present.
INSTANTIATE_TEST_SUITE_P(
    Frames, PictureChange,
    testing::Values(
        PictureCase{"Nothing", [](World&) {}, false, false},
        PictureCase{"LabelText", [](World& w) { Find(w, "title")->Get<Label>()->text = "Hellp"; }, true, false},
        PictureCase{"SpriteColour", [](World& w) { Find(w, "box")->Get<Sprite>()->color.a = 0.5f; }, true, false},
        PictureCase{"ObjectMoved", [](World& w) { Find(w, "box")->transform().SetPosition({1, 2.01f, 0}); }, true, false},
        PictureCase{"CameraMoved", [](World& w) { Find(w, "camera")->transform().SetPosition({0.5f, 0, 0}); }, true, false},
        PictureCase{"CameraZoomed", [](World& w) { Find(w, "camera")->Get<Camera>()->halfHeight = 6; }, true, false},
        PictureCase{"ObjectShown", [](World& w) { Find(w, "hidden")->SetActive(true); }, true, false},
        PictureCase{"SpriteSwitchedOff", [](World& w) { Find(w, "box")->Get<Sprite>()->SetEnabled(false); }, true, false},
        PictureCase{"HiddenObjectChanged", [](World& w) { Find(w, "hidden")->Get<Sprite>()->color.r = 0; }, false, false},
        PictureCase{"ParticlesPlayed", [](World& w) { Find(w, "sparks")->Get<ParticleSystem>()->Play(); }, true, true},
        // The caret blinks while the field has the focus.
        PictureCase{"FieldFocused", [](World& w) { Find(w, "field")->Get<InputField>()->SetFocused(true); }, true, true}),
    [](const auto& tc) { return TestName(tc.param.name); });

// Asks the gate about one fixed state, so its answers come only from what it remembers: the last
// view number and a pending repaint.
TEST(PresentGate, ARepaintOrANewViewPresentsAnUnchangedPicture) {
    PresentGate gate;
    PictureState still{42, false};
    EXPECT_TRUE(gate.NeedsPresent(still, 7));
    EXPECT_FALSE(gate.NeedsPresent(still, 7));
    // A repaint request is good for one present: the next call answers yes and the one after it no
    // again.
    gate.Repaint();  // the window was exposed
    EXPECT_TRUE(gate.NeedsPresent(still, 7));
    EXPECT_FALSE(gate.NeedsPresent(still, 7));
    EXPECT_TRUE(gate.NeedsPresent(still, 8)) << "a resized window or the overlay shown";
}

// --- the main camera's holder ----------------------------------------------

struct CameraCase {
    const char* name;
    std::function<void(World&)> change;
    // Since 0 stands for no camera here, a case cannot expect a real camera of that size.
    float halfHeight;  ///< of the camera MainCamera finds afterwards (0: none)
};

class MainCameraAfter : public testing::TestWithParam<CameraCase> {};

// The scene lists rig, a and b in that order, and the first of them with a working camera must
// win. Each change moves that place to another object or leaves it empty.
TEST_P(MainCameraAfter, TheFirstSwitchedOnCameraIsFound) {
    SceneFixture f(R"(
        {"id": "rig", "components": []},
        {"id": "a", "position": [1, 0], "components": [{"type": "Camera", "halfHeight": 5}]},
        {"id": "b", "position": [2, 0], "components": [{"type": "Camera", "halfHeight": 7}]})");
    ASSERT_TRUE(f.engine);
    World& w = f.engine->world();
    // This first lookup gives the world a holder to remember; without it the change would have
    // nothing stale to expose.
    EXPECT_FLOAT_EQ(w.MainCamera().halfHeight, 5);  // looked up once before the change
    GetParam().change(w);
    f.engine->Frame();  // removals happen at the end of a frame
    CameraView v = w.MainCamera();
    // With no camera left, the view must equal a default CameraView and not the last camera's
    // values.
    if (GetParam().halfHeight == 0) {
        EXPECT_FLOAT_EQ(v.halfHeight, CameraView{}.halfHeight);
        return;
    }
    EXPECT_FLOAT_EQ(v.halfHeight, GetParam().halfHeight);
}

// The expected size names the winner: 5 is a, 7 is b, and 3 is the camera added to rig, which
// comes before a in the scene.
INSTANTIATE_TEST_SUITE_P(
    Cameras, MainCameraAfter,
    testing::Values(
        CameraCase{"Unchanged", [](World&) {}, 5},
        CameraCase{"FirstSwitchedOff", [](World& w) { w.FindById("a")->SetActive(false); }, 7},
        CameraCase{"FirstRemoved", [](World& w) { w.Remove(w.FindById("a")); }, 7},
        CameraCase{"FirstPutUnderASwitchedOffParent",
                   [](World& w) {
                       // Object a itself stays switched on; only its new parent is off. The lookup
                       // has to consider the parents as well, and so passes on to b.
                       w.FindById("rig")->SetActive(false);
                       w.FindById("a")->SetParent(w.FindById("rig"));
                   },
                   7},
        CameraCase{"EarlierObjectGivenACamera",
                   [](World& w) {
                       auto cam = std::make_unique<Camera>();
                       // Set before the move below, after which cam is null.
                       cam->halfHeight = 3;
                       w.FindById("rig")->Attach(std::move(cam));
                   },
                   3},
        CameraCase{"BothRemoved",
                   [](World& w) {
                       w.Remove(w.FindById("a"));
                       w.Remove(w.FindById("b"));
                   },
                   0}),
    [](const auto& tc) { return std::string(tc.param.name); });

// What may be kept is which object holds the camera, not the values read from it. Position and
// size are changed on the same holder and must show in the next call, with no frame run in
// between.
TEST(MainCamera, FollowsItsHolderEveryCall) {
    SceneFixture f(R"({"id": "a", "components": [{"type": "Camera", "halfHeight": 5}]})");
    ASSERT_TRUE(f.engine);
    World& w = f.engine->world();
    EXPECT_FLOAT_EQ(w.MainCamera().position.x, 0);
    w.FindById("a")->transform().SetPosition({3, 0, 0});
    w.FindById("a")->Get<Camera>()->halfHeight = 9;
    EXPECT_FLOAT_EQ(w.MainCamera().position.x, 3);
    EXPECT_FLOAT_EQ(w.MainCamera().halfHeight, 9);
}

}  // namespace
