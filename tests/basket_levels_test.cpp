// Levels 3, 7, 14, 17 and 18 on their real scene files (and small fixtures
// where a rule is easier to see alone): the sign's loose letter, the flower,
// the basket count and the fruit order, the two-finger spread, the level that
// only the hint button leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/components/drag_and_drop.h"
#include "game/levels/fix_basket_levels.h"
#include "game/levels/flower_box_levels.h"
#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::ReplayPath;
using testing_support::FrameWith;
using testing_support::MakeEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::RunGame;
using testing_support::RunUntilScene;
using testing_support::SceneFixture;
using testing_support::TempDir;

namespace {


/// Runs frames until `done` holds or `max` frames pass; returns how many ran.
int FramesUntil(Engine& e, const std::function<bool()>& done, int max) {
    // The condition is tested before the first frame, so a condition that already holds returns 0.
    // A result equal to `max` is ambiguous: the condition may have come true on the last frame or
    // not at all, so callers assert the state afterwards.
    int n = 0;
    while (!done() && n < max) {
        e.Frame();
        ++n;
    }
    return n;
}

// Compares whole lines, so counting "1" does not pick up a line such as "10" or "Pinch: 1".
int CountLines(Engine& e, const std::string& line) {
    const auto& lines = e.world().log().Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// `rfind` with position 0 can match just at the start of the line. This suits lines that end in a
// varying number, such as "Pinch: 60".
bool Logged(Engine& e, const std::string& prefix) {
    for (const std::string& l : e.world().log().Lines()) {
        if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// --- Every level solved by its replay on its real scene -----------------------

struct Solve {
    const char* scene;
    const char* replay;
    const char* next;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the scene in failure
// messages; without it the struct would be dumped as raw bytes. The other case structs below do
// the same with their names.
void PrintTo(const Solve& c, std::ostream* os) { *os << c.scene; }

class LevelSolvesByReplay : public testing::TestWithParam<Solve> {};

TEST_P(LevelSolvesByReplay, FromAFreshStartOfTheScene) {
    const Solve& s = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), s.scene, ReplayPath(s.replay));
    ASSERT_TRUE(e);
    // 900 frames are 15 seconds at the 60 frames a second that the frame counts here assume. The
    // replay has to play out and the wait before the next scene has to end within them.
    EXPECT_TRUE(RunUntilScene(*e, s.next, 900)) << "still in scene " << e->world().ActiveSceneName();
    EXPECT_EQ(e->store().Get("level", 0), 0);  // finishing stores nothing; the loader does that
}

// The generator turns the scene into the suffix of the test name. GoogleTest accepts just letters,
// digits and underscores there and wants the names unique, so the bare scene number gets the
// prefix "Level".
INSTANTIATE_TEST_SUITE_P(Basket, LevelSolvesByReplay,
                         testing::Values(Solve{"3", "level3.replay", "4"}, Solve{"7", "level7.replay", "8"},
                                         Solve{"14", "level14.replay", "15"}, Solve{"17", "level17.replay", "18"},
                                         Solve{"18", "level18.replay", "19"}),
                         [](const testing::TestParamInfo<Solve>& i) { return std::string("Level") + i.param.scene; });

TEST(LevelEighteen, NothingButTheHintButtonLeavesIt) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "18");
    ASSERT_TRUE(e);
    // A minute of taps everywhere on the picture: the wall, the door, the lock.
    for (int f = 0; f < 3600; f += 30) {
        // With f in steps of 30, both coordinates advance 30 pixels a tap but wrap apart: x
        // returns to 100 after 36 taps, y drops from 570 to 80 at the 18th step. The taps
        // therefore run along shifting diagonals: (100, 60), (130, 90), and so on, 120 taps in
        // all.
        Vec2 p{static_cast<float>(100 + (f * 37) % 1080), static_cast<float>(60 + (f * 53) % 520)};
        FrameWith(*e, [&](InputState& in) {
            in.SetPointer(p);
            in.SetPointerButton(true);
        });
        FrameWith(*e, [&](InputState& in) { in.SetPointerButton(false); });
        // The press frame, the release frame and these 28 make 30, the step of `f`, so the loop
        // variable equals the number of frames run.
        RunFrames(*e, 28);
    }
    EXPECT_EQ(e->world().ActiveSceneName(), "18");
}

// --- Contacts: only the exact tag counts --------------------------------------

struct TagCase {
    const char* name;
    const char* component;   // the component on the moving object
    const char* placeTag;    // the tag of the place it is moved into
    bool reacts;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class ContactTags : public testing::TestWithParam<TagCase> {};

TEST_P(ContactTags, OnlyTheExactTagStartsAnything) {
    const TagCase& c = GetParam();
    // The counter is static and outlives an engine, so a value left by an earlier test in the same
    // process would spoil the comparison with 1 below.
    game::LevelFifteen::inside = 0;  // no LevelFifteen here to reset it
    std::string comp = c.component;
    // The objects these components refer to are all the mover, because it carries the AudioSource
    // and the DragAndDrop that the checks look at.
    std::string extra = comp == "FixScript" ? R"({"type": "FixScript", "completed": "mover"})"
                        : comp == "CollisionBasket" ? R"({"type": "CollisionBasket", "complete": "mover"})"
                                                    : R"({"type": "LevelSevenController", "flower": "mover", "completed": "mover"})";
    // The flower level's controller sits on the place, the others on the mover.
    bool onPlace = comp == "LevelSevenController";
    // For LevelSevenController the tag under test goes on the mover and the place stays untagged;
    // for the other two components it is the other way round. The component under test is spliced
    // in with its own leading comma, so the JSON stays valid in both layouts.
    std::string mover = std::string(R"({"id": "mover", "tag": ")") + (onPlace ? c.placeTag : "") +
                        R"(", "position": [-4, 0], "components": [
        {"type": "RigidBody", "gravityScale": 0}, {"type": "BoxCollider", "size": [1, 1]}, {"type": "DragAndDrop"},
        {"type": "AudioSource", "clip": "chime"})" +
                        (onPlace ? std::string() : ", " + extra) + "]}";
    std::string place = std::string(R"({"id": "place", "tag": ")") + (onPlace ? "" : c.placeTag) +
                        R"(", "position": [0, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1]})" +
                        (onPlace ? ", " + extra : std::string()) + "]}";
    SceneFixture fx(mover + ", " + place);
    ASSERT_TRUE(fx.engine);
    // The one-unit boxes start four units apart, so these frames pass without a contact. The jump
    // to the origin afterwards makes a fresh overlap instead of one present from the start.
    RunFrames(*fx.engine, 3);
    fx.Find("mover")->transform().SetPosition({0, 0, 0});
    RunFrames(*fx.engine, 3);
    bool dragOff = !fx.Find("mover")->Get<game::DragAndDrop>()->Enabled();
    bool counted = game::LevelFifteen::inside == 1;
    // A basket contact is recognised by the count and the other two by dragging being switched
    // off. `counted` is read three frames after the move, before any longer wait could blur what
    // the contact itself did.
    bool reacted = comp == "CollisionBasket" ? counted : dragOff;
    EXPECT_EQ(reacted, c.reacts);
    // Together with the three frames above this is 133 frames, more than the 120-frame wait that
    // level 7 shows below, so a scene change set off by the contact has had time to happen.
    // CollisionBasket is left out of the check because it reacts by counting.
    RunFrames(*fx.engine, 130);
    if (comp != "CollisionBasket") {
        EXPECT_EQ(fx.engine->world().ActiveSceneName() != "t", c.reacts);
    }
}

// The near misses differ from the right tag by case, by a trailing space, by a plural or by being
// the tag of another component. A comparison that trims, ignores case or matches prefixes would
// fail at least one of them.
INSTANTIATE_TEST_SUITE_P(
    Basket, ContactTags,
    testing::Values(TagCase{"FixExact", "FixScript", "Fix", true}, TagCase{"FixLowerCase", "FixScript", "fix", false},
                    TagCase{"FixWithASpace", "FixScript", "Fix ", false},
                    TagCase{"BasketExact", "CollisionBasket", "basket", true},
                    TagCase{"BasketCapital", "CollisionBasket", "Basket", false},
                    TagCase{"BasketOther", "CollisionBasket", "Fix", false},
                    TagCase{"FlowerExact", "LevelSevenController", "flower", true},
                    TagCase{"FlowerCapital", "LevelSevenController", "Flower", false},
                    TagCase{"FlowerPlural", "LevelSevenController", "flowers", false}),
    [](const testing::TestParamInfo<TagCase>& i) { return std::string(i.param.name); });

// --- Levels 3 and 7: the dragged thing locks where it touched ------------------

struct LockCase {
    const char* scene;
    const char* mover;   // what the player drags
    const char* target;  // where it goes
    const char* sound;   // the object with the completion sound
    const char* next;
    // Counted from the frame in which the completion sound is first seen playing: 15 frames are a
    // quarter of a second, 120 are two seconds.
    int waitFrames;      // from the contact to the next scene
    bool frozen;         // the mover's body is frozen too
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.scene; }

class DraggedIntoPlace : public testing::TestWithParam<LockCase> {};

TEST_P(DraggedIntoPlace, StaysFromTheContactOnAndTheNextSceneFollowsAfterTheWait) {
    const LockCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Object* mover = e->world().FindById(c.mover);
    auto* sound = e->world().FindById(c.sound)->Get<AudioSource>();
    EXPECT_FALSE(sound->Enabled());  // switched on to play
    CameraView cam = e->world().MainCamera();
    // The press must land on the mover in a frame of its own so that the drag starts there; the
    // next frame then carries the pointer to the target in a single jump, with the button still
    // held.
    FrameWith(*e, [&](InputState& in) {
        in.SetPointer(cam.WorldToScreen(mover->transform().Position()));
        in.SetPointerButton(true);
    });
    FrameWith(*e, [&](InputState& in) {
        in.SetPointer(cam.WorldToScreen(e->world().FindById(c.target)->transform().Position()));
    });
    // Stops at the first frame with a play, which becomes frame zero for the wait measured below.
    // Five frames is the limit for the contact to be noticed.
    FramesUntil(*e, [&] { return sound->PlayCount() > 0; }, 5);
    ASSERT_EQ(sound->PlayCount(), 1);
    // The position is taken from the mover and not from the target, since the rule is that it
    // stays where it touched, even if that is off the target's centre.
    Vec3 locked = mover->transform().Position();
    // Still held, the pointer goes on: the dragged thing stays.
    FrameWith(*e, [&](InputState& in) { in.SetPointer(cam.WorldToScreen({-6, -3, 0})); });
    RunFrames(*e, 3);
    EXPECT_NEAR(Vec3::Distance(mover->transform().Position(), locked), 0, 1e-4);
    auto* body = mover->Get<RigidBody>();
    // The three flags are joined before the comparison, so a case with `frozen` false passes as
    // long as at least one of them is off.
    EXPECT_EQ(body->freezeX && body->freezeY && body->freezeRotation, c.frozen);
    // The 4 stands for the frames already run since the sound: one with the pointer moved away and
    // three after it. For level 3 about 11 more are expected, 4 + 11 = 15; for level 7 about 116.
    int toLoad = 4 + FramesUntil(*e, [&] { return e->world().ActiveSceneName() != c.scene; }, 200);
    EXPECT_EQ(e->world().ActiveSceneName(), c.next);
    EXPECT_NEAR(toLoad, c.waitFrames, 1);
}

INSTANTIATE_TEST_SUITE_P(Basket, DraggedIntoPlace,
                         testing::Values(LockCase{"3", "letterI", "slot", "letterI", "4", 15, true},
                                         LockCase{"7", "flower", "girl", "girl", "8", 120, false}),
                         [](const testing::TestParamInfo<LockCase>& i) { return std::string("Level") + i.param.scene; });

// --- Level 14 -------------------------------------------------------------------

struct Retouch {
    const char* name;
    int outFrames;   // frames out of the basket after the first contact
    int backFrames;  // frames back in before leaving for good
};

void PrintTo(const Retouch& c, std::ostream* os) { *os << c.name; }

class BasketCount : public testing::TestWithParam<Retouch> {};

TEST_P(BasketCount, AnItemIsCountedOnceAndHiddenOneSecondAfterItsFirstContact) {
    const Retouch& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), "14");
    ASSERT_TRUE(e);
    // The counter may still hold another test's value when the scene starts. These frames let the
    // scene's LevelFifteen set it to zero, without which the wait for `inside > 0` could end at
    // once.
    RunFrames(*e, 2);
    Object* apple = e->world().FindById("fruitApple");
    auto* sound = apple->Get<AudioSource>();
    Vec3 basket = e->world().FindById("basket")->transform().Position();
    apple->transform().SetPosition(basket);
    FramesUntil(*e, [] { return game::LevelFifteen::inside > 0; }, 5);
    ASSERT_EQ(game::LevelFifteen::inside, 1);
    int sinceContact = 0;
    // Taking the apple out ends the overlap, so that putting it back in is a second contact and
    // not a continuation of the first.
    apple->transform().SetPosition({-6, 3, 0});
    RunFrames(*e, c.outFrames);
    sinceContact += c.outFrames;
    apple->transform().SetPosition(basket);
    RunFrames(*e, c.backFrames);
    sinceContact += c.backFrames;
    // The cases have used 18, 54 and 46 frames by now, all short of the 60 after which the apple
    // hides, so it must still be there. A hide timed from the second contact would come 12, 50 or
    // 6 frames late and fail the check below.
    EXPECT_TRUE(apple->ActiveSelf());
    sinceContact += FramesUntil(*e, [&] { return !apple->ActiveSelf(); }, 120);
    EXPECT_NEAR(sinceContact, 60, 1);
    EXPECT_EQ(game::LevelFifteen::inside, 1);
    EXPECT_EQ(sound->PlayCount(), 1);
    // Ninety frames outlast the one-second routine that a second contact would have started, so a
    // second count or log line would have shown up by the checks that follow.
    RunFrames(*e, 90);  // the second contact's routine ended with the hidden apple
    EXPECT_EQ(CountLines(*e, "1"), 1);
    EXPECT_EQ(CountLines(*e, "TOUCHED"), 1);
    EXPECT_FALSE(apple->Get<game::DragAndDrop>()->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Basket, BasketCount,
                         testing::Values(Retouch{"BackAfterAFifthOfASecond", 12, 6},
                                         Retouch{"BackJustBeforeTheSecondEnds", 50, 4},
                                         Retouch{"BackAndHeldThere", 6, 40}),
                         [](const testing::TestParamInfo<Retouch>& i) { return std::string(i.param.name); });

/// Three replay lines that drag the object `id` to a world point.
std::string Drag(int frame, const std::string& id, float x, float y) {
    // Drag(5, "words", 0, -2.3f) gives "5 pointer down @words", "6 pointer move world 0.000000
    // -2.300000" and "8 pointer up world 0.000000 -2.300000". The release comes two frames after
    // the move, which leaves the object held at its goal long enough for a contact.
    std::string to = " world " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " pointer down @" + id + "\n" + std::to_string(frame + 1) + " pointer move" + to +
           std::to_string(frame + 3) + " pointer up" + to;
}

// With the apple and the words these six make the eight items of the level, which is why a full
// run ends at a count of 8.
const std::vector<std::string> kOtherFruits = {"fruitBanana", "fruitGrapes", "fruitOrange", "fruitStrawberry",
                                               "fruitPear", "fruitMelon"};

std::string SixFruits(int from) {
    std::string s;
    for (size_t i = 0; i < kOtherFruits.size(); ++i) {
        // The drags start 12 frames apart and last 3, so they do not overlap. From frame 20 they
        // start at 20, 32, 44, 56, 68 and 80, and the last is let go at 83. The goals run from x =
        // -0.9 to 0.6, which spreads the fruits across the basket.
        s += Drag(from + 12 * static_cast<int>(i), kOtherFruits[i], -0.9f + 0.3f * static_cast<float>(i), -2.4f);
    }
    return s;
}

struct Order {
    const char* name;
    std::string replay;
    bool finishes;
    // Compared just when the next scene was not reached, so the 8 of the finishing case is
    // informative and not checked.
    int inside;  // the count once the replay is over
};

void PrintTo(const Order& c, std::ostream* os) { *os << c.name; }

class FruitOrder : public testing::TestWithParam<Order> {};

TEST_P(FruitOrder, OnlyTheAppleThenTheFruitsThenTheWordsFinish) {
    const Order& c = GetParam();
    TempDir dir;
    std::string replay = dir.Write("order.replay", c.replay);
    auto e = MakeEngine(dir.str(), "14", replay);
    ASSERT_TRUE(e);
    // 480 frames leave three seconds after the latest drag, which starts at frame 300, for the
    // count and the scene change.
    bool finished = RunUntilScene(*e, "15", 480);
    EXPECT_EQ(finished, c.finishes);
    if (!finished) {
        EXPECT_EQ(game::LevelFifteen::inside, c.inside);
    }
}

// The last fruit is let go at frame 83 in the right order. Words dragged at 300 come 217 frames
// later, past the three seconds (180 frames); at 200 they come after 117 and do not count, leaving
// 7. Fruits dragged before the apple do not count either: with the apple last the total is 1,
// without it 0.
INSTANTIATE_TEST_SUITE_P(
    Basket, FruitOrder,
    testing::Values(Order{"TheRightOrder", Drag(5, "fruitApple", 0, -2.4f) + SixFruits(20) + Drag(300, "words", 0, -2.3f),
                          true, 8},
                    Order{"AnotherFruitFirst", SixFruits(5) + Drag(100, "fruitApple", 0, -2.4f) + Drag(300, "words", 0, -2.3f),
                          false, 1},
                    Order{"TheWordsFirst", Drag(5, "words", 0, -2.3f) + Drag(20, "fruitApple", 0, -2.4f) + SixFruits(40),
                          false, 7},
                    Order{"TheWordsBeforeTheirThreeSeconds",
                          Drag(5, "fruitApple", 0, -2.4f) + SixFruits(20) + Drag(200, "words", 0, -2.3f), false, 7},
                    Order{"NoApple", SixFruits(5) + Drag(300, "words", 0, -2.3f), false, 0}),
    [](const testing::TestParamInfo<Order>& i) { return std::string(i.param.name); });

TEST(LevelFifteen, TheCountOfAnEarlierVisitDoesNotCarryOver) {
    TempDir dir;
    game::LevelFifteen::inside = 7;  // left over from a visit that ended with the fruits in
    auto e = MakeEngine(dir.str(), "14");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_EQ(game::LevelFifteen::inside, 0);
    // Four seconds are longer than the three-second wait before the words can be dragged, so a
    // wait started by the stale 7 would have run out and enabled them.
    RunFrames(*e, 240);
    EXPECT_FALSE(e->world().FindById("words")->Get<game::DragAndDrop>()->Enabled());
    EXPECT_FALSE(e->world().FindById("fruitBanana")->Get<game::DragAndDrop>()->Enabled());
}

TEST(LevelFifteen, AnItemListWithoutEightItemsIsRefusedWithItsReason) {
    TempDir dir;
    std::string item = R"({"id": "f%", "components": [{"type": "BoxCollider"}, {"type": "DragAndDrop"}, {"type": "CollisionBasket"}]})";
    std::string objects;
    // Builds f0 to f6, seven complete items, so that the length of the list is what the scene is
    // refused for and not a reference to an unknown object. The trailing comma of each is needed
    // because the controller object follows.
    for (int i = 0; i < 7; ++i) {
        std::string o = item;
        o.replace(o.find('%'), 1, std::to_string(i));
        objects += o + ", ";
    }
    objects += R"({"id": "c", "components": [{"type": "LevelFifteen", "fruits": ["f0", "f1", "f2", "f3", "f4", "f5", "f6"]}]})";
    std::string scenes = MakeScenesDir(dir, {{"t.json", "{\"objects\": [" + objects + "]}"}});
    auto r = RunGame({"--headless", "--scenes", scenes, "--scene", "t", "--frames", "1", "--store", dir.str()});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("fruits needs 8 items"), std::string::npos) << r.err;
    // The message must also name the object that holds the faulty list, so whoever edits the scene
    // can find it.
    EXPECT_NE(r.err.find("'c'"), std::string::npos) << r.err;
}

// --- Level 17 -------------------------------------------------------------------

struct PinchCase {
    const char* name;
    // The position in the vector serves as the touch id, so the same finger keeps its id from the
    // landing to the move.
    std::vector<std::pair<Vec2, Vec2>> fingers;  // each finger: from, to (in one frame)
    bool slides;
};

void PrintTo(const PinchCase& c, std::ostream* os) { *os << c.name; }

class Pinch : public testing::TestWithParam<PinchCase> {};

TEST_P(Pinch, SpreadingFiftyPixelsInOneFrameSlidesTheBoxes) {
    const PinchCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    // The landing frame sets the starting distance and the next frame carries the whole movement,
    // so the change falls within one frame of 1/60 s.
    FrameWith(*e, [&](InputState& in) {
        for (size_t i = 0; i < c.fingers.size(); ++i) in.TouchDown(static_cast<int>(i), c.fingers[i].first);
    });
    FrameWith(*e, [&](InputState& in) {
        for (size_t i = 0; i < c.fingers.size(); ++i) in.TouchMove(static_cast<int>(i), c.fingers[i].second);
    });
    auto* right = e->world().FindById("boxRight")->Get<Animator>();
    auto* left = e->world().FindById("boxLeft")->Get<Animator>();
    EXPECT_EQ(right->GetBool("MoveRightBool"), c.slides);
    EXPECT_EQ(left->GetBool("MoveLeftBool"), c.slides);
    EXPECT_EQ(Logged(*e, "Pinch: "), c.slides);
    Object* ice = e->world().FindById("iceCube");
    // Twenty frames are a third of a second. The ice is let go a quarter of a second (15 frames)
    // after the slide starts, so checking straight after the pinch would find it still kinematic.
    RunFrames(*e, 20);  // past the quarter second
    EXPECT_EQ(!ice->Get<RigidBody>()->IsKinematic(), c.slides);
    // Exact float equality is meant: the alpha has to be set to 0.8f, and in the cases that do not
    // slide it must be some other value.
    EXPECT_EQ(ice->Get<Sprite>()->color.a == 0.8f, c.slides);
}

// What counts is the growth of the distance between exactly two fingers, 50 pixels included.
// Exactly50 goes from 100 to 150; Diagonal from 100 to about 179, the root of 160² + 80²;
// BothMovingTheSameWay stays at 100; ClosingIn shrinks from 300 to 180. ThreeFingers spreads its
// first pair by 80 and still does nothing.
INSTANTIATE_TEST_SUITE_P(
    Basket, Pinch,
    testing::Values(PinchCase{"Exactly50", {{{600, 300}, {575, 300}}, {{700, 300}, {725, 300}}}, true},
                    PinchCase{"Only49_9", {{{600, 300}, {575, 300}}, {{700, 300}, {724.9f, 300}}}, false},
                    PinchCase{"OneFingerMoving60", {{{600, 300}, {600, 300}}, {{700, 300}, {760, 300}}}, true},
                    PinchCase{"Diagonal", {{{600, 300}, {570, 260}}, {{700, 300}, {730, 340}}}, true},
                    PinchCase{"ClosingIn", {{{500, 300}, {560, 300}}, {{800, 300}, {740, 300}}}, false},
                    PinchCase{"BothMovingTheSameWay", {{{600, 300}, {700, 300}}, {{700, 300}, {800, 300}}}, false},
                    PinchCase{"ThreeFingers",
                              {{{600, 300}, {560, 300}}, {{700, 300}, {740, 300}}, {{650, 200}, {650, 200}}},
                              false},
                    PinchCase{"OneFinger", {{{600, 300}, {700, 300}}}, false}),
    [](const testing::TestParamInfo<PinchCase>& i) { return std::string(i.param.name); });

TEST(LevelSeventeen, AFastSpreadOverSeveralFramesSlidesInEachAndLogsEachPinch) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    FrameWith(*e, [&](InputState& in) {
        in.TouchDown(0, {600, 300});
        in.TouchDown(1, {680, 300});
    });
    for (int i = 1; i <= 3; ++i) {
        FrameWith(*e, [&](InputState& in) {
            in.TouchMove(0, {600.0f - 30.0f * static_cast<float>(i), 300});
            in.TouchMove(1, {680.0f + 30.0f * static_cast<float>(i), 300});
        });
    }
    // The fingers part by 30 pixels each per frame, so the distance goes 80, 140, 200, 260 and
    // every step is 60. Three equal lines show that the growth is measured afresh each time and
    // not summed from the landing.
    EXPECT_EQ(CountLines(*e, "Pinch: 60"), 3);
}

// The spread is measured over the last 1/60 s, so the finger speed that
// moves the boxes is the same at every frame rate: 50 pixels in 1/60 s,
// 3000 pixels a second.
struct FrameRateCase {
    const char* name;
    double hz;
    float perFrame;  // pixels the fingers move apart in each frame
    int frames;      // frames of spreading
    bool slides;
};

void PrintTo(const FrameRateCase& c, std::ostream* os) { *os << c.name; }

class PinchAtFrameRate : public testing::TestWithParam<FrameRateCase> {};

TEST_P(PinchAtFrameRate, TheSameFingerSpeedSlidesTheBoxes) {
    const FrameRateCase& c = GetParam();
    TempDir dir;
    // `MakeEngine` is passed over here because the step length has to be set: dt is the length of
    // one frame in seconds.
    auto e = testing_support::StartEngine({.dt = 1.0 / c.hz, .scene = "17", .storeDir = dir.str()});
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    FrameWith(*e, [&](InputState& in) {
        in.TouchDown(0, {600, 300});
        in.TouchDown(1, {680, 300});
    });
    for (int i = 1; i <= c.frames; ++i) {
        // Worked out from the starting points and not added up, so rounding does not pile up. At
        // 120 Hz with 25 pixels a frame, `half` is 12.5 and then 25, which makes 50 pixels over
        // two frames, just 1/60 s.
        float half = c.perFrame * static_cast<float>(i) / 2;
        FrameWith(*e, [&](InputState& in) {
            in.TouchMove(0, {600 - half, 300});
            in.TouchMove(1, {680 + half, 300});
        });
    }
    EXPECT_EQ(e->world().FindById("boxRight")->Get<Animator>()->GetBool("MoveRightBool"), c.slides);
    EXPECT_EQ(Logged(*e, "Pinch: "), c.slides);
}

INSTANTIATE_TEST_SUITE_P(
    Basket, PinchAtFrameRate,
    testing::Values(FrameRateCase{"At60FiftyInOneFrame", 60, 50, 1, true},
                    FrameRateCase{"At60FortyNineEveryFrame", 60, 49, 6, false},
                    // Half a 60 Hz frame's spread in each of two frames: the
                    // rule of one frame alone would ask twice the speed.
                    FrameRateCase{"At120TwentyFiveInEachOfTwoFrames", 120, 25, 2, true},
                    FrameRateCase{"At120TwentyFourAndAHalfEveryFrame", 120, 24.5f, 8, false},
                    FrameRateCase{"At120FiftyInOneFrame", 120, 50, 1, true},
                    // 1/60 s is 2.4 frames at 144 Hz: the distance at its start
                    // is read between the two frames around it.
                    FrameRateCase{"At144ThreeThousandOneHundredPixelsASecond", 144, 3100.0f / 144, 4, true},
                    FrameRateCase{"At144TwoThousandNineHundredPixelsASecond", 144, 2900.0f / 144, 10, false},
                    FrameRateCase{"At30AHundredInOneFrame", 30, 100, 1, true},
                    FrameRateCase{"At30NinetyEightEveryFrame", 30, 98, 3, false}),
    [](const testing::TestParamInfo<FrameRateCase>& i) { return std::string(i.param.name); });

// A finger that lifts and another that lands keeps two touches on the
// screen, but the new pair's distance is no spread of the old one.
TEST(LevelSeventeen, ANewPairOfFingersStartsItsOwnMeasure) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    FrameWith(*e, [&](InputState& in) {
        in.TouchDown(0, {600, 300});
        // The first pair is 20 pixels apart and the later one 100. Taken as one pair they would
        // seem to spread by 80, well over the limit, so the measure must follow the touch ids and
        // not just the number of touches.
        in.TouchDown(1, {620, 300});
    });
    RunFrames(*e, 1);
    FrameWith(*e, [&](InputState& in) { in.TouchUp(1, {620, 300}); });
    // The lifted finger is gone the next frame, when the other one lands.
    FrameWith(*e, [&](InputState& in) { in.TouchDown(2, {700, 300}); });
    // Three frames are longer than the 1/60 s span of the measure, so a distance of the old pair
    // kept in its history would have been compared by now.
    RunFrames(*e, 3);
    EXPECT_FALSE(Logged(*e, "Pinch: "));
}

TEST(LevelSeventeen, TheCompletionSoundPlaysOnceThoughTheBasketIsTouchedAgain) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Object* ice = e->world().FindById("iceCube");
    Object* basket = e->world().FindById("basket");
    auto* sound = basket->Get<AudioSource>();
    // Takes the place of the pinch, which is what normally makes the ice's body dynamic, so the
    // test depends on the basket alone.
    ice->Get<RigidBody>()->SetKinematic(false);
    ice->transform().SetPosition(basket->transform().Position());
    RunFrames(*e, 3);
    EXPECT_FALSE(ice->ActiveSelf());
    EXPECT_EQ(sound->PlayCount(), 1);
    // Back again, as a second ice would come.
    ice->SetActive(true);
    // The ice is first moved clear of the basket so that its return makes a new contact.
    ice->transform().SetPosition({0, 1, 0});
    RunFrames(*e, 3);
    ice->transform().SetPosition(basket->transform().Position());
    RunFrames(*e, 3);
    EXPECT_EQ(sound->PlayCount(), 1);
    // Nine frames have passed since the ice was first put in, so the wait of 120 frames has about
    // 111 to 113 left and fits into 115. Had the second contact restarted it, at least 117 would
    // remain and this would fail.
    EXPECT_TRUE(RunUntilScene(*e, "18", 115));  // 2 s after the first contact
}

TEST(LevelSeventeen, ARoutineOnTheIceItselfIsRefusedWithItsReason) {
    TempDir dir;
    // The component names its own object as the ice. The basket contact hides the ice, and a
    // routine ends when its object is hidden, so the two-second wait for the next scene could not
    // finish there; the scene is refused at the start instead.
    std::string scenes = MakeScenesDir(dir, {{"t.json", R"({"objects": [
        {"id": "ice", "components": [{"type": "RigidBody", "bodyType": "kinematic"}, {"type": "BoxCollider"},
          {"type": "LevelSeventeen", "iceCube": "ice"}]}]})"}});
    auto r = RunGame({"--headless", "--scenes", scenes, "--scene", "t", "--frames", "1", "--store", dir.str()});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("not on iceCube"), std::string::npos) << r.err;
}

TEST(Animator, AStateWithAMoveSlidesItsObjectAndItsBody) {
    SceneFixture fx(R"({"id": "box", "components": [
        {"type": "Sprite"}, {"type": "RigidBody", "bodyType": "kinematic"}, {"type": "BoxCollider"},
        {"type": "Animator", "states": ["Still", "Sliding", "Apart"], "stateMove": [[0, 0], [4, 0], [0, 0]],
         "transitions": ["Still -> Sliding if Go", "Sliding -> Apart after 0.4"]}]})");
    ASSERT_TRUE(fx.engine);
    Object* box = fx.Find("box");
    RunFrames(*fx.engine, 10);
    EXPECT_NEAR(box->transform().Position().x, 0, 1e-5);
    box->Get<Animator>()->SetBool("Go", true);
    // One second is well past the 0.4 s of Sliding. The box must have stopped in Apart, whose move
    // is zero; had it kept sliding it would be near x = 4.
    RunFrames(*fx.engine, 60);
    // The tolerance is the distance covered in one frame, since a state change can take effect
    // only at a frame boundary.
    EXPECT_NEAR(box->transform().Position().x, 1.6f, 4 * (1.0f / 60));  // 0.4 s at 4 units a second
    auto hits = fx.engine->world().physics()->ObjectsAt({1.6f, 0});
    EXPECT_NE(std::find(hits.begin(), hits.end(), box), hits.end());  // the collider came along
}

// --- Level 7 --------------------------------------------------------------------

struct RateCase {
    const char* name;
    int rated;       // "isAppRated" at the start
    bool shownAt10;  // the strip is up just after 10 s
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class LevelSevenRatePanel : public testing::TestWithParam<RateCase> {};

TEST_P(LevelSevenRatePanel, ComesAtTenSecondsOnlyWhileTheGameIsNotRated) {
    const RateCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), "7");
    ASSERT_TRUE(e);
    // Stored after the engine is made but before its first frame, so the value is in place for the
    // whole ten seconds.
    e->store().Set("isAppRated", c.rated);
    Object* panel = e->world().FindById("ratePanel");
    RunFrames(*e, 598);  // 9.97 s
    EXPECT_FALSE(panel->ActiveSelf());
    // Frame 602 is 10.03 s, so the two checks close in on the ten-second mark from both sides.
    RunFrames(*e, 4);
    EXPECT_EQ(panel->ActiveSelf(), c.shownAt10);
    panel->SetActive(false);  // hidden by other means
    // An unrated game brings the strip back within one frame of its being hidden. Showing it is
    // thus a condition that keeps being applied after ten seconds, not a single event.
    RunFrames(*e, 1);
    EXPECT_EQ(panel->ActiveSelf(), c.shownAt10);
}

INSTANTIATE_TEST_SUITE_P(Basket, LevelSevenRatePanel,
                         testing::Values(RateCase{"NotRated", 0, true}, RateCase{"Rated", 1, false}),
                         [](const testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

TEST(LevelSeven, RatingFromTheStripTakesItAwayForGood) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "7");
    ASSERT_TRUE(e);
    Object* panel = e->world().FindById("ratePanel");
    RunFrames(*e, 610);
    ASSERT_TRUE(panel->ActiveSelf());
    e->world().FindById("rateNow")->Get<Button>()->Press();
    RunFrames(*e, 2);
    EXPECT_EQ(e->store().Get("isAppRated", 0), 1);
    EXPECT_FALSE(panel->ActiveSelf());
    // Since an unrated game would show the strip again in the next frame, a further second without
    // it proves that the stored rating holds it back, and not just that the button hid it.
    RunFrames(*e, 60);
    EXPECT_FALSE(panel->ActiveSelf());
}

TEST(LevelSeven, SolvedNearTenSecondsTheStripComesDuringTheWait) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "7");
    ASSERT_TRUE(e);
    RunFrames(*e, 540);  // 9 s
    Object* flower = e->world().FindById("flower");
    flower->transform().SetPosition(e->world().FindById("girl")->transform().Position());
    // The flower touches the girl at about frame 541, so the next scene is due near frame 661.
    // Frame 610 is past the ten seconds but before that, and the 60 frames allowed below reach
    // 670.
    RunFrames(*e, 70);   // 10.2 s, inside the 2-s wait
    ASSERT_EQ(e->world().ActiveSceneName(), "7");
    EXPECT_TRUE(e->world().FindById("ratePanel")->ActiveSelf());
    EXPECT_TRUE(RunUntilScene(*e, "8", 60));
}

}  // namespace
