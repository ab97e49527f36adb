// The gun and the survival arena: aiming at the pointer, the weapon's
// cool-down, the frame-rate-free push of a shot, the arena's speed steps,
// losses and countdown, chasers and the spawner without a target, and level 8
// solved on its real scene whatever the spawner drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/components/weapon.h"
#include "game/components/survival_arena.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::StartEngine;
using testing_support::TempDir;

namespace {

std::string Num(float v) { return std::to_string(v); }

/// Degrees a and b apart on the circle, in [0, 180].
float AngleBetween(float a, float b) {
    float d = std::fmod(std::abs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

/// Objects with this id that are switched on (copies keep their template's id).
int LiveCopies(Engine& e, const std::string& id) {
    int n = 0;
    for (Object* o : e.world().Objects()) n += (o->Id() == id && o->ActiveInHierarchy()) ? 1 : 0;
    return n;
}

/// A fixture scene placed as scene "8", so that a restart (a load by build
/// index) reloads it.
struct Arena {
    explicit Arena(const std::string& objects, double dt = 1.0 / 60) {
        Options o;
        o.scenesDir = MakeScenesDir(dir, {{"8.json", "{\"objects\": [" + objects + "]}"}});
        o.storeDir = (dir.path() / "store").string();
        o.scene = "8";
        o.dt = dt;
        engine = StartEngine(o);
    }
    TempDir dir;
    std::unique_ptr<Engine> engine;
    Object* Find(const std::string& id) const { return engine->world().FindById(id); }
    /// One frame with the pointer at a world point, held or not.
    void Frame(Vec2 pointerWorld, bool held) {
        Vec2 px = engine->world().MainCamera().WorldToScreen(pointerWorld);
        engine->SetInputObserver([&](uint64_t, const InputState&) {
            engine->input().SetPointer(px);
            engine->input().SetPointerButton(held);
        });
        engine->Frame();
        engine->SetInputObserver(nullptr);
    }
    bool LogHas(const std::string& line) const {
        const auto& lines = engine->log().Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

std::string PlayerObject(const std::string& extra = "", Vec2 at = {0, 0}) {
    return R"({"id": "player", "tag": "Player", "position": [)" + Num(at.x) + ", " + Num(at.y) +
           R"(], "components": [{"type": "RigidBody", "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.5})" +
           extra + "]}";
}

std::string Chaser(const std::string& id, Vec2 at, const std::string& tag = "box") {
    return R"({"id": ")" + id + R"(", "tag": ")" + tag + R"(", "position": [)" + Num(at.x) + ", " + Num(at.y) +
           R"(], "components": [{"type": "RigidBody", "bodyType": "kinematic"},
              {"type": "CircleCollider", "isTrigger": true, "radius": 0.45},
              {"type": "DepressionMove", "explode": ")" + id + R"(Boom"}],
           "children": [{"id": ")" + id + R"(Boom"}]})";
}

// --- aiming at the pointer -----------------------------------------------------

struct AimCase {
    const char* name;
    Vec2 pointer;  // world units; the gun stands at (2, 1)
};

class AimsAtThePointer : public ::testing::TestWithParam<AimCase> {};

// The pointer is read in pixels; only the screen conversion puts the aim on
// it. Taken as viewport coordinates, every pixel beyond the first lies past
// the upper-right corner, so points left of or below the gun would be missed.
TEST_P(AimsAtThePointer, RotateAndWeaponTurnTowardTheWorldPointUnderThePointer) {
    Arena a(R"({"id": "turner", "position": [2, 1], "components": [{"type": "Rotate"}]},
               {"id": "gun", "position": [2, 1], "components": [{"type": "Weapon", "offset": 90}]})");
    ASSERT_TRUE(a.engine);
    a.Frame(GetParam().pointer, false);
    Vec2 d = GetParam().pointer - Vec2{2, 1};
    float toPointer = std::atan2(d.y, d.x) * 57.29578f;
    EXPECT_LT(AngleBetween(a.Find("turner")->transform().EulerAngles().z, toPointer - 30), 0.05f);
    EXPECT_LT(AngleBetween(a.Find("gun")->transform().EulerAngles().z, toPointer + 90), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Points, AimsAtThePointer,
                         ::testing::Values(AimCase{"StraightRight", {6, 1}}, AimCase{"StraightUp", {2, 4}},
                                           AimCase{"StraightLeft", {-7, 1}}, AimCase{"StraightDown", {2, -4}},
                                           AimCase{"NearTheLowerLeftCorner", {-8.8f, -4.9f}},
                                           AimCase{"NearTheUpperRightCorner", {8.8f, 4.9f}},
                                           AimCase{"JustBelowAndLeft", {1.5f, 0.8f}}),
                         [](const ::testing::TestParamInfo<AimCase>& tc) { return std::string(tc.param.name); });

// --- the weapon ----------------------------------------------------------------

std::string Gun() {
    return R"({"id": "gun", "position": [0, 0], "components": [
                 {"type": "Weapon", "projectile": "shotTemplate", "particles": "flash", "shotPoint": "muzzle", "gunShot": "gun"},
                 {"type": "AudioSource", "clip": "shot"}],
               "children": [{"id": "muzzle", "position": [1, 0.5], "rotation": 20}, {"id": "flash", "position": [1, 0.5]}]},
              {"id": "shotTemplate", "tag": "bullet", "active": false, "components": [
                 {"type": "RigidBody", "gravityScale": 0}, {"type": "CircleCollider", "isTrigger": true, "radius": 0.1},
                 {"type": "ProjectileRight", "force": 5, "rb": "shotTemplate"}]})";
}

struct CoolDownCase {
    const char* name;
    double dt;
    int framesBetweenShots;  // 0.1 s of frames, then the first frame after it
};

class WeaponCoolDown : public ::testing::TestWithParam<CoolDownCase> {};

TEST_P(WeaponCoolDown, HeldFiresOnTheFirstFrameThenOnTheFirstFrameAfterEachTenthOfASecond) {
    Arena a(Gun(), GetParam().dt);
    ASSERT_TRUE(a.engine);
    a.Frame({5, 0}, false);
    EXPECT_FALSE(a.Find("flash")->ActiveSelf());  // hidden until the first shot
    auto* sound = a.Find("gun")->Get<AudioSource>();
    std::vector<int> shotFrames;
    int plays = 0;
    for (int frame = 0; frame < 4 * GetParam().framesBetweenShots; ++frame) {
        a.Frame({5, 0}, true);
        ASSERT_LE(sound->PlayCount(), plays + 1) << "two shots in frame " << frame;
        if (sound->PlayCount() > plays) shotFrames.push_back(frame);
        plays = sound->PlayCount();
    }
    int g = GetParam().framesBetweenShots;
    EXPECT_EQ(shotFrames, (std::vector<int>{0, g, 2 * g, 3 * g}));
    EXPECT_EQ(LiveCopies(*a.engine, "shotTemplate"), 4);  // copies on, the template still off
    EXPECT_FALSE(a.Find("shotTemplate")->ActiveSelf());
    a.Frame({5, 0}, false);
    a.Frame({5, 0}, false);
    EXPECT_EQ(sound->PlayCount(), 4);  // released: no more shots
}

INSTANTIATE_TEST_SUITE_P(FrameRates, WeaponCoolDown,
                         ::testing::Values(CoolDownCase{"At120Hz", 1.0 / 120, 13}, CoolDownCase{"At60Hz", 1.0 / 60, 7},
                                           CoolDownCase{"At30Hz", 1.0 / 30, 4}, CoolDownCase{"At20Hz", 0.05, 3},
                                           CoolDownCase{"At4Hz", 0.25, 2}),
                         [](const ::testing::TestParamInfo<CoolDownCase>& tc) { return std::string(tc.param.name); });

TEST(Weapon, AShotStartsAtTheShotPointWithItsTurnAndFliesOnItsOwnBody) {
    Arena a(Gun());
    ASSERT_TRUE(a.engine);
    a.Frame({0, 5}, true);  // aims straight up: the gun turns 90 degrees
    Object* shot = nullptr;
    Object* flash = nullptr;
    for (Object* o : a.engine->world().Objects()) {
        if (o->Id() == "shotTemplate" && o->ActiveSelf()) shot = o;
        if (o->Id() == "flash" && o->Parent() == nullptr) flash = o;
    }
    ASSERT_TRUE(shot && flash);
    Vec3 muzzle = a.Find("muzzle")->transform().Position();
    EXPECT_NEAR(shot->transform().Position().x, muzzle.x, 1e-4);
    EXPECT_NEAR(shot->transform().Position().y, muzzle.y, 1e-4);
    EXPECT_NEAR(shot->transform().EulerAngles().z, 110, 0.05);  // the gun's 90 and the muzzle's own 20
    EXPECT_NEAR(flash->transform().EulerAngles().z, 90, 0.05);  // the flash copy takes the gun's turn
    RunFrames(*a.engine, 30);
    Vec2 v = shot->Get<RigidBody>()->Velocity();
    EXPECT_GT(Vec2::Dot(v, {std::cos(110 / 57.29578f), std::sin(110 / 57.29578f)}), 1.0f);
    EXPECT_EQ(a.Find("shotTemplate")->Get<RigidBody>()->Velocity(), (Vec2{0, 0}));  // the template is not pushed
}

TEST(Weapon, ShotsKeptUntilTheSceneEndsUnlessALifetimeIsGiven) {
    for (float lifetime : {0.0f, 0.5f}) {
        std::string gun = Gun();
        gun.replace(gun.find(R"("gunShot": "gun")"), 16, R"("gunShot": "gun", "copyLifetime": )" + Num(lifetime));
        Arena a(gun);
        ASSERT_TRUE(a.engine);
        a.Frame({5, 0}, true);
        a.Frame({5, 0}, false);
        EXPECT_EQ(LiveCopies(*a.engine, "shotTemplate"), 1);
        RunFrames(*a.engine, 40);  // two thirds of a second
        int flashes = 0;
        for (Object* o : a.engine->world().Objects()) flashes += (o->Id() == "flash" && !o->Parent()) ? 1 : 0;
        EXPECT_EQ(LiveCopies(*a.engine, "shotTemplate"), lifetime > 0 ? 0 : 1) << "lifetime " << lifetime;
        EXPECT_EQ(flashes, lifetime > 0 ? 0 : 1) << "lifetime " << lifetime;
    }
}

TEST(Copies, ACopyMadeAtARotationMovesAlongItsOwnAxesAndKeepsItsTemplatesChildren) {
    Arena a(R"({"id": "tpl", "active": false, "children": [{"id": "tip", "position": [1, 0]}]})");
    ASSERT_TRUE(a.engine);
    Object* copy = game::SpawnCopy(a.engine->world(), *a.Find("tpl"), {2, 1, 0}, Quat::FromZ(90));
    ASSERT_EQ(copy->Children().size(), 1u);
    Vec3 tip = copy->Children()[0]->transform().Position();
    EXPECT_NEAR(tip.x, 2, 1e-5);  // the child turned with its parent
    EXPECT_NEAR(tip.y, 2, 1e-5);
    copy->transform().Translate({-1, 0, 0});  // its own left is the world's down
    EXPECT_NEAR(copy->transform().Position().x, 2, 1e-5);
    EXPECT_NEAR(copy->transform().Position().y, 0, 1e-5);
    EXPECT_TRUE(copy->ActiveSelf());
    EXPECT_FALSE(a.Find("tpl")->ActiveSelf());
}

// --- ProjectileRight -------------------------------------------------------------

struct PushCase {
    const char* name;
    double dt;
};

class PushAtAnyFrameRate : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushAtAnyFrameRate, OneSecondOfPushGivesForceOverMassAlongTheRightSide) {
    Arena a(R"({"id": "shot", "rotation": 30, "components": [
                  {"type": "RigidBody", "mass": 2, "gravityScale": 0}, {"type": "CircleCollider", "radius": 0.1},
                  {"type": "ProjectileRight", "force": 4, "rb": "shot"}]})",
            GetParam().dt);
    ASSERT_TRUE(a.engine);
    RunFrames(*a.engine, 1);  // fixed steps reach the component from its second frame on
    Vec2 v0 = a.Find("shot")->Get<RigidBody>()->Velocity();
    int frames = static_cast<int>(std::lround(1.0 / GetParam().dt));
    RunFrames(*a.engine, frames);
    Vec2 v = a.Find("shot")->Get<RigidBody>()->Velocity() - v0;
    // 4 N on 2 kg for one second: 2 units per second, along 30 degrees.
    EXPECT_NEAR(v.x, 2 * std::cos(30 / 57.29578f), 0.03f);
    EXPECT_NEAR(v.y, 2 * std::sin(30 / 57.29578f), 0.03f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PushAtAnyFrameRate,
                         ::testing::Values(PushCase{"At144Hz", 1.0 / 144}, PushCase{"At60Hz", 1.0 / 60},
                                           PushCase{"At30Hz", 1.0 / 30}, PushCase{"At20Hz", 0.05}),
                         [](const ::testing::TestParamInfo<PushCase>& tc) { return std::string(tc.param.name); });

// --- Health: speed steps and the end ---------------------------------------------

struct StepCase {
    const char* name;
    float timer;      // Timer after the frame
    float speed;      // the chasers' speed it sets
    bool logsSpeed5;  // "speed 5" written in that frame
    bool finishes;    // scene "9" asked for, "Finished" written
};

class SpeedSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(SpeedSteps, TheLastStepReachedWinsAndThirtySecondsEndTheLevel) {
    // Frames of a quarter second add exactly, so Timer lands on each edge.
    Arena a(PlayerObject(R"(, {"type": "Health"})"), 0.25);
    ASSERT_TRUE(a.engine);
    RunFrames(*a.engine, 1);
    a.Find("player")->Get<game::Health>()->Timer = GetParam().timer - 0.25f;
    uint64_t before = a.engine->log().Count();
    RunFrames(*a.engine, 1);
    EXPECT_EQ(game::DepressionMove::speed, GetParam().speed);
    std::vector<std::string> lines = a.engine->log().Since(before);
    std::vector<std::string> expected{"speed 3"};
    if (GetParam().logsSpeed5) expected.push_back("speed 5");
    if (GetParam().finishes) expected.push_back("Finished");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(a.engine->world().ActiveSceneName(), GetParam().finishes ? "9" : "8");
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SpeedSteps,
    ::testing::Values(StepCase{"JustStarted", 0.5f, 3, false, false}, StepCase{"Before5", 4.75f, 3, false, false},
                      StepCase{"At5", 5, 5, true, false}, StepCase{"Before10", 9.75f, 5, true, false},
                      StepCase{"At10", 10, 7, true, false}, StepCase{"Before15", 14.75f, 7, true, false},
                      StepCase{"At15", 15, 8, true, false}, StepCase{"Before30", 29.75f, 8, true, false},
                      StepCase{"At30", 30, 8, true, true}),
    [](const ::testing::TestParamInfo<StepCase>& tc) { return std::string(tc.param.name); });

// --- Health: losing ----------------------------------------------------------------

struct LossCase {
    const char* name;
    int health;    // before the boxes
    int boxes;     // boxes touching in the same physics step
    bool restarts;
};

class LosingPoints : public ::testing::TestWithParam<LossCase> {};

TEST_P(LosingPoints, ZeroOrBelowRemovesTheCharacterAndRestartsTheScene) {
    std::string objects = PlayerObject(R"(, {"type": "Health", "health": )" + std::to_string(GetParam().health) + "}");
    for (int i = 0; i < GetParam().boxes; ++i) {
        objects += R"(, {"id": "box)" + std::to_string(i) + R"(", "tag": "box", "position": [0.2, 0],
                      "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.5]}]})";
    }
    Arena a(objects);
    ASSERT_TRUE(a.engine);
    ObjRef first = a.Find("player");
    RunFrames(*a.engine, 2);
    EXPECT_EQ(static_cast<bool>(first), !GetParam().restarts);
    Object* now = a.Find("player");
    ASSERT_TRUE(now);
    int left = GetParam().health - GetParam().boxes;
    EXPECT_EQ(now->Get<game::Health>()->health, GetParam().restarts ? GetParam().health : left);
    EXPECT_TRUE(a.LogHas(std::to_string(left)));
    EXPECT_EQ(a.engine->store().Get("level", 0), 0);  // a restart saves nothing
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, LosingPoints,
    ::testing::Values(LossCase{"OneOfThreeKeepsPlaying", 3, 1, false}, LossCase{"LastPointLost", 1, 1, true},
                      LossCase{"TwoBoxesFromOnePointSkipZero", 1, 2, true},
                      LossCase{"TwoBoxesFromThreeKeepPlaying", 3, 2, false}),
    [](const ::testing::TestParamInfo<LossCase>& tc) { return std::string(tc.param.name); });

// --- chasers -----------------------------------------------------------------------

TEST(DepressionMove, RunsAtTheCharacterWithoutOvershootingAndAtDepthZero) {
    Arena a(PlayerObject("", {3, 4}) + "," + Chaser("c", {0, 0}));
    ASSERT_TRUE(a.engine);
    a.Find("c")->transform().SetLocalPosition({0, 0, 2});
    game::DepressionMove::speed = 3;
    RunFrames(*a.engine, 30);  // half a second: 1.5 of the 5 units
    Vec3 p = a.Find("c")->transform().Position();
    EXPECT_NEAR(p.x, 0.9f, 1e-3);
    EXPECT_NEAR(p.y, 1.2f, 1e-3);
    EXPECT_EQ(p.z, 0.0f);
}

TEST(DepressionMove, TheCommonSpeedLeftByTheLastAttemptMovesAChaserInTheFirstFrame) {
    // The chaser comes first in the file, so it moves before Health sets the
    // speed: the value survives the reload, as the arena has always had it.
    Arena a(Chaser("c", {-6, 0}, "chaser") + "," + PlayerObject(R"(, {"type": "Health"})"));
    ASSERT_TRUE(a.engine);
    RunFrames(*a.engine, 1);
    a.Find("player")->Get<game::Health>()->Timer = 20;  // an attempt lost after 20 s
    a.engine->world().LoadScene(a.engine->world().ActiveSceneIndex());
    RunFrames(*a.engine, 1);  // its last frame sets the speed to 8, then the reload
    RunFrames(*a.engine, 1);  // the first frame of the new attempt
    EXPECT_NEAR(a.Find("c")->transform().Position().x, -6 + 8.0f / 60, 1e-4);
    RunFrames(*a.engine, 1);
    EXPECT_NEAR(a.Find("c")->transform().Position().x, -6 + 8.0f / 60 + 3.0f / 60, 1e-4);
}

struct TouchCase {
    const char* name;
    std::string chaserTag;
    std::string touchedBy;  // the other object's tag
    bool costsAPoint;
};

class ChaserTouched : public ::testing::TestWithParam<TouchCase> {};

TEST_P(ChaserTouched, ABulletOrTheCharacterBlowsItUpAndItGoesAfterAFewFrames) {
    std::string other = GetParam().touchedBy == "Player"
                            ? PlayerObject(R"(, {"type": "Health"})", {0.3f, 0})
                            : R"({"id": "shot", "tag": ")" + GetParam().touchedBy +
                                  R"(", "position": [0.3, 0], "components": [{"type": "RigidBody", "gravityScale": 0},
                                     {"type": "CircleCollider", "isTrigger": true, "radius": 0.1}]})";
    Arena a(Chaser("c", {0, 0}, GetParam().chaserTag) + "," + other);
    ASSERT_TRUE(a.engine);
    game::DepressionMove::speed = 0;
    ObjRef chaser = a.Find("c");
    chaser->transform().SetPosition({-5, 0, 0});  // apart for the first frame
    RunFrames(*a.engine, 1);
    ASSERT_FALSE(a.Find("cBoom")->ActiveSelf());
    chaser->transform().SetPosition({0, 0, 0});
    RunFrames(*a.engine, 1);  // the next step reports the overlap
    ASSERT_TRUE(chaser);
    EXPECT_TRUE(a.Find("cBoom")->ActiveSelf());
    RunFrames(*a.engine, 4);  // 0.05 s and the removal
    EXPECT_FALSE(chaser);
    if (GetParam().touchedBy == "Player") {
        EXPECT_EQ(a.Find("player")->Get<game::Health>()->health, GetParam().costsAPoint ? 2 : 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Touches, ChaserTouched,
    ::testing::Values(TouchCase{"BulletOnAHarmfulChaser", "box", "bullet", false},
                      TouchCase{"CharacterOnAHarmfulChaser", "box", "Player", true},
                      TouchCase{"CharacterOnAnUntaggedChaser", "", "Player", false}),
    [](const ::testing::TestParamInfo<TouchCase>& tc) { return std::string(tc.param.name); });

TEST(DepressionMove, AnOtherTagLeavesTheChaserAlone) {
    Arena a(Chaser("c", {0, 0}) + R"(, {"id": "rock", "tag": "ground", "position": [0.3, 0], "components": [
               {"type": "RigidBody", "gravityScale": 0}, {"type": "CircleCollider", "isTrigger": true, "radius": 0.1}]})");
    ASSERT_TRUE(a.engine);
    RunFrames(*a.engine, 10);
    EXPECT_TRUE(a.Find("c"));
    EXPECT_FALSE(a.Find("cBoom")->ActiveSelf());
}

// --- the spawner -----------------------------------------------------------------

std::string Spawner(float speed) {
    return R"({"id": "boxTemplate", "tag": "box", "active": false, "components": [{"type": "Sprite"}]},
              {"id": "spawner", "components": [
                 {"type": "DepressionBox", "speed": )" + Num(speed) + R"(, "redBox": "boxTemplate", "redBox1": "boxTemplate",
                  "redBox2": "boxTemplate", "spawnPoint": ["s0", "s1", "s2"], "timerText": "label"}],
               "children": [{"id": "s0", "position": [0, 5]}, {"id": "s1", "position": [-1, 5]}, {"id": "s2", "position": [1, 5]}]},
              {"id": "label", "components": [{"type": "Label", "rich": true}]})";
}

TEST(DepressionBox, DropsInTheFirstFrameThenEveryTwoSecondsAndAFrameEachBoxForThreeSeconds) {
    Arena a(Spawner(0));
    ASSERT_TRUE(a.engine);
    std::vector<int> dropFrames, dropped, liveAt;
    int live = 0;
    for (int frame = 0; frame < 300; ++frame) {
        RunFrames(*a.engine, 1);
        int now = LiveCopies(*a.engine, "boxTemplate");
        if (now > live) {
            dropFrames.push_back(frame);
            dropped.push_back(now - live);
        }
        liveAt.push_back(now);
        live = now;
    }
    ASSERT_EQ(dropFrames, (std::vector<int>{0, 121, 242}));
    for (int n : dropped) EXPECT_TRUE(n == 1 || n == 2) << "one box in the middle or two at the sides";
    EXPECT_EQ(liveAt[178], dropped[0] + dropped[1]);  // the first drop is still there
    EXPECT_EQ(liveAt[181], dropped[1]);               // and gone 3 s after it fell
}

TEST(DepressionBox, TheLabelCountsDownFromThirtyAndGoesOnBelowZero) {
    struct Case {
        float left;
        const char* text;
    };
    for (Case c : {Case{29.98f, "30 Seconds"}, Case{29.5f, "30 Seconds"}, Case{29.4f, "29 Seconds"},
                   Case{0.4f, "0 Seconds"}, Case{-0.4f, "0 Seconds"}, Case{-0.6f, "-1 Seconds"},
                   Case{-12.2f, "-12 Seconds"}}) {
        EXPECT_EQ(game::DepressionBox::TimerText(c.left), c.text) << c.left;
    }
}

TEST(ArenaTargets, ChasersAndTheSpawnerStayPutOnceTheCharacterIsGone) {
    Arena a(PlayerObject("", {4, 0}) + "," + Chaser("c", {-4, 0}) + "," + Spawner(2));
    ASSERT_TRUE(a.engine);
    game::DepressionMove::speed = 3;
    RunFrames(*a.engine, 10);
    a.engine->world().Remove(a.Find("player"));
    RunFrames(*a.engine, 1);
    ASSERT_EQ(a.Find("player"), nullptr);
    Vec3 chaser = a.Find("c")->transform().Position();
    Vec3 spawner = a.Find("spawner")->transform().Position();
    RunFrames(*a.engine, 130);  // the spawner drops again meanwhile
    EXPECT_EQ(a.Find("c")->transform().Position(), chaser);
    EXPECT_EQ(a.Find("spawner")->transform().Position(), spawner);
}

TEST(ArenaTargets, WithNoCharacterInTheSceneNothingMoves) {
    Arena a(Chaser("c", {-4, 0}) + "," + Spawner(2));
    ASSERT_TRUE(a.engine);
    game::DepressionMove::speed = 3;
    RunFrames(*a.engine, 30);
    EXPECT_EQ(a.Find("c")->transform().Position(), (Vec3{-4, 0, 0}));
    EXPECT_EQ(a.Find("spawner")->transform().Position(), (Vec3{0, 0, 0}));
}

TEST(DepressionBox, ASpawnerWithTooFewSpawnPointsIsRefusedWithAMessage) {
    TempDir dir;
    std::string scene = R"({"objects": [{"id": "spawner", "components": [
                             {"type": "DepressionBox", "spawnPoint": ["spawner", "spawner"]}]}]})";
    Options o;
    o.headless = true;
    o.scenesDir = MakeScenesDir(dir, {{"8.json", scene}});
    o.storeDir = (dir.path() / "store").string();
    o.scene = "8";
    std::string error = testing_support::RefusalOf(o);
    EXPECT_NE(error.find("spawner"), std::string::npos) << error;
    EXPECT_NE(error.find("spawnPoint needs 3"), std::string::npos) << error;
}

// --- level 8 on its real scene ---------------------------------------------------

TEST(LevelEight, TheFirstFrameShowsThirtySeconds) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().FindById("countdown")->Get<Label>()->text, "30 Seconds");
    // Health starts at the first frame's time and adds that frame too.
    EXPECT_NEAR(e->world().FindById("player")->Get<game::Health>()->Timer, 2.0f / 60, 1e-6);
}

TEST(LevelEight, StandingStillLosesThreePointsAndRestartsTheArena) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8");
    ASSERT_TRUE(e);
    ObjRef first = e->world().FindById("player");
    for (int i = 0; i < 60 * 15 && first; ++i) RunFrames(*e, 1);
    EXPECT_FALSE(first) << "the character should have been lost within 15 s";
    const auto& lines = e->log().Lines();
    auto two = std::find(lines.begin(), lines.end(), "2");
    auto one = std::find(two, lines.end(), "1");
    auto zero = std::find(one, lines.end(), "0");
    EXPECT_NE(zero, lines.end()) << "points are logged as 2, 1, 0";
    RunFrames(*e, 2);
    EXPECT_EQ(e->world().ActiveSceneName(), "8");
    EXPECT_EQ(e->world().FindById("player")->Get<game::Health>()->health, 3);
    EXPECT_EQ(e->world().FindById("countdown")->Get<Label>()->text, "30 Seconds");
    EXPECT_EQ(e->store().Get("level", 0), 0);
}

TEST(LevelSolves, LevelEightBySurvivingThirtySeconds) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8", ReplayPath("level8.replay"));
    ASSERT_TRUE(e);
    ObjRef player = e->world().FindById("player");
    auto* health = player->Get<game::Health>();
    int lowest = 3;
    for (int i = 0; i < 1900 && e->world().ActiveSceneName() == "8"; ++i) {
        if (player) lowest = std::min(lowest, health->health);
        RunFrames(*e, 1);
    }
    EXPECT_EQ(e->world().ActiveSceneName(), "9");
    EXPECT_EQ(lowest, 3) << "the solve should lose no point";
}

struct SolveCase {
    const char* name;
    uint64_t seed;
    float leftoverSpeed;  // the chasers' speed a previous visit of the arena left
};

class LevelEightSolve : public ::testing::TestWithParam<SolveCase> {};

// Whatever the spawner picks, the solve keeps the character clear of all three
// places a box can fall, so it holds for any random state, and also when an
// earlier visit of the arena left the chasers' speed at its last step.
TEST_P(LevelEightSolve, TheSolveSurvivesWhateverTheSpawnerDrops) {
    TempDir dir;
    Options o;
    o.storeDir = dir.str();
    o.scene = "8";
    o.replay = ReplayPath("level8.replay");
    o.seed = GetParam().seed;
    game::DepressionMove::speed = GetParam().leftoverSpeed;
    auto e = StartEngine(o);
    ASSERT_TRUE(e);
    ASSERT_TRUE(RunUntilScene(*e, "9", 1900));
    const auto& lines = e->log().Lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "2"), lines.end()) << "a point was lost";
}

INSTANTIATE_TEST_SUITE_P(RandomStates, LevelEightSolve,
                         ::testing::Values(SolveCase{"Seed2", 2, 0}, SolveCase{"Seed3", 3, 0}, SolveCase{"Seed7", 7, 0},
                                           SolveCase{"Seed42", 42, 0}, SolveCase{"Seed1234", 1234, 0},
                                           SolveCase{"Seed99991", 99991, 0},
                                           SolveCase{"DefaultSeedAfterAnEarlierVisit", 1, 8},
                                           SolveCase{"Seed5AfterAnEarlierVisit", 5, 8}),
                         [](const ::testing::TestParamInfo<SolveCase>& tc) { return std::string(tc.param.name); });

// --- the gun in the character's hand ------------------------------------------------

TEST(LevelEight, TheGunIsPlacedInTheCharactersHandAndGoesWithIt) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8");
    ASSERT_TRUE(e);
    Object* player = e->world().FindById("player");
    Object* gun = e->world().FindById("gun");
    ASSERT_TRUE(player && gun);
    EXPECT_EQ(gun->Parent(), player);
    player->transform().SetPosition({3, -3.5f, 0});
    RunFrames(*e, 1);
    EXPECT_NEAR(gun->transform().Position().x, player->transform().Position().x, 1e-4);
}

TEST(SceneFile, ChildrenForAPrefabObjectThatDoesNotExistAreRefused) {
    TempDir dir;
    std::string scene = R"({"objects": [{"prefab": "character", "addChildren": {"nobody": [{"id": "gun"}]}}]})";
    Options o;
    o.headless = true;
    o.scenesDir = MakeScenesDir(dir, {{"8.json", scene}});
    o.storeDir = (dir.path() / "store").string();
    o.scene = "8";
    // The fixture folder has no prefabs: borrow the game's own.
    std::filesystem::copy(std::string(KNACK_SOURCE_DIR) + "/scenes/prefabs", o.scenesDir + "/prefabs");
    std::string error = testing_support::RefusalOf(o);
    EXPECT_NE(error.find("\"addChildren\": the prefab has no object 'nobody'"), std::string::npos) << error;
}

}  // namespace

namespace {

// --- a phone player's fingers on the gun ------------------------------------------

struct Finger {
    int id;
    Vec2 world;  // where it touches
};

struct FingerCase {
    const char* name;
    std::vector<Finger> fingers;  // in the order they touched; the first is the primary pointer
    bool primaryDown;             // the first finger still drives the primary pointer
    Vec2 aimedAt;                 // world point the gun should turn to
};

class GunFingers : public ::testing::TestWithParam<FingerCase> {};

// A thumb resting on an on-screen walking button must not take the aim: a
// finger off the controls aims and fires. With no such finger the primary
// pointer aims, even on a control, as with a mouse.
TEST_P(GunFingers, AFingerOffTheControlsAimsAndFires) {
    // The button covers world x -8.5..-6.8, y -2.2..-0.6 (pixels 30..150, 200..320).
    Arena a(R"({"id": "walk", "components": [{"type": "Button", "rect": [30, 200, 120, 120]}]},
               {"id": "shot", "active": false},
               {"id": "gun", "position": [2, 1], "components": [{"type": "Weapon", "projectile": "shot"}]})");
    ASSERT_TRUE(a.engine);
    const FingerCase& c = GetParam();
    CameraView cam = a.engine->world().MainCamera();
    a.engine->SetInputObserver([&](uint64_t, const InputState&) {
        InputState& in = a.engine->input();
        for (const Finger& f : c.fingers) in.TouchDown(f.id, cam.WorldToScreen(f.world));
        if (c.primaryDown) {
            in.SetPointer(cam.WorldToScreen(c.fingers.front().world));
            in.SetPointerButton(true);
        }
    });
    a.engine->Frame();
    a.engine->SetInputObserver(nullptr);
    Vec2 d = c.aimedAt - Vec2{2, 1};
    EXPECT_LT(AngleBetween(a.Find("gun")->transform().EulerAngles().z, std::atan2(d.y, d.x) * 57.29578f), 0.05f);
    EXPECT_EQ(LiveCopies(*a.engine, "shot"), 1) << "one shot fired";
}

const Vec2 kOnButton{-7.6f, -1.4f};

INSTANTIATE_TEST_SUITE_P(
    Touches, GunFingers,
    ::testing::Values(FingerCase{"ThumbOnAButtonOtherFingerAims", {{0, kOnButton}, {1, {6, 1}}}, true, {6, 1}},
                      FingerCase{"OnlyAThumbOnAButtonAimsThere", {{0, kOnButton}}, true, kOnButton},
                      FingerCase{"AimingFingerGoesOnAfterTheThumbLifted", {{1, {2, 4}}}, false, {2, 4}},
                      FingerCase{"TheNewestFreeFingerAims", {{0, {-3, -3}}, {1, kOnButton}, {2, {6, -2}}}, true, {6, -2}}),
    [](const ::testing::TestParamInfo<FingerCase>& tc) { return std::string(tc.param.name); });

// --- level 8 as a person sees it ---------------------------------------------------

TEST(LevelEight, TheHeartsShowThePointsLeftAsBoxesTakeThem) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8");
    ASSERT_TRUE(e);
    ObjRef player = e->world().FindById("player");
    auto* health = player->Get<game::Health>();
    std::vector<Sprite*> hearts;
    for (const char* id : {"heart1", "heart2", "heart3"}) hearts.push_back(e->world().FindById(id)->Get<Sprite>());
    std::string full = hearts[0]->emoji;
    int seen = 4;
    // Standing still, the boxes take all three points; after every frame the
    // full hearts are the points left, the first ones first.
    for (int i = 0; i < 60 * 15 && player; ++i) {
        RunFrames(*e, 1);
        if (!player) break;
        seen = std::min(seen, health->health);
        for (size_t h = 0; h < 3; ++h) {
            bool held = static_cast<int>(h) < health->health;
            EXPECT_EQ(hearts[h]->emoji == full, held) << "heart " << h + 1 << " with " << health->health << " points";
            EXPECT_EQ(hearts[h]->color.a == 1.0f, held);
        }
    }
    EXPECT_EQ(seen, 1) << "the last frame before the loss shows one heart";
}

TEST(LevelEight, NoControlCoversTheFloorLineTheChasersRunOn) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "8");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    // The chasers run along y = -3.5 with a radius of 0.45; aiming at them
    // means touching that band anywhere across the screen.
    CameraView cam = e->world().MainCamera();
    float bottom = cam.WorldToScreen({0, -3.5f - 0.6f}).y, top = cam.WorldToScreen({0, -3.5f + 0.6f}).y;
    int controls = 0;
    for (Button* b : e->world().FindAll<Button>()) {
        ++controls;
        EXPECT_TRUE(b->rect.y >= top || b->rect.y + b->rect.h <= bottom)
            << b->object().Id() << " covers the floor line (" << b->rect.y << ".." << b->rect.y + b->rect.h << ")";
    }
    EXPECT_GE(controls, 3) << "the walking and jump buttons are there";
}

}  // namespace
