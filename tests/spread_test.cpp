// The desktop's two-finger spread (the right mouse button) and the boxes of
// level 17 that give under one finger: the emulated fingers' places, a
// right-drag of ordinary speed solving level 17 through replay lines, and the
// nudge on the real scene.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/spread_emulator.h"
#include "game/components/nudge.h"
#include "platform/drawing.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::FrameWith;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::StartEngine;
using testing_support::TempDir;

namespace {

// --- Where the two fingers stand ---------------------------------------------

struct PlaceCase {
    const char* name;
    Vec2 start, mouse;
    float viewPerPoint;
    Vec2 left, right;  // the fingers' expected places
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SpreadPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(SpreadPlace, FingersStandAroundThePressAndGrowApartWithTheMouse) {
    const PlaceCase& c = GetParam();
    auto at = SpreadEmulator::Place(c.start, c.mouse, c.viewPerPoint);
    EXPECT_NEAR(at[0].x, c.left.x, 1e-3f);
    EXPECT_NEAR(at[0].y, c.left.y, 1e-3f);
    EXPECT_NEAR(at[1].x, c.right.x, 1e-3f);
    EXPECT_NEAR(at[1].y, c.right.y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadPlace,
    testing::Values(
        PlaceCase{"AtThePress", {640, 330}, {640, 330}, 1, {600, 330}, {680, 330}},
        // 10 points of mouse movement: 80 + 120 apart.
        PlaceCase{"TenPointsRight", {640, 330}, {650, 330}, 1, {540, 330}, {740, 330}},
        PlaceCase{"TenPointsDown", {640, 330}, {640, 320}, 1, {540, 330}, {740, 330}},
        PlaceCase{"TenPointsBackLeft", {640, 330}, {630, 330}, 1, {540, 330}, {740, 330}},
        // A window twice the view's size: 10 view pixels are 20 points.
        PlaceCase{"LargeWindow", {640, 330}, {650, 330}, 0.5f, {480, 330}, {800, 330}},
        // A window half the view's size: 10 view pixels are 5 points.
        PlaceCase{"SmallWindow", {640, 330}, {650, 330}, 2, {570, 330}, {710, 330}},
        // Near the left edge the pair moves over rather than leave the view.
        PlaceCase{"AtTheLeftEdge", {60, 330}, {70, 330}, 1, {32, 330}, {232, 330}},
        PlaceCase{"AtTheRightEdge", {1270, 330}, {1280, 330}, 1, {1048, 330}, {1248, 330}},
        // A press on the letterbox bar below the view.
        PlaceCase{"BelowTheView", {640, -40}, {640, -40}, 1, {600, 32}, {680, 32}},
        // No wider than the view allows, however far the mouse goes.
        PlaceCase{"AsWideAsTheView", {640, 330}, {1000, 330}, 1, {32, 330}, {1248, 330}}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

TEST(SpreadEmulator, TakesTheLowestFreeFingersAndLiftsThemOnRelease) {
    InputState in;
    in.BeginFrame();
    in.TouchDown(0, {100, 100});  // the left button's touch is down already
    SpreadEmulator spread;
    spread.Press(in, {640, 330});
    ASSERT_EQ(in.TouchCount(), 3);
    EXPECT_EQ(spread.Finger(0), 1);
    EXPECT_EQ(spread.Finger(1), 2);
    EXPECT_TRUE(spread.Holds(1) && spread.Holds(2) && !spread.Holds(0));
    spread.Press(in, {100, 100});  // a second press while held changes nothing
    EXPECT_EQ(in.TouchCount(), 3);

    in.BeginFrame();
    spread.Move(in, {650, 330});
    EXPECT_EQ(in.Touches()[1].phase, TouchPhase::Moved);
    EXPECT_EQ(in.Touches()[1].deltaPosition, (Vec2{-60, 0}));
    EXPECT_EQ(in.Touches()[2].deltaPosition, (Vec2{60, 0}));

    in.BeginFrame();
    spread.Release(in, {655, 330});
    EXPECT_FALSE(spread.Active());
    EXPECT_EQ(in.Touches()[1].phase, TouchPhase::Ended);
    EXPECT_EQ(in.Touches()[2].phase, TouchPhase::Ended);
    EXPECT_EQ(in.Touches()[2].position, (Vec2{770, 330}));
    spread.Move(in, {700, 330});  // the mouse moving on moves no finger
    EXPECT_EQ(in.Touches()[2].position, (Vec2{770, 330}));
    in.BeginFrame();
    EXPECT_EQ(in.TouchCount(), 1);
}

// --- Level 17 solved by a right-drag ------------------------------------------

struct DragCase {
    const char* name;
    double hz;
    Vec2 velocity;  // the mouse's, points (= view pixels) a second
    bool solves;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

/// A steady right-drag from the boxes' seam lasting half a second, as replay lines.
std::string RightDrag(const DragCase& c) {
    const Vec2 from{640, 330};
    const int start = 30, frames = static_cast<int>(c.hz / 2);
    std::string out = std::to_string(start) + " right down 640 330\n";
    for (int k = 1; k <= frames; ++k) {
        Vec2 p = from + c.velocity * static_cast<float>(k / c.hz);
        out += std::to_string(start + k) + " right move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    Vec2 end = from + c.velocity * static_cast<float>(frames / c.hz);
    out += std::to_string(start + frames + 1) + " right up " + std::to_string(end.x) + " " + std::to_string(end.y) + "\n";
    return out;
}

class RightDrag17 : public testing::TestWithParam<DragCase> {};

TEST_P(RightDrag17, AnOrdinaryDragSolvesTheLevelAndASlowOneDoesNot) {
    const DragCase& c = GetParam();
    TempDir dir;
    std::string replay = dir.Write("drag.replay", RightDrag(c));
    auto e = StartEngine({.dt = 1 / c.hz, .scene = "17", .replay = replay, .storeDir = dir.str() + "/store"});
    ASSERT_TRUE(e);
    EXPECT_EQ(RunUntilScene(*e, "18", static_cast<int>(c.hz * 5)), c.solves) << RightDrag(c);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, RightDrag17,
    testing::Values(DragCase{"At60ThreeHundredAsecond", 60, {300, 0}, true},
                    DragCase{"At60FourHundredFiftyAsecond", 60, {450, 0}, true},
                    DragCase{"At60SixHundredAsecond", 60, {600, 0}, true},
                    DragCase{"At60ThreeHundredAsecondDownwards", 60, {0, -300}, true},
                    DragCase{"At60ThreeHundredAsecondDiagonally", 60, {-212.2f, 212.2f}, true},
                    DragCase{"At120ThreeHundredAsecond", 120, {300, 0}, true},
                    DragCase{"At144ThreeHundredAsecond", 144, {300, 0}, true},
                    DragCase{"At30ThreeHundredAsecond", 30, {300, 0}, true},
                    // A slow drag spreads too slowly: the riddle is a quick spread.
                    DragCase{"At60TwoHundredAsecond", 60, {200, 0}, false},
                    DragCase{"At144TwoHundredAsecond", 144, {200, 0}, false}),
    [](const testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

// --- The boxes give under one finger ------------------------------------------

Vec2 BoxAt(Engine& e, const char* id) { return e.world().FindById(id)->transform().Position().xy(); }

Vec2 OnScreen(Engine& e, Vec2 world) { return e.world().MainCamera().WorldToScreen(world); }

struct NudgeCase {
    const char* name;
    const char* box;
    float towards;  // the side it gives to: -1 left, +1 right
    enum class By { Finger, Tap, PointerAlone } by;
};

void PrintTo(const NudgeCase& c, std::ostream* os) { *os << c.name; }

class BoxNudge : public testing::TestWithParam<NudgeCase> {};

TEST_P(BoxNudge, OneFingerPushesABoxItsOwnWayAndItSettlesBack) {
    const NudgeCase& c = GetParam();
    const char* other = std::string(c.box) == "boxLeft" ? "boxRight" : "boxLeft";
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    const Vec2 rest = BoxAt(*e, c.box), otherRest = BoxAt(*e, other);
    const Vec2 on = OnScreen(*e, rest + Vec2{0, -0.3f});  // on the box, below the ice
    FrameWith(*e, [&](InputState& in) {
        if (c.by == NudgeCase::By::PointerAlone) {
            in.SetPointer(on);
            in.SetPointerButton(true);
            return;
        }
        in.TouchDown(0, on);
        if (c.by == NudgeCase::By::Tap) in.TouchUp(0, on);
    });
    RunFrames(*e, 8);  // all the way out in 0.08 s
    // All the way out, its own way; a tap is settling back already.
    const float reach = e->world().FindById(c.box)->Get<game::Nudge>()->reach.x * c.towards;
    ASSERT_GT(reach, 0.1f);
    const float pushed = (BoxAt(*e, c.box).x - rest.x) * c.towards;
    if (c.by == NudgeCase::By::Tap) EXPECT_GT(pushed, reach / 2);
    else EXPECT_NEAR(pushed, reach, 1e-5f);
    EXPECT_NEAR(BoxAt(*e, c.box).y, rest.y, 1e-6f);
    EXPECT_EQ(BoxAt(*e, other), otherRest);
    FrameWith(*e, [&](InputState& in) {
        if (c.by == NudgeCase::By::PointerAlone) in.SetPointerButton(false);
        else if (c.by == NudgeCase::By::Finger) in.TouchUp(0, on);
    });
    RunFrames(*e, 30);
    EXPECT_NEAR(BoxAt(*e, c.box).x, rest.x, 1e-5f);
    EXPECT_EQ(e->world().ActiveSceneName(), "17");
    EXPECT_TRUE(e->world().FindById("iceCube")->Get<RigidBody>()->IsKinematic());  // the ice stays put
}

INSTANTIATE_TEST_SUITE_P(Spread, BoxNudge,
                         testing::Values(NudgeCase{"LeftBoxByAFinger", "boxLeft", -1, NudgeCase::By::Finger},
                                         NudgeCase{"RightBoxByAFinger", "boxRight", 1, NudgeCase::By::Finger},
                                         NudgeCase{"LeftBoxByATap", "boxLeft", -1, NudgeCase::By::Tap},
                                         NudgeCase{"RightBoxByThePointerAlone", "boxRight", 1,
                                                   NudgeCase::By::PointerAlone}),
                         [](const testing::TestParamInfo<NudgeCase>& i) { return std::string(i.param.name); });

TEST(BoxNudge, TwoFingersAndAFingerThatLandsBesideLeaveTheBoxesAtRest) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "17");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    const Vec2 left = BoxAt(*e, "boxLeft"), right = BoxAt(*e, "boxRight");
    // Two fingers on the two boxes, spreading slowly.
    FrameWith(*e, [&](InputState& in) {
        in.TouchDown(0, OnScreen(*e, left));
        in.TouchDown(1, OnScreen(*e, right));
    });
    for (int k = 1; k <= 10; ++k) {
        FrameWith(*e, [&](InputState& in) {
            in.TouchMove(0, OnScreen(*e, left) - Vec2{2.0f * static_cast<float>(k), 0});
            in.TouchMove(1, OnScreen(*e, right) + Vec2{2.0f * static_cast<float>(k), 0});
        });
    }
    FrameWith(*e, [&](InputState& in) {
        in.TouchUp(0, OnScreen(*e, left));
        in.TouchUp(1, OnScreen(*e, right));
    });
    EXPECT_EQ(BoxAt(*e, "boxLeft"), left);
    EXPECT_EQ(BoxAt(*e, "boxRight"), right);
    // A finger that lands on the stone and slides onto a box.
    const Vec2 stone = OnScreen(*e, {-4, -2});
    FrameWith(*e, [&](InputState& in) { in.TouchDown(0, stone); });
    FrameWith(*e, [&](InputState& in) { in.TouchMove(0, OnScreen(*e, left)); });
    RunFrames(*e, 10);
    EXPECT_EQ(BoxAt(*e, "boxLeft"), left);
}

// A box pushed by one finger when the second lands and the pair spreads:
// the level is solved as without the push, and the boxes end where two
// fingers landing together leave them.
TEST(BoxNudge, APushedBoxSlidesAsFarAsAnUnpushedOne) {
    auto play = [](bool pushFirst) {
        TempDir dir;
        auto e = MakeEngine(dir.str(), "17");
        EXPECT_TRUE(e);
        RunFrames(*e, 2);
        const Vec2 left = OnScreen(*e, BoxAt(*e, "boxLeft")), right = OnScreen(*e, BoxAt(*e, "boxRight"));
        // The first finger lands ten frames before the second, or with it.
        if (pushFirst) FrameWith(*e, [&](InputState& in) { in.TouchDown(0, left); });
        else RunFrames(*e, 1);
        RunFrames(*e, 10);
        FrameWith(*e, [&](InputState& in) {
            if (!pushFirst) in.TouchDown(0, left);
            in.TouchDown(1, right);
        });
        FrameWith(*e, [&](InputState& in) {
            in.TouchMove(0, left - Vec2{30, 0});
            in.TouchMove(1, right + Vec2{30, 0});
        });
        FrameWith(*e, [&](InputState& in) {
            in.TouchUp(0, left - Vec2{30, 0});
            in.TouchUp(1, right + Vec2{30, 0});
        });
        RunFrames(*e, 60);  // slid, and settled back
        Vec2 l = BoxAt(*e, "boxLeft"), r = BoxAt(*e, "boxRight");
        EXPECT_TRUE(RunUntilScene(*e, "18", 300)) << (pushFirst ? "pushed first" : "both at once");
        return std::pair{l, r};
    };
    auto [pushedLeft, pushedRight] = play(true);
    auto [left, right] = play(false);
    EXPECT_NEAR(pushedLeft.x, left.x, 1e-4f);
    EXPECT_NEAR(pushedRight.x, right.x, 1e-4f);
    EXPECT_NEAR(pushedLeft.x, -2.4f, 0.1f);  // 1.6 out from -0.8
}

}  // namespace
