// The physics world: contacts delivered after the step to both objects,
// triggers, bodies following their objects, removal and switching off,
// growing edge colliders, degenerate shapes refused by the loader, and
// Box2D's profiling clock left out of its steps.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics_world.h"
#include "engine/scene_loader.h"
#include "platform/declare.h"
#include "platform/physics.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

/// Records every contact its object receives; on the first collision it
/// makes a new object with a collider, which Box2D forbids inside its
/// callbacks, so a delivery from inside the step would fail here.
class ContactProbe : public Component {
public:
    std::vector<std::string> events;  // "collision+ground", "trigger-zone", ...
    bool spawnOnCollision = false;
    Object* spawned = nullptr;
    bool otherWasNull = false;

    void Record(const char* what, const Contact& c) {
        events.push_back(std::string(what) + c.otherTag);
        if (!c.other) otherWasNull = true;
    }
    void CollisionBegan(const Contact& c) override {
        Record("collision+", c);
        if (spawnOnCollision && !spawned) {
            spawned = world().CreateObject("spawned");
            spawned->transform().SetPosition({5, 5, 0});
            spawned->Add<BoxCollider>();
        }
    }
    void CollisionEnded(const Contact& c) override { Record("collision-", c); }
    void TriggerBegan(const Contact& c) override { Record("trigger+", c); }
    void TriggerEnded(const Contact& c) override { Record("trigger-", c); }
};

const auto kProbe = Declare<ContactProbe>("ContactProbe").Field("spawnOnCollision", &ContactProbe::spawnOnCollision);

using Fixture = testing_support::SceneFixture;
using SceneFixtureRef = Fixture&;

const char* kGround =
    R"({"id": "ground", "tag": "ground", "position": [0, -2], "components": [
         {"type": "BoxCollider", "size": [10, 1]}, {"type": "ContactProbe"}]})";

TEST(Physics, CollisionsReachBothObjectsAfterTheStep) {
    Fixture f(std::string(kGround) + R"(,
        {"id": "ball", "tag": "ball", "position": [0, 0], "components": [
          {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.5},
          {"type": "ContactProbe", "spawnOnCollision": true}]})");
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 90);
    auto* ball = f.Find("ball")->Get<ContactProbe>();
    auto* ground = f.Find("ground")->Get<ContactProbe>();
    ASSERT_EQ(ball->events, std::vector<std::string>{"collision+ground"});
    EXPECT_EQ(ground->events, std::vector<std::string>{"collision+ball"});
    // The body made in the handler exists in the world: the handler ran outside Box2D's step.
    ASSERT_NE(ball->spawned, nullptr);
    auto hits = f.engine->world().physics()->ObjectsAt({5, 5});
    EXPECT_EQ(hits, std::vector<Object*>{ball->spawned});
    // The ball rests on the ground's top (y = -1.5) and its object shows it.
    EXPECT_NEAR(f.Find("ball")->transform().Position().y, -1.0f, 0.02f);
}

TEST(Physics, TriggersReportOverlapsAndDoNotPush) {
    Fixture f(R"({"id": "zone", "tag": "zone", "position": [0, -1], "components": [
                   {"type": "BoxCollider", "size": [4, 0.5], "isTrigger": true}, {"type": "ContactProbe"}]},
                 {"id": "ball", "position": [0, 0], "components": [
                   {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.25}, {"type": "ContactProbe"}]})");
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 60);
    EXPECT_EQ(f.Find("ball")->Get<ContactProbe>()->events, (std::vector<std::string>{"trigger+zone", "trigger-zone"}));
    EXPECT_LT(f.Find("ball")->transform().Position().y, -2.0f);  // fell through
}

TEST(Physics, RemovingAnObjectEndsItsContactsWithoutDanglingReferences) {
    Fixture f(std::string(kGround) + R"(,
        {"id": "ball", "position": [0, -1], "components": [
          {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.5}, {"type": "ContactProbe"}]})");
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 30);
    Object* ball = f.Find("ball");
    f.engine->world().Remove(f.Find("ground"));
    RunFrames(*f.engine, 30);
    auto* probe = ball->Get<ContactProbe>();
    EXPECT_EQ(probe->events, (std::vector<std::string>{"collision+ground", "collision-ground"}));
    EXPECT_TRUE(probe->otherWasNull);  // the ground was gone when the end was delivered
    EXPECT_LT(ball->transform().Position().y, -2.0f);
}

TEST(Physics, SwitchingAnObjectOffTakesItsBodyOutOfTheWorld) {
    Fixture f(R"({"id": "ball", "position": [0, 0], "components": [
                   {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.5}]})");
    ASSERT_TRUE(f.engine);
    Object* ball = f.Find("ball");
    ball->SetActive(false);
    RunFrames(*f.engine, 30);
    EXPECT_EQ(ball->transform().Position().y, 0.0f);
    EXPECT_TRUE(f.engine->world().physics()->ObjectsAt({0, 0}).empty());
    ball->SetActive(true);
    RunFrames(*f.engine, 30);
    EXPECT_LT(ball->transform().Position().y, -0.5f);
}

TEST(Physics, BodiesFollowObjectsMovedByCode) {
    Fixture f(R"({"id": "box", "position": [0, 0], "components": [{"type": "BoxCollider", "size": [1, 1]}]})");
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 1);
    f.Find("box")->transform().SetPosition({3, 2, 0});
    auto* physics = f.engine->world().physics();
    EXPECT_EQ(physics->ObjectsAt({3, 2}), std::vector<Object*>{f.Find("box")});
    EXPECT_TRUE(physics->ObjectsAt({0, 0}).empty());
}

#ifndef __EMSCRIPTEN__
// The native program's b2Timer (src/engine/physics_timer_native.cpp) takes the
// place of Box2D's profiling clock inside the library's own steps: a step of a
// thousand lone bodies, a thousand islands each timed, reads zero while
// profiling is off and well above zero once it is handed back to the library.
// Should the library stop calling its timer through its exported symbols,
// the first check fails: every step would read the clock again.
TEST(Physics, BoxTwoDsOwnStepsAreTimedOnlyWhenAskedFor) {
    b2World w(b2Vec2(0, -9.81f));
    b2PolygonShape box;
    box.SetAsBox(0.1f, 0.1f);
    for (int i = 0; i < 1000; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(static_cast<float>(i % 40), static_cast<float>(i / 40));
        w.CreateBody(&def)->CreateFixture(&box, 1);
    }
    w.Step(0.02f, 8, 3);
    EXPECT_EQ(w.GetProfile().step, 0.0f);
    EXPECT_EQ(w.GetProfile().solve, 0.0f);
    ASSERT_TRUE(physics::SetLibraryProfiling(true));
    w.Step(0.02f, 8, 3);
    EXPECT_TRUE(physics::SetLibraryProfiling(false));
    EXPECT_GT(w.GetProfile().step, 0.0f);
    EXPECT_GE(w.GetProfile().step, w.GetProfile().solve);
    // Timed or not, the bodies fall the same way: two steps from rest.
    EXPECT_FLOAT_EQ(w.GetBodyList()->GetLinearVelocity().y, -2 * 0.02f * 9.81f);
}
#endif

TEST(Physics, FrozenAxesAndGravityScale) {
    Fixture f(R"({"id": "a", "position": [0, 0], "components": [
                   {"type": "RigidBody", "freezeY": true}, {"type": "CircleCollider", "radius": 0.5}]},
                 {"id": "b", "position": [3, 0], "components": [
                   {"type": "RigidBody", "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.5}]})");
    ASSERT_TRUE(f.engine);
    f.Find("a")->Get<RigidBody>()->AddImpulse({1, 5});
    RunFrames(*f.engine, 30);
    Vec3 a = f.Find("a")->transform().Position();
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_GT(a.x, 0.2f);
    EXPECT_EQ(f.Find("b")->transform().Position(), (Vec3{3, 0, 0}));
}

TEST(Physics, AnEdgeColliderGrowsOneSegmentPerPointAndHoldsABall) {
    Fixture f(R"({"id": "line", "components": [{"type": "EdgeCollider", "points": [[-3, -1], [-1, -1]]}]},
                 {"id": "ball", "position": [1, 0], "components": [
                   {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.25}]})");
    ASSERT_TRUE(f.engine);
    auto* edge = f.Find("line")->Get<EdgeCollider>();
    EXPECT_EQ(edge->ShapeCount(), 1u);
    edge->AddPoint({1, -1});
    edge->AddPoint({3, -1});
    EXPECT_EQ(edge->ShapeCount(), 3u);
    EXPECT_EQ(edge->PointCount(), 4);
    RunFrames(*f.engine, 60);
    EXPECT_NEAR(f.Find("ball")->transform().Position().y, -0.75f, 0.03f);
    edge->SetPoints({{0, 0}, {0, 0}});  // no length: no surface
    EXPECT_EQ(edge->ShapeCount(), 0u);
    RunFrames(*f.engine, 30);
    EXPECT_LT(f.Find("ball")->transform().Position().y, -1.5f);
}

/// Notes the frames in which the held pointer is over its object; with
/// `jumpTo` set, moves `mover` there when a trigger begins.
class PointerProbe : public Component {
public:
    std::vector<uint64_t> dragged;
    ObjRef mover;
    void PointerDragged() override { dragged.push_back(time().frame); }
    void TriggerBegan(const Contact&) override {
        if (Object* m = mover.get()) m->transform().SetPosition({0, -3, 0});
    }
};

const auto kPointerProbe = Declare<PointerProbe>("PointerProbe").Field("mover", &PointerProbe::mover);

struct HeldPointerCase {
    const char* name;
    const char* objects;  // the scene; "target" carries the probe that the pointer should find
};

class HeldPointer : public ::testing::TestWithParam<HeldPointerCase> {};

// The pointer held still at (0, -3) finds the target in exactly the frames
// it is drawn there, also when what moved it was the step itself: a falling
// parent carrying it, or a contact handler that moved it after the step.
TEST_P(HeldPointer, FindsAnObjectWhereItIsDrawnInTheSameFrame) {
    Fixture f(GetParam().objects);
    ASSERT_TRUE(f.engine);
    Object* target = f.Find("target");
    Vec2 at{0, -3};
    Vec2 px = f.engine->world().MainCamera().WorldToScreen(at);
    std::vector<uint64_t> drawnThere;
    for (int i = 0; i < 90; ++i) {
        uint64_t frame = f.engine->clock().frame;
        f.FrameWith([&](InputState& in) {
            in.SetPointer(px);
            in.SetPointerButton(true);
        });
        Vec3 p = target->transform().Position();
        if (std::fabs(p.x - at.x) < 0.5f && std::fabs(p.y - at.y) < 0.5f) drawnThere.push_back(frame);
    }
    ASSERT_FALSE(drawnThere.empty());
    EXPECT_EQ(target->Get<PointerProbe>()->dragged, drawnThere);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, HeldPointer,
    ::testing::Values(
        HeldPointerCase{"CarriedByAFallingParent", R"(
            {"id": "crate", "position": [0, 0], "components": [
               {"type": "RigidBody", "gravityScale": 0.5}, {"type": "CircleCollider", "radius": 0.1}],
             "children": [{"id": "target", "position": [0, 0], "components": [
               {"type": "BoxCollider", "size": [1, 1], "isTrigger": true}, {"type": "PointerProbe"}]}]})"},
        HeldPointerCase{"MovedByAContactHandler", R"(
            {"id": "zone", "position": [0, -1.5], "components": [
               {"type": "BoxCollider", "size": [4, 0.5], "isTrigger": true},
               {"type": "PointerProbe", "mover": "target"}]},
            {"id": "ball", "position": [0, 0], "components": [
               {"type": "RigidBody"}, {"type": "CircleCollider", "radius": 0.25}]},
            {"id": "target", "position": [5, 5], "components": [
               {"type": "BoxCollider", "size": [1, 1]}, {"type": "PointerProbe"}]})"}),
    [](const auto& tc) { return std::string(tc.param.name); });

/// Sets its object's speed to zero at every step, as code holding a
/// kinematic body still does.
class HoldStill : public Component {
public:
    void EveryFixedStep() override { object().Get<RigidBody>()->SetVelocity({0, 0}); }
};
const auto kHoldStill = Declare<HoldStill>("HoldStill");

// Kinematic bodies moved or held still by code are left asleep by the step;
// what they meet still hears of it: a box that has come to rest (asleep) on
// the floor when a kinematic trigger is put on it and taken away again, and a
// ball that falls onto a platform held still at every step (and stays on it).
TEST(Physics, KinematicBodiesMovedOrHeldByCodeStillMeetWhatTheyReach) {
    Fixture f(std::string(kGround) + R"(,
        {"id": "box", "position": [0, -1.2], "components": [
          {"type": "RigidBody"}, {"type": "BoxCollider", "size": [0.5, 0.5]}, {"type": "ContactProbe"}]},
        {"id": "zone", "tag": "zone", "position": [-4, 3], "components": [
          {"type": "RigidBody", "bodyType": "kinematic"}, {"type": "CircleCollider", "radius": 0.3, "isTrigger": true}]},
        {"id": "platform", "tag": "platform", "position": [3, 0], "components": [
          {"type": "RigidBody", "bodyType": "kinematic"}, {"type": "BoxCollider", "size": [1.5, 0.2]},
          {"type": "HoldStill"}]},
        {"id": "ball", "position": [3, 4], "components": [
          {"type": "RigidBody", "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.2},
          {"type": "ContactProbe"}]})");
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 120);  // two seconds: the box rests on the floor, long asleep
    auto* box = f.Find("box")->Get<ContactProbe>();
    ASSERT_EQ(box->events, std::vector<std::string>{"collision+ground"});
    Transform& zone = f.Find("zone")->transform();
    zone.SetPosition({0, -1.2f, 0});
    RunFrames(*f.engine, 10);
    zone.SetPosition({4, 3, 0});
    f.Find("ball")->Get<RigidBody>()->SetGravityScale(1);
    RunFrames(*f.engine, 120);
    EXPECT_EQ(box->events, (std::vector<std::string>{"collision+ground", "trigger+zone", "trigger-zone"}));
    EXPECT_EQ(f.Find("ball")->Get<ContactProbe>()->events, std::vector<std::string>{"collision+platform"});
    EXPECT_NEAR(f.Find("ball")->transform().Position().y, 0.3f, 0.05f);
}

struct MovedByCodeCase {
    const char* name;
    // Moves the object "box" (a 1 x 1 static box at (0, 0), or under the
    // parents "mid" and "top", both at (0, 0), when `nested`) by code.
    void (*move)(SceneFixtureRef f);
    bool nested;
    Vec2 now;  // where the box's shape is afterwards
};

class MovedByCode : public ::testing::TestWithParam<MovedByCodeCase> {};

// Between two steps, however code moved an object, `ObjectsAt` finds it where
// it is drawn and no longer where it was, among many bodies, also after an
// earlier question far from it, and the next step keeps it there.
TEST_P(MovedByCode, IsFoundWhereItIsDrawnBeforeTheNextStep) {
    const MovedByCodeCase& c = GetParam();
    std::string others;
    for (int i = 0; i < 40; ++i) {
        others += R"(,{"id": "other)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-20 + i) +
                  R"(, 8], "components": [{"type": "BoxCollider", "size": [0.5, 0.5]}]})";
    }
    const char* box = R"({"id": "box", "position": [0, 0], "components": [{"type": "BoxCollider", "size": [1, 1]}]})";
    std::string scene = c.nested ? std::string(R"({"id": "top", "position": [0, 0], "children": [
                                        {"id": "mid", "position": [0, 0], "children": [)") + box + "]}]}"
                                 : std::string(box);
    Fixture f(scene + others);
    ASSERT_TRUE(f.engine);
    RunFrames(*f.engine, 2);
    Object* target = f.Find("box");
    auto* physics = f.engine->world().physics();
    ASSERT_EQ(physics->ObjectsAt({0, 0}), std::vector<Object*>{target});
    c.move(f);
    EXPECT_TRUE(physics->ObjectsAt({-9, -9}).empty());
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(physics->ObjectsAt(c.now), std::vector<Object*>{target}) << "frame " << frame;
        EXPECT_TRUE(physics->ObjectsAt({0, 0}).empty()) << "frame " << frame;
        RunFrames(*f.engine, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, MovedByCode,
    ::testing::Values(
        MovedByCodeCase{"WorldPosition", [](SceneFixtureRef f) { f.Find("box")->transform().SetPosition({3, 2, 0}); },
                        false, {3, 2}},
        MovedByCodeCase{"LocalPosition", [](SceneFixtureRef f) { f.Find("box")->transform().SetLocalPosition({-4, 1, 0}); },
                        false, {-4, 1}},
        MovedByCodeCase{"Translated", [](SceneFixtureRef f) { f.Find("box")->transform().Translate({0, -5, 0}); },
                        false, {0, -5}},
        // Turned an eighth: its corner reaches 0.7 above its centre.
        MovedByCodeCase{"MovedAndTurned",
                        [](SceneFixtureRef f) {
                            f.Find("box")->transform().SetPosition({5, 0, 0});
                            f.Find("box")->transform().SetRotation(Quat::FromZ(45));
                        },
                        false, {5, 0.65f}},
        // Asked about far from it between two moves: it is still found.
        MovedByCodeCase{"MovedTwiceAroundAQuestion",
                        [](SceneFixtureRef f) {
                            f.Find("box")->transform().SetPosition({-3, 0, 0});
                            f.engine->world().physics()->ObjectsAt({5, 5});
                            f.Find("box")->transform().SetPosition({-3, 3, 0});
                        },
                        false, {-3, 3}},
        MovedByCodeCase{"ScaledParent", [](SceneFixtureRef f) { f.Find("mid")->transform().SetLocalPosition({2, 0, 0});
                                                                 f.Find("top")->transform().SetLocalScale({2, 2, 1}); },
                        true, {4, 0}},
        MovedByCodeCase{"ParentMoved", [](SceneFixtureRef f) { f.Find("mid")->transform().SetPosition({6, -1, 0}); },
                        true, {6, -1}},
        MovedByCodeCase{"GrandparentTurned",
                        [](SceneFixtureRef f) {
                            f.Find("mid")->transform().SetLocalPosition({0, 2, 0});
                            f.Find("top")->transform().SetRotation(Quat::FromZ(-90));
                        },
                        true, {2, 0}},
        // Taken from its parents, which then move on: it stays.
        MovedByCodeCase{"LeftItsParentsBehind",
                        [](SceneFixtureRef f) {
                            Object* b = f.Find("box");
                            b->transform().SetPosition({1, 5, 0});
                            b->SetParent(nullptr);
                            f.engine->world().physics()->ObjectsAt({1, 5});
                            f.Find("top")->transform().SetPosition({-6, -6, 0});
                        },
                        true, {1, 5}}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct RefusedCase {
    const char* name;
    const char* component;
    const char* message;
};

class DegenerateShape : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DegenerateShape, IsRefusedByTheLoaderWithAClearMessage) {
    Fixture f("");
    ASSERT_TRUE(f.engine);
    SceneLoader loader((f.dir.path() / "scenes").string());
    std::string text = std::string(R"({"objects": [{"id": "thing", "components": [)") + GetParam().component + "]}]}";
    Result<BuiltScene> built = loader.BuildFromText(text, "scenes/bad.json", f.engine->world());
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.message().find("scenes/bad.json: object 'thing'"), std::string::npos) << built.message();
    EXPECT_NE(built.message().find(GetParam().message), std::string::npos) << built.message();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DegenerateShape,
    ::testing::Values(
        RefusedCase{"FlatBox", R"({"type": "BoxCollider", "size": [0, 1]})", "a box collider needs a size above 0"},
        RefusedCase{"NegativeBox", R"({"type": "BoxCollider", "size": [2, -1]})", "a box collider needs a size above 0"},
        RefusedCase{"PointCircle", R"({"type": "CircleCollider", "radius": 0})", "a circle collider needs a radius above 0"},
        RefusedCase{"PolygonWithARepeatedPoint", R"({"type": "PolygonCollider", "points": [[0, 0], [1, 0], [1, 0]]})",
                    "at least 3 distinct points"},
        RefusedCase{"PolygonOnALine", R"({"type": "PolygonCollider", "points": [[0, 0], [1, 1], [2, 2]]})",
                    "lie on one line"},
        RefusedCase{"EdgeOfOnePoint", R"({"type": "EdgeCollider", "points": [[0, 0]]})", "no points or at least 2"},
        RefusedCase{"UnknownBodyType", R"({"type": "RigidBody", "bodyType": "floaty"})",
                    "use dynamic, kinematic or static"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
