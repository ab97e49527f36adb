// The character's controllers: gravity shaping, the delayed jump, ground
// contacts, the landing shake, the held on-screen buttons, the joystick-driven
// player, and the camera shake itself.
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>

#include "game/components/shake_camera.h"
#include "game/player/joystick_player_example.h"
#include "game/player/player_movement.h"
#include "game/player/player_movement_touch.h"
#include "platform/camera.h"
#include "platform/joystick.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

using Fixture = testing_support::SceneFixture;

std::string Player(const std::string& extra = "", const std::string& body = R"({"type": "RigidBody", "mass": 1})") {
    return R"({"id": "player", "position": [0, 0], "components": [)" + body +
           R"(, {"type": "CircleCollider", "radius": 0.5},
           {"type": "Animator", "states": ["Idle", "Land"]},
           {"type": "PlayerMovement", "rb": "player", "myAnimator": "player")" + extra + "}]}";
}

// --- gravity shaping -------------------------------------------------------

struct GravityCase {
    const char* name;
    float startVy;
    bool upHeld;
    float factor;  // expected multiple of gravity
};

class GravityShaping : public ::testing::TestWithParam<GravityCase> {};

TEST_P(GravityShaping, ScalesGravityWhileRisingAndFalling) {
    // Jumps are made harmless (jumpSpeed equal to the start speed is not
    // reached within 0.1 s, before the first jump routine wakes).
    Fixture f(Player(R"(, "jumpSpeed": 0)"));
    ASSERT_TRUE(f.engine);
    auto* rb = f.Find("player")->Get<RigidBody>();
    rb->SetVelocity({0, GetParam().startVy});
    // Six frames of 1/60 s are exactly five physics steps: 0.1 s of both.
    for (int i = 0; i < 6; ++i) f.FrameWith([&](InputState& in) { in.SetKey(Key::Up, GetParam().upHeld); });
    float expected = GetParam().startVy - 9.81f * GetParam().factor * 0.1f;
    EXPECT_NEAR(rb->Velocity().y, expected, 2e-3f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GravityShaping,
                         ::testing::Values(GravityCase{"rising, up held", 20, true, 2.0f},
                                           GravityCase{"rising, up released", 20, false, 1.0f},
                                           GravityCase{"falling", -20, false, 2.5f},
                                           GravityCase{"falling, up held", -20, true, 2.5f}),
                         [](const auto& tc) { return testing_support::TestName(tc.param.name); });

// --- jumping ---------------------------------------------------------------

TEST(PlayerMovement, AJumpStarts0_2sAfterThePressAndReplacesTheHorizontalSpeed) {
    // Frames of one physics step each: the take-off is ten steps after the press.
    Fixture f(Player(R"(, "jumpSpeed": 7)", R"({"type": "RigidBody", "mass": 1, "gravityScale": 0})"), 0.02);
    ASSERT_TRUE(f.engine);
    auto* rb = f.Find("player")->Get<RigidBody>();
    auto* pm = f.Find("player")->Get<game::PlayerMovement>();
    RunFrames(*f.engine, 1);
    rb->SetVelocity({3, 0});
    pm->Jumpvoid();
    EXPECT_TRUE(pm->myAnimator->GetBool("Jump"));
    RunFrames(*f.engine, 9);  // 0.18 s
    EXPECT_EQ(rb->Velocity(), (Vec2{3, 0}));
    RunFrames(*f.engine, 1);  // 0.2 s
    EXPECT_EQ(rb->Velocity(), (Vec2{0, 7}));
}

TEST(PlayerMovement, TheJumpButtonRefusesOffGround) {
    Fixture f(Player(R"(, "isGrounded": false)", R"({"type": "RigidBody", "mass": 1, "gravityScale": 0})"));
    ASSERT_TRUE(f.engine);
    auto* pm = f.Find("player")->Get<game::PlayerMovement>();
    pm->myAnimator->SetBool("Jump", true);
    pm->Jumpvoid();
    EXPECT_FALSE(pm->myAnimator->GetBool("Jump"));
    RunFrames(*f.engine, 30);
    EXPECT_EQ(f.Find("player")->Get<RigidBody>()->Velocity(), (Vec2{0, 0}));
}

TEST(PlayerMovement, WalkingOntoTheNextGroundStaysOnGround) {
    // Two ground boxes side by side; the contact with the first ends after
    // the one with the second began: the character still stands on ground
    // and may jump. Stepping off the second into the air he may not.
    Fixture f(std::string(R"({"id": "a", "tag": "ground", "position": [-2, -1], "components": [{"type": "BoxCollider", "size": [4, 1]}]},
                 {"id": "b", "tag": "ground", "position": [2, -1], "components": [{"type": "BoxCollider", "size": [4, 1]}]},)") +
              Player("", R"({"type": "RigidBody", "mass": 1, "freezeRotation": true})"));
    ASSERT_TRUE(f.engine);
    Object* player = f.Find("player");
    player->transform().SetPosition({-2, -0.01f, 0});
    auto* pm = player->Get<game::PlayerMovement>();
    auto* rb = player->Get<RigidBody>();
    RunFrames(*f.engine, 20);
    ASSERT_TRUE(pm->isGrounded);
    for (int i = 0; i < 90 && player->transform().Position().x < 2; ++i) {
        rb->SetVelocity({3, rb->Velocity().y});
        RunFrames(*f.engine, 1);
    }
    ASSERT_GT(player->transform().Position().x, 1.0f);
    EXPECT_NEAR(player->transform().Position().y, 0.0f, 0.05f);  // standing on b
    EXPECT_TRUE(pm->isGrounded);
    pm->Jumpvoid();
    EXPECT_TRUE(pm->myAnimator->GetBool("Jump"));

    // Off the far edge of b, once the jump is over.
    for (int i = 0; i < 240 && player->transform().Position().y > -1.0f; ++i) {
        if (i > 90) rb->SetVelocity({4, rb->Velocity().y});
        RunFrames(*f.engine, 1);
    }
    ASSERT_LT(player->transform().Position().y, -1.0f);  // falling past the boxes
    EXPECT_FALSE(pm->isGrounded);
    pm->Jumpvoid();
    EXPECT_FALSE(pm->myAnimator->GetBool("Jump"));
}

TEST(PlayerMovement, PressesJustAfterATakeOffStartNoSecondJump) {
    // At 60 frames a second a frame now and then has no physics step, and the
    // contact with the ground he left ends one step after the take-off. Taps
    // in those frames must not find him grounded and jump again in the air.
    auto apex = [](bool tapAfterTakeOff) {
        Fixture f(std::string(R"({"id": "floor", "tag": "ground", "position": [0, -1], "components": [{"type": "BoxCollider", "size": [8, 1]}]},)") +
                  Player("", R"({"type": "RigidBody", "mass": 1, "freezeRotation": true})"));
        Object* player = f.Find("player");
        auto* pm = player->Get<game::PlayerMovement>();
        player->transform().SetPosition({0, 0, 0});
        RunFrames(*f.engine, 30);
        pm->Jumpvoid();
        float top = -10, start = player->transform().Position().y;
        for (int i = 0; i < 120; ++i) {
            RunFrames(*f.engine, 1);
            float y = player->transform().Position().y;
            if (tapAfterTakeOff && y > start && y - start < 0.6f) pm->Jumpvoid();
            top = std::max(top, y);
        }
        return top;
    };
    float once = apex(false);
    EXPECT_GT(once, 0.5f);
    EXPECT_NEAR(apex(true), once, 0.01f);
}

TEST(PlayerMovement, TheLandingStateShakesTheCameraEveryFrame) {
    Fixture f(Player(R"(, "shake": "shaker")") + R"(,
        {"id": "camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
        {"id": "shaker", "components": [{"type": "ShakeCamera", "mainCamera": "camera"}]})");
    ASSERT_TRUE(f.engine);
    Object* cam = f.Find("camera");
    RunFrames(*f.engine, 3);
    EXPECT_EQ(cam->transform().Position(), (Vec3{0, 0, -10}));  // not landing: still
    f.Find("player")->Get<Animator>()->Play("Land");
    Vec3 before = cam->transform().Position();
    RunFrames(*f.engine, 1);
    Vec3 after = cam->transform().Position();
    EXPECT_NE(after, before);
    EXPECT_LE(std::fabs(after.x - before.x), 0.05f);
    EXPECT_LE(std::fabs(after.y - before.y), 0.05f);
    EXPECT_EQ(after.z, -10.0f);
}

// --- camera shake ----------------------------------------------------------

TEST(ShakeCamera, ATimedShakePutsTheCameraBackExactly) {
    Fixture f(R"({"id": "camera", "position": [1.25, -0.5, -10], "components": [{"type": "Camera"}]},
                 {"id": "shaker", "components": [{"type": "ShakeCamera", "mainCamera": "camera", "shakeTime": 0.1}]})");
    ASSERT_TRUE(f.engine);
    auto* shake = f.Find("shaker")->Get<game::ShakeCamera>();
    Object* cam = f.Find("camera");
    shake->ShakeIt();
    RunFrames(*f.engine, 3);
    EXPECT_NE(cam->transform().Position(), (Vec3{1.25f, -0.5f, -10}));
    EXPECT_EQ(cam->transform().Position().z, -10.0f);
    RunFrames(*f.engine, 10);
    EXPECT_EQ(cam->transform().Position(), (Vec3{1.25f, -0.5f, -10}));
    EXPECT_FALSE(shake->IsCallPending("StartCameraShaking"));
}

TEST(ShakeCamera, ASecondShakeDuringTheFirstRestoresTheDisplacedStart) {
    Fixture f(R"({"id": "camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
                 {"id": "shaker", "components": [{"type": "ShakeCamera", "mainCamera": "camera", "shakeTime": 0.1}]})");
    ASSERT_TRUE(f.engine);
    auto* shake = f.Find("shaker")->Get<game::ShakeCamera>();
    Object* cam = f.Find("camera");
    shake->ShakeIt();
    RunFrames(*f.engine, 2);
    Vec3 displaced = cam->transform().Position();
    shake->ShakeIt();
    RunFrames(*f.engine, 30);
    EXPECT_EQ(cam->transform().Position(), displaced);
    EXPECT_EQ(shake->CameraInitialPosition(), displaced);
}

TEST(ShakeCamera, AGoneCameraIsLeftAlone) {
    Fixture f(R"({"id": "camera", "components": [{"type": "Camera"}]},
                 {"id": "shaker", "components": [{"type": "ShakeCamera", "mainCamera": "camera"}]})");
    ASSERT_TRUE(f.engine);
    auto* shake = f.Find("shaker")->Get<game::ShakeCamera>();
    shake->ShakeIt();
    f.engine->world().Remove(f.Find("camera"));
    RunFrames(*f.engine, 20);  // steps and the stop find no camera: nothing happens
    EXPECT_FALSE(shake->mainCamera);
}

// --- on-screen buttons -----------------------------------------------------

// A body the buttons move, without the keyboard controller beside it.
const char* kBody = R"({"id": "player", "components": [
    {"type": "RigidBody", "mass": 1, "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.5},
    {"type": "Animator", "states": ["Idle"]}]})";

const char* kButtons = R"(,
    {"id": "right", "components": [{"type": "PlayerMovementTouch", "rb": "player", "speed": 2, "myAnimator": "player"}]},
    {"id": "left", "components": [{"type": "PlayerMovementTouchLeft", "rb": "player"}]})";

TEST(MovementButtons, TheRightButtonPushesAsHardPerSecondAtAnyFrameRate) {
    std::vector<float> speeds;
    for (double dt : {1.0 / 60, 1.0 / 144}) {
        Fixture f(std::string(kBody) + kButtons, dt);
        ASSERT_TRUE(f.engine);
        auto* right = f.Find("right")->Get<game::PlayerMovementTouch>();
        right->PointerDown();
        int frames = static_cast<int>(std::lround(1.0 / dt));
        RunFrames(*f.engine, frames);
        EXPECT_TRUE(right->myAnimator->GetBool("Walk"));
        EXPECT_EQ(std::count(f.engine->log().Lines().begin(), f.engine->log().Lines().end(), "Pressed"), frames);
        right->PointerUp();
        EXPECT_FALSE(right->myAnimator->GetBool("Walk"));
        speeds.push_back(f.Find("player")->Get<RigidBody>()->Velocity().x);
    }
    // speed 2 squared is 4 newton seconds per second on a 1 kg body.
    EXPECT_NEAR(speeds[0], 4.0f, 0.05f);
    EXPECT_NEAR(speeds[1], speeds[0], 0.05f);
}

TEST(MovementButtons, TheLeftButtonShiftsThePositionAndKeepsTheVelocity) {
    Fixture f(std::string(kBody) + kButtons);
    ASSERT_TRUE(f.engine);
    auto* rb = f.Find("player")->Get<RigidBody>();
    rb->SetVelocity({0, -1});
    f.Find("left")->Get<game::PlayerMovementTouchLeft>()->PointerDown();
    RunFrames(*f.engine, 60);
    EXPECT_NEAR(f.Find("player")->transform().Position().x, -1.5f, 0.01f);
    EXPECT_EQ(rb->Velocity(), (Vec2{0, -1}));
    f.Find("left")->Get<game::PlayerMovementTouchLeft>()->PointerUp();
    RunFrames(*f.engine, 30);
    EXPECT_NEAR(f.Find("player")->transform().Position().x, -1.5f, 0.01f);
}

TEST(MovementButtons, ButtonsWhoseCharacterIsGoneDoNothing) {
    // A crate beside the character: a button without its character must not
    // find something else to move.
    Fixture f(Player() + kButtons + R"(,
        {"id": "crate", "position": [3, 0], "components": [
          {"type": "RigidBody", "mass": 1, "gravityScale": 0}, {"type": "BoxCollider", "size": [1, 1]}]})");
    ASSERT_TRUE(f.engine);
    auto* right = f.Find("right")->Get<game::PlayerMovementTouch>();
    auto* left = f.Find("left")->Get<game::PlayerMovementTouchLeft>();
    right->PointerDown();
    left->PointerDown();
    f.engine->world().Remove(f.Find("player"));
    RunFrames(*f.engine, 5);
    auto pressed = [&] {
        const auto& l = f.engine->log().Lines();
        return std::count(l.begin(), l.end(), "Pressed");
    };
    // Nothing: their references read empty, they stay held and say so each
    // frame as held buttons do, and the crate has not moved.
    EXPECT_FALSE(right->rb);
    EXPECT_FALSE(right->myAnimator);
    EXPECT_FALSE(left->rb);
    EXPECT_TRUE(right->IsPressed());
    EXPECT_TRUE(left->IsPressed());
    EXPECT_EQ(pressed(), 2 * 5);
    EXPECT_EQ(f.Find("crate")->transform().Position(), (Vec3{3, 0, 0}));
    EXPECT_EQ(f.Find("crate")->Get<RigidBody>()->Velocity(), (Vec2{0, 0}));
    // Released, they are quiet again.
    right->PointerUp();
    left->PointerUp();
    RunFrames(*f.engine, 3);
    EXPECT_FALSE(right->IsPressed());
    EXPECT_FALSE(left->IsPressed());
    EXPECT_EQ(pressed(), 2 * 5);
}

// --- joystick-driven player --------------------------------------------------

struct StickCase {
    const char* name;
    float h, v;
    bool walk, walkBack;
    float push;  // x impulse per second, in units of speed
};

class JoystickDeflection : public ::testing::TestWithParam<StickCase> {};

const char* kStickScene = R"(
    {"id": "stick", "components": [{"type": "Joystick", "rect": [100, 100, 200, 200]}]},
    {"id": "player", "components": [
      {"type": "RigidBody", "mass": 1, "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.5},
      {"type": "Animator", "states": ["Idle"]},
      {"type": "JoystickPlayerExample", "speed": 3, "variableJoystick": "stick", "rb": "player", "myAnimator": "player"}]})";

TEST_P(JoystickDeflection, WalksOnlyAtFullDeflection) {
    Fixture f(kStickScene);
    ASSERT_TRUE(f.engine);
    auto* stick = f.Find("stick")->Get<Joystick>();
    stick->MoveTo(Vec2{200, 200} + Vec2{GetParam().h, GetParam().v} * 100);
    RunFrames(*f.engine, 60);  // 50 physics steps: 1 s
    auto* anim = f.Find("player")->Get<Animator>();
    EXPECT_EQ(anim->GetBool("Walk"), GetParam().walk);
    EXPECT_EQ(anim->GetBool("WalkBack"), GetParam().walkBack);
    EXPECT_NEAR(f.Find("player")->Get<RigidBody>()->Velocity().x, GetParam().push * 3, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Table, JoystickDeflection,
                         ::testing::Values(StickCase{"FullRight", 1, 0, true, false, 1},
                                           StickCase{"AlmostFullRight", 0.9f, 0, false, false, 0.9f},
                                           StickCase{"FullLeft", -1, 0, false, true, -1},
                                           StickCase{"FullUp", 0, 1, false, true, -1},
                                           StickCase{"FullDown", 0, -1, true, false, 1},
                                           StickCase{"Centred", 0, 0, false, false, 0},
                                           StickCase{"FullDownAndRight", 0.6f, -0.4f, true, false, 1}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(JoystickPlayerExample, JumpsOnlyAfterTheFirstGroundContact) {
    Fixture f(std::string(kStickScene) + R"(,
        {"id": "ground", "tag": "ground", "position": [0, -2], "components": [{"type": "BoxCollider", "size": [10, 1]}]})");
    ASSERT_TRUE(f.engine);
    auto* jp = f.Find("player")->Get<game::JoystickPlayerExample>();
    auto* rb = f.Find("player")->Get<RigidBody>();
    jp->Jumpvoid();  // no ground yet (and no gravity): refused
    RunFrames(*f.engine, 20);
    EXPECT_EQ(rb->Velocity(), (Vec2{0, 0}));
    rb->SetGravityScale(1);
    RunFrames(*f.engine, 60);
    ASSERT_TRUE(jp->isGrounded);
    rb->SetGravityScale(0);
    rb->SetVelocity({0, 0});
    jp->Jumpvoid();
    RunFrames(*f.engine, 3);
    jp->Jumpvoid();  // two presses within 0.2 s: two impulses of 20 on 1 kg
    RunFrames(*f.engine, 30);
    EXPECT_NEAR(rb->Velocity().y, 40.0f, 1e-3f);
}

TEST(Joystick, SnapsAndReleases) {
    Fixture f(R"({"id": "stick", "components": [{"type": "Joystick", "rect": [0, 0, 200, 200], "snapX": true, "deadZone": 0.2}]})");
    ASSERT_TRUE(f.engine);
    auto* stick = f.Find("stick")->Get<Joystick>();
    stick->MoveTo({130, 100});  // 0.3 right
    EXPECT_EQ(stick->Horizontal(), 1.0f);
    EXPECT_EQ(stick->Vertical(), 0.0f);
    stick->MoveTo({110, 100});  // inside the dead zone
    EXPECT_EQ(stick->Horizontal(), 0.0f);
    stick->MoveTo({100, 400});  // beyond the ring: clamped
    EXPECT_NEAR(stick->Vertical(), 1.0f, 1e-6f);
    stick->Release();
    EXPECT_EQ(stick->Vertical(), 0.0f);
}

}  // namespace
