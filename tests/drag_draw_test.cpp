// Dragging objects with the pointer and drawing solid lines.
#include <gtest/gtest.h>

#include <functional>

#include "game/components/drag_and_drop.h"
#include "game/components/draw_line.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

/// The fixture scene, with the pointer driven in world units.
struct Fixture : testing_support::SceneFixture {
    using SceneFixture::SceneFixture;
    // Goes through the main camera, so a test's world point lands on the pixel where that camera
    // shows it. It dereferences engine, which is why the tests assert f.engine before calling
    // Down, Move or Up.
    Vec2 Px(Vec2 world) { return engine->world().MainCamera().WorldToScreen(world); }
    // Position and button change in the same FrameWith call, so the press happens at w and not at
    // the pointer's previous place.
    void Down(Vec2 w) { FrameWith([&](InputState& in) { in.SetPointer(Px(w)); in.SetPointerButton(true); }); }
    // Leaves the button as it was: after Down this drags, after Up it only hovers.
    void Move(Vec2 w) { FrameWith([&](InputState& in) { in.SetPointer(Px(w)); }); }
    void Up(Vec2 w) { FrameWith([&](InputState& in) { in.SetPointer(Px(w)); in.SetPointerButton(false); }); }
};

// Returns a bare JSON object, so callers join several with a comma. The id is pasted in unescaped
// and must hold no quotes or backslashes.
std::string Word(const std::string& id, Vec2 at) {
    return R"({"id": ")" + id + R"(", "position": [)" + std::to_string(at.x) + ", " + std::to_string(at.y) +
           R"(], "components": [{"type": "BoxCollider", "size": [1, 1]}, {"type": "DragAndDrop"}]})";
}

// --- dragging ----------------------------------------------------------------

TEST(DragAndDrop, FollowsThePointerWithItsOriginAtDepthZeroIncludingTheReleaseFrame) {
    Fixture f(Word("a", {0, 0}));
    ASSERT_TRUE(f.engine);
    // Starts at depth 2 so that the later check for z == 0 can only pass if dragging reset it.
    f.Find("a")->transform().SetLocalPosition({0, 0, 2});
    // Grabs off-centre on purpose. If the grab offset were kept, the move to x = 2 would leave the
    // origin at 1.7.
    f.Down({0.3f, 0.2f});
    f.Move({2, 1});
    EXPECT_NEAR(f.Find("a")->transform().Position().x, 2, 1e-4);
    EXPECT_EQ(f.Find("a")->transform().Position().z, 0.0f);
    // The pointer also moves in the frame that lets go, so ending at (3, -1) shows that the
    // release frame still drags.
    f.Up({3, -1});
    Vec3 p = f.Find("a")->transform().Position();
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, -1, 1e-4);
    f.Move({-2, -2});
    EXPECT_NEAR(f.Find("a")->transform().Position().x, 3, 1e-4);  // released: stays
}

TEST(DragAndDrop, APointerCarriesOneObjectAtATime) {
    // Carrying a over b leaves b where it is; once a is dropped, a press that
    // passes over b picks b up, wherever it began.
    Fixture f(Word("a", {-3, 0}) + "," + Word("b", {3, 0}));
    ASSERT_TRUE(f.engine);
    auto* a = f.Find("a");
    auto* b = f.Find("b");
    f.Down({-3, 0});
    f.Move({0, 0});
    // Here the pointer is over both boxes with the button held, the moment when b could be picked
    // up by mistake. The next move away would then carry b along too.
    f.Move({3, 0});
    f.Move({1, 2});
    EXPECT_TRUE(a->Get<game::DragAndDrop>()->Selected());
    EXPECT_FALSE(b->Get<game::DragAndDrop>()->Selected());
    EXPECT_NEAR(a->transform().Position().x, 1, 1e-4);
    EXPECT_NEAR(b->transform().Position().x, 3, 1e-4);
    f.Up({1, 2});
    EXPECT_FALSE(a->Get<game::DragAndDrop>()->Selected());

    // Clear of both boxes: a was dropped at (1, 2) and reaches up to y = 2.5, while b reaches only
    // to 0.5.
    f.Down({3, 3});  // on nothing
    f.Move({3, 0});
    f.Move({4, -1});
    EXPECT_TRUE(b->Get<game::DragAndDrop>()->Selected());
    EXPECT_NEAR(b->transform().Position().x, 4, 1e-4);
    f.Up({4, -1});
    EXPECT_FALSE(b->Get<game::DragAndDrop>()->Selected());
}

TEST(DragAndDrop, SwitchedOffItStaysPut) {
    Fixture f(Word("a", {0, 0}));
    ASSERT_TRUE(f.engine);
    // Only the dragging component is switched off; the collider stays, so the press below still
    // lands on the object.
    f.Find("a")->Get<game::DragAndDrop>()->SetEnabled(false);
    f.Down({0, 0});
    f.Move({2, 2});
    f.Up({2, 2});
    EXPECT_EQ(f.Find("a")->transform().Position(), (Vec3{0, 0, 0}));
}

TEST(DragAndDrop, RTurnsAQuarterCounterClockwiseEachTimeShiftRDoesNot) {
    Fixture f(Word("a", {0, 0}));
    ASSERT_TRUE(f.engine);
    // Uses two frames, one with R down and one with it up, so that the next call is a new press
    // and not a held key. Shift is let go as well, or it would carry over into the next press.
    auto press = [&](bool shift) {
        f.FrameWith([&](InputState& in) { in.SetKey(Key::LeftShift, shift); in.SetKey(Key::R, true); });
        f.FrameWith([&](InputState& in) { in.SetKey(Key::R, false); in.SetKey(Key::LeftShift, false); });
    };
    press(false);
    EXPECT_NEAR(f.Find("a")->transform().EulerAngles().z, 90, 1e-3);
    press(true);
    EXPECT_NEAR(f.Find("a")->transform().EulerAngles().z, 90, 1e-3);
    press(false);
    // Turns add up: 90 from the first press, nothing from the one with Shift, 90 from the third.
    EXPECT_NEAR(f.Find("a")->transform().EulerAngles().z, 180, 1e-3);
    // The collider turned with it: a 1x1 box is the same, so check a hit still lands.
    EXPECT_EQ(f.engine->world().physics()->ObjectsAt({0.4f, 0.4f}), std::vector<Object*>{f.Find("a")});
}

// --- drawing -----------------------------------------------------------------

const char* kDrawScene = R"(
    {"id": "template", "tag": "ground", "active": false, "components": [
      {"type": "LineRenderer", "points": [[0, 0], [0, 0]]}, {"type": "EdgeCollider"}]},
    {"id": "drawer", "components": [{"type": "DrawLine", "linePrefab": "template"}]})";

// Drops z so that the renderer's 3D points can be compared directly with the 2D fingerPositions.
std::vector<Vec2> RendererPoints(const LineRenderer& r) {
    std::vector<Vec2> out;
    for (Vec3 p : r.points) out.push_back(p.xy());
    return out;
}

TEST(DrawLine, APressWithoutMovingLeavesALineOfTwoEqualPoints) {
    Fixture f(kDrawScene);
    ASSERT_TRUE(f.engine);
    f.Down({1, 1});
    f.Up({1, 1});
    auto* d = f.Find("drawer")->Get<game::DrawLine>();
    ASSERT_TRUE(d->currentLine);
    EXPECT_TRUE(d->currentLine->ActiveInHierarchy());
    ASSERT_EQ(d->fingerPositions.size(), 2u);
    EXPECT_EQ(d->fingerPositions[0], d->fingerPositions[1]);
    // The recorded, drawn and collider points are three separate lists that must agree.
    EXPECT_EQ(RendererPoints(*d->lineRenderer), d->fingerPositions);
    EXPECT_EQ(d->edgeCollider->Points(), d->fingerPositions);
    EXPECT_EQ(d->edgeCollider->ShapeCount(), 0u);  // no length, no surface
}

TEST(DrawLine, OnlyMovesOfMoreThan0_1FromTheLastPointAddAPoint) {
    Fixture f(kDrawScene);
    ASSERT_TRUE(f.engine);
    // The pointer at the view's centre is exactly the world origin.
    auto at = [&](Vec2 px) { f.FrameWith([&](InputState& in) { in.SetPointer(px); in.SetPointerButton(true); }); };
    at({kViewWidth / 2, kViewHeight / 2});
    auto* d = f.Find("drawer")->Get<game::DrawLine>();
    ASSERT_EQ(d->fingerPositions.back(), (Vec2{0, 0}));
    // Shifts the recorded point instead of the pointer, which keeps rounding in the
    // world-to-screen conversion out of this boundary check.
    d->fingerPositions.back() = {-0.1f, 0};  // exactly 0.1 from the pointer
    at({kViewWidth / 2, kViewHeight / 2});
    EXPECT_EQ(d->fingerPositions.size(), 2u);
    d->fingerPositions.back() = {-0.1001f, 0};
    at({kViewWidth / 2, kViewHeight / 2});
    ASSERT_EQ(d->fingerPositions.size(), 3u);
    EXPECT_EQ(d->fingerPositions.back(), (Vec2{0, 0}));
    // Slow movement accumulates from the last recorded point.
    for (int i = 1; i <= 20; ++i) f.Move({0.02f * static_cast<float>(i), 0});
    // The button is still held from the calls above. Steps of 0.02 pass the 0.1 limit about every
    // sixth move, near x = 0.12, 0.24 and 0.36, so three points join the three already there.
    ASSERT_EQ(d->fingerPositions.size(), 6u);
    // (Point 1 was moved by hand above; the renderer and collider keep the drawn one.)
    std::vector<Vec2> tail(d->fingerPositions.begin() + 2, d->fingerPositions.end());
    auto r = RendererPoints(*d->lineRenderer);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(std::vector<Vec2>(r.begin() + 2, r.end()), tail);
    ASSERT_EQ(d->edgeCollider->PointCount(), 6);
    EXPECT_EQ(std::vector<Vec2>(d->edgeCollider->Points().begin() + 2, d->edgeCollider->Points().end()), tail);
}

TEST(DrawLine, EveryLineStaysVisibleAndSolid) {
    Fixture f(std::string(kDrawScene) + R"(,
        {"id": "ball", "position": [0, 2], "components": [{"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.2}]})");
    ASSERT_TRUE(f.engine);
    f.Down({-2, -1});
    f.Move({2, -1});
    f.Up({2, -1});
    auto* d = f.Find("drawer")->Get<game::DrawLine>();
    // Keeps hold of the first line, because the next press makes currentLine refer to a new one.
    ObjRef first = d->currentLine;
    f.Down({-2, -3});
    f.Move({2, -3});
    f.Up({2, -3});
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), d->currentLine.get());
    // Two points come from the press and one from the move: a single jump of 4 units adds one
    // point, with none filled in between.
    EXPECT_EQ(first->Get<EdgeCollider>()->PointCount(), 3);
    EXPECT_EQ(first->Get<LineRenderer>()->PointCount(), 3);
    RunFrames(*f.engine, 90);
    // The line lies at y = -1 and the ball's radius is 0.2, so its centre rests at -0.8. Had it
    // fallen through to the second line, it would be near -2.8.
    EXPECT_NEAR(f.Find("ball")->transform().Position().y, -0.8f, 0.03f);  // resting on the first line
}

TEST(DrawLine, AButtonHeldFromBeforeTheSceneAddsNothing) {
    Fixture f(kDrawScene);
    ASSERT_TRUE(f.engine);
    auto* d = f.Find("drawer")->Get<game::DrawLine>();
    // Set directly on the input, outside FrameWith, so the moves below run with the button held
    // but no press among them. The 2 units between those moves are far over the 0.1 limit, so
    // distance can't be why no point is added.
    f.engine->input().SetPointerButton(true);  // went down before these frames
    f.Move({1, 1});
    f.Move({3, 1});
    EXPECT_TRUE(d->fingerPositions.empty());
    EXPECT_FALSE(d->currentLine);
}

}  // namespace
