// Level 4 (the duel) and level 10 (the sword rain) on their real scene files,
// and the guns, bullets, blood, swords and shield they are made of.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "game/components/blood_swords.h"
#include "game/components/drag_and_drop.h"
#include "game/components/shooting_script.h"
#include "game/levels/level_four.h"
#include "game/levels/level_ten.h"
#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/number_text.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::SceneFixture;
using testing_support::TempDir;

namespace {

// std::to_string writes a float with six decimals, so 2.5 becomes 2.500000, which still reads as a
// number inside the scene JSON that the flight test builds from text.
std::string Num(float v) { return std::to_string(v); }

/// An engine on a real level with the replay of `replay` (optional) and
/// the random generator seeded with `seed`.
std::unique_ptr<Engine> Level(const TempDir& dir, const std::string& scene, const std::string& replay = "",
                              uint64_t seed = 1) {
    Options o;
    o.storeDir = dir.str();
    o.scene = scene;
    // An empty name must stay empty, meaning no replay. ReplayPath is called just for a named one,
    // so it never has to turn an empty name into a path.
    o.replay = replay.empty() ? "" : ReplayPath(replay);
    o.seed = seed;
    return testing_support::StartEngine(o);
}

/// Runs frames until `gone` reads empty (the scene was loaded again) or `max`
/// frames pass; the number of frames run.
int RunUntilGone(Engine& e, const ObjRef& gone, int max) {
    // The reference is tested before each frame, so an object already gone costs no frame and
    // gives 0. A result equal to `max` is ambiguous: the object either outlived the limit or went
    // in the last frame. Callers therefore test the reference as well, or pass a limit above the
    // count they accept.
    int n = 0;
    while (gone && n < max) {
        e.Frame();
        ++n;
    }
    return n;
}

/// Holds the accelerometer at `g` in every frame from now on.
void HoldAcceleration(Engine& e, Vec3 g) {
    // The vector is captured by value, so a caller may pass a temporary, while the engine is
    // captured by reference and must be alive whenever the observer runs. The observer's own frame
    // number and input state are ignored, because the same reading is written each time.
    e.SetInputObserver([&e, g](uint64_t, const InputState&) { e.input().SetAcceleration(g); });
}

// --- first-frame labels ----------------------------------------------------------

struct LabelCase {
    // Becomes the suffix of the generated test name, so it has to be unique within the suite and
    // made of letters, digits or underscores.
    const char* name;
    const char* scene;
    const char* labelId;
    const char* text;
};

class FirstFrameLabel : public ::testing::TestWithParam<LabelCase> {};

// After one frame a sixtieth of a second has gone, leaving 9.98 of 10 or 59.98 of 60. Rounding to
// nearest still shows the full count, where cutting off the fraction would show 9 or 59.
TEST_P(FirstFrameLabel, ShowsTheFullCount) {
    const LabelCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    Object* o = e->world().FindById(c.labelId);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Get<Label>()->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Levels, FirstFrameLabel,
                         ::testing::Values(LabelCase{"EnemyCountdown", "4", "enemyTimer", "10"},
                                           LabelCase{"SwordRainCountdown", "10", "countdown", "Time Left: 60"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(CountdownText, WholeSecondsRoundedToNearestAndBelowZeroWithoutMinusZero) {
    struct Case {
        float left;
        const char* gun;
        const char* rain;
    };
    // The values sit on both sides of each rounding step: 9.6 gives 10 and 9.4 gives 9. The
    // delicate one is -0.3, which rounds to a negative zero that plain formatting would print as
    // -0, while -0.6 is a real -1 and keeps its sign.
    for (Case c : {Case{59.98f, "60", "Time Left: 60"}, Case{9.6f, "10", "Time Left: 10"},
                   Case{9.4f, "9", "Time Left: 9"}, Case{0.4f, "0", "Time Left: 0"}, Case{-0.3f, "0", "Time Left: 0"},
                   Case{-0.6f, "-1", "Time Left: -1"}}) {
        EXPECT_EQ(knack::WholeSecondsText(c.left), c.gun) << c.left;
        EXPECT_EQ(game::LevelTen::TimerText(c.left), c.rain) << c.left;
    }
}

// --- the enemy's gun and its bullet ----------------------------------------------

TEST(ShootingScript, FiresOnceWhenTenSecondsHavePassedAndHidesItsCountdown) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "4");
    ASSERT_TRUE(e);
    Object* enemy = e->world().FindById("enemy");
    auto* gun = enemy->Get<game::ShootingScript>();
    auto* sound = enemy->Get<AudioSource>();
    // 29 frames are 0.483 s and leave 9.517, which still rounds to 10. One frame more would put
    // the count at the 9.5 rounding edge, where float error decides the text.
    RunFrames(*e, 29);
    EXPECT_EQ(e->world().FindById("enemyTimer")->Get<Label>()->text, "10");  // the first half second shows 10
    EXPECT_FALSE(e->world().FindById("enemyFlash")->ActiveSelf());
    // With the 29 frames before, this makes 596 of the 600 frames that ten seconds take, so the
    // gun must still be silent here.
    RunFrames(*e, 567);  // 9.93 s
    EXPECT_FALSE(gun->Fired());
    EXPECT_TRUE(e->world().FindAllWithTag("bullet").empty());
    int frames = 0;
    // About four more frames should be enough. The cap of ten keeps a gun that never fires from
    // hanging the test, and the assertion after the loop reports it.
    while (!gun->Fired() && frames < 10) {
        RunFrames(*e, 1);
        ++frames;
    }
    ASSERT_TRUE(gun->Fired());
    EXPECT_LE(gun->TimeLeft(), 0.0f);
    EXPECT_GT(gun->TimeLeft(), -1.0f / 60);  // the first frame at or past 10 s
    EXPECT_EQ(sound->PlayCount(), 1);
    EXPECT_TRUE(e->world().FindById("enemyFlash")->ActiveSelf());
    EXPECT_FALSE(e->world().FindById("enemyTimer")->ActiveSelf());
    // A second past the shot leaves the count near -1, so a gun that fired on every frame with no
    // time left would show up here as more sounds and more bullets.
    RunFrames(*e, 60);
    EXPECT_EQ(sound->PlayCount(), 1);
    EXPECT_EQ(e->world().FindAllWithTag("bullet").size(), 1u);
    EXPECT_LT(gun->TimeLeft(), -0.9f);  // the count goes on, hidden
}

struct FlightCase {
    const char* name;
    // Positive angles turn counterclockwise. An unturned bullet flies along (-1, 0); a quarter
    // turn makes that (0, -1), so speed 6 ends at (0, -6), and a half turn sends it to the right.
    float rotation;  // degrees about the depth axis
    float speed;
    // Step of the engine's clock in seconds. The same bullet is run at 30, 60 and 120 steps a
    // second and must end in the same place.
    double dt;
    Vec2 moved;      // after one second
};

class ProjectileFlight : public ::testing::TestWithParam<FlightCase> {};

TEST_P(ProjectileFlight, GoesToItsOwnLeftAtItsSpeedWhateverTheFrameRate) {
    // The object has no rigid body or collider, so Projectile alone accounts for the motion and no
    // contact can disturb it.
    const FlightCase& c = GetParam();
    SceneFixture f(R"({"id": "b", "rotation": )" + Num(c.rotation) + R"(, "components": [
        {"type": "Projectile", "speed": )" + Num(c.speed) + "}]}",
                   c.dt);
    ASSERT_TRUE(f.engine);
    // Rounding matters: 1 / dt may come out a hair under the whole number, and a bare cast would
    // then drop a frame, moving the bullet 0.1 short at speed 6 and 60 steps a second.
    RunFrames(*f.engine, static_cast<int>(std::lround(1.0 / c.dt)));
    Vec3 p = f.Find("b")->transform().Position();
    // The tolerance takes up the float error of adding as many as 120 small steps, yet is far
    // smaller than the distance of a single missing step.
    EXPECT_NEAR(p.x, c.moved.x, 1e-3);
    EXPECT_NEAR(p.y, c.moved.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Bullets, ProjectileFlight,
    ::testing::Values(FlightCase{"Unturned", 0, 6, 1.0 / 60, {-6, 0}},
                      FlightCase{"UnturnedAt30Hz", 0, 6, 1.0 / 30, {-6, 0}},
                      FlightCase{"UnturnedAt120Hz", 0, 6, 1.0 / 120, {-6, 0}},
                      FlightCase{"TurnedAQuarter", 90, 6, 1.0 / 60, {0, -6}},
                      FlightCase{"TurnedHalf", 180, 2.5f, 1.0 / 60, {2.5f, 0}},
                      FlightCase{"SpeedZeroStays", 30, 0, 1.0 / 60, {0, 0}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The three presses take 15 frames, long before the enemy's own shot at ten seconds, so a bullet
// found at the end could have come from this button alone.
TEST(PlayerShootingScript, ItsButtonDoesNothing) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "4");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    EXPECT_FALSE(e->world().FindById("playerFlash")->ActiveSelf());
    auto* button = e->world().FindById("shootButton")->Get<Button>();
    for (int i = 0; i < 3; ++i) {
        button->Press();
        RunFrames(*e, 5);
    }
    EXPECT_FALSE(e->world().FindById("playerFlash")->ActiveSelf());
    EXPECT_EQ(e->world().FindById("shootButton")->Get<AudioSource>()->PlayCount(), 0);
    EXPECT_TRUE(e->world().FindAllWithTag("bullet").empty());
    EXPECT_EQ(e->world().FindById("counter")->Get<Label>()->text, "");
}

// --- blood ---------------------------------------------------------------------

struct HitCase {
    const char* name;
    const char* tag;
    bool trigger;   // the character's collider is a trigger
    // One expectation for three results that must agree: the effect is switched on, the animator's
    // Death parameter is set, and Blood reports the hit.
    bool bleeds;
};

class BloodHit : public ::testing::TestWithParam<HitCase> {};

/// A kinematic bullet flies through a character that stands still.
TEST_P(BloodHit, OnlyASolidHitByABulletBleeds) {
    const HitCase& c = GetParam();
    // The man has no gravity and is frozen on both axes and in rotation, so neither falling nor
    // the push of the hit can move him out of the shot's path. The shot is kinematic, so the
    // contact does not stop it and each case ends with it on the far side. The facing edges start
    // 3.3 units apart, a third of a second at speed 10.
    SceneFixture f(std::string(R"({"id": "man", "position": [-2, 0], "components": [
          {"type": "RigidBody", "gravityScale": 0, "freezeX": true, "freezeY": true, "freezeRotation": true},
          {"type": "CircleCollider", "radius": 0.5, "isTrigger": )") + (c.trigger ? "true" : "false") + R"(},
          {"type": "Animator", "states": ["Idle", "Dead"], "transitions": ["Idle -> Dead if Death"]},
          {"type": "Blood", "bloodParticles": "blood", "myAnimator": "man"}],
        "children": [{"id": "blood", "components": [{"type": "ParticleSystem", "preset": "blood"}]}]},
        {"id": "shot", "tag": ")" + c.tag + R"(", "position": [2, 0], "components": [
          {"type": "RigidBody", "bodyType": "kinematic"},
          {"type": "BoxCollider", "size": [0.4, 0.2]},
          {"type": "Projectile", "speed": 10}]})");
    ASSERT_TRUE(f.engine);
    // Nothing in the scene text marks the effect inactive. Two frames give the components time to
    // start, and the shot is still well away, so this checks the hidden state before a hit.
    RunFrames(*f.engine, 2);
    EXPECT_FALSE(f.Find("blood")->ActiveSelf());
    RunFrames(*f.engine, 40);  // the shot has passed through
    // The man's left edge is at -2.5 and the shot is 0.2 wide on each side of its centre, so below
    // -2.7 it has cleared him. Without this check a shot that never arrived would pass the cases
    // that expect no blood.
    EXPECT_LT(f.Find("shot")->transform().Position().x, -3);
    auto* animator = f.Find("man")->Get<Animator>();
    EXPECT_EQ(f.Find("blood")->ActiveSelf(), c.bleeds);
    EXPECT_EQ(animator->GetBool("Death"), c.bleeds);
    EXPECT_EQ(f.Find("man")->Get<game::Blood>()->Hit(), c.bleeds);
}

// The last three cases each change one thing from the first, the trigger flag, the tag or the case
// of its first letter, so a failure points at the condition that broke.
INSTANTIATE_TEST_SUITE_P(Contacts, BloodHit,
                         ::testing::Values(HitCase{"SolidBullet", "bullet", false, true},
                                           HitCase{"BulletThroughATrigger", "bullet", true, false},
                                           HitCase{"OtherTag", "box", false, false},
                                           HitCase{"TagCaseMatters", "Bullet", false, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- level 4 -----------------------------------------------------------------------

struct Duel {
    // Declared before the engine on purpose: members are built in this order and destroyed in
    // reverse, so the store directory exists before the engine starts and outlasts it.
    TempDir dir;
    std::unique_ptr<Engine> e;
    explicit Duel(const std::string& replay = "") : e(Level(dir, "4", replay)) {}
    // Looks the object up anew on each call, so after a reload it finds the new scene's object. To
    // notice the reload itself, a test has to keep an ObjRef taken earlier.
    Object* Find(const std::string& id) const { return e->world().FindById(id); }
    Button* Survive() const { return Find("surviveButton")->Get<Button>(); }
    Label* Counter() const { return Find("counter")->Get<Label>(); }
    /// Puts the crosshair on the cowboy, as a drag would, and lets the contact happen.
    void Aim() {
        // Moving the transform directly bypasses the drag component, so no pointer input is
        // needed. The contact is reported by the frames that follow, not by the move, and a caller
        // may read its effects once this returns.
        Find("crosshair")->transform().SetPosition(Find("enemy")->transform().Position() + Vec3{-0.3f, 0.9f, 0});
        RunFrames(*e, 3);
    }
};

TEST(LevelFour, BeforeTheCrosshairTouchesTheEnemySurviveDoesNothing) {
    Duel d;
    ASSERT_TRUE(d.e);
    RunFrames(*d.e, 2);
    EXPECT_FALSE(d.Survive()->interactable);
    d.Survive()->Press();
    // 90 frames are longer than the one second between an accepted press and the loading of level
    // 5, so a press that wrongly counted would be seen as a changed scene.
    RunFrames(*d.e, 90);
    EXPECT_EQ(d.Counter()->text, "");
    EXPECT_FALSE(d.Find("hitFx")->ActiveSelf());
    EXPECT_EQ(d.e->world().ActiveSceneName(), "4");
}

TEST(LevelFour, TheContactLocksTheCrosshairAndUnlocksSurvive) {
    Duel d;
    ASSERT_TRUE(d.e);
    RunFrames(*d.e, 2);
    d.Aim();
    EXPECT_EQ(d.Counter()->text, "1/2");
    EXPECT_TRUE(d.Survive()->interactable);
    Object* crosshair = d.Find("crosshair");
    EXPECT_FALSE(crosshair->Get<game::DragAndDrop>()->Enabled());
    // Touching it again and dragging away leaves it where it is.
    Vec3 at = crosshair->transform().Position();
    // Taken once as a value; it turns world points into the screen positions that the pointer
    // input expects.
    CameraView cam = d.e->world().MainCamera();
    auto& in = d.e->input();
    // Holds the button down and sweeps the pointer from the crosshair's column to 1.9 units left
    // of it, one unit below, over 20 frames. A crosshair that still followed the pointer would end
    // well outside the tolerance.
    d.e->SetInputObserver([&](uint64_t frame, const InputState&) {
        in.SetPointerButton(true);
        in.SetPointer(cam.WorldToScreen(at.xy() + Vec2{-0.1f * static_cast<float>(frame % 20), -1}));
    });
    RunFrames(*d.e, 20);
    // The observer refers to locals of this test, which are destroyed before the engine in `d`, so
    // it is removed while they still exist.
    d.e->SetInputObserver(nullptr);
    EXPECT_NEAR(crosshair->transform().Position().x, at.x, 1e-4);
    EXPECT_NEAR(crosshair->transform().Position().y, at.y, 1e-4);
}

TEST(LevelFour, SurvivePressedTwicePlaysTwiceAndLoadsFiveOnceASecondAfterTheFirst) {
    Duel d;
    ASSERT_TRUE(d.e);
    RunFrames(*d.e, 2);
    d.Aim();
    auto* shot = d.Find("surviveButton")->Get<AudioSource>();
    auto* chime = d.Find("crosshair")->Get<AudioSource>();
    d.Survive()->Press();
    RunFrames(*d.e, 1);
    EXPECT_EQ(d.Counter()->text, "2/2");
    EXPECT_TRUE(d.Find("hitFx")->ActiveSelf());
    RunFrames(*d.e, 20);
    // This press comes 21 frames after the first, while the load is pending. It must play its
    // sounds again but neither raise the counter past 2/2 nor start the second over.
    d.Survive()->Press();
    RunFrames(*d.e, 1);
    EXPECT_EQ(shot->PlayCount(), 2);
    EXPECT_EQ(chime->PlayCount(), 2);
    EXPECT_EQ(d.Counter()->text, "2/2");
    int frames = 0;
    while (d.e->world().ActiveSceneName() == "4" && frames < 120) {
        RunFrames(*d.e, 1);
        ++frames;
    }
    EXPECT_EQ(d.e->world().ActiveSceneName(), "5");
    // 22 frames ran between the first press and the loop: 1, then 20, then 1. The sum must be near
    // 60; had the second press restarted the delay, it would be about 81.
    EXPECT_NEAR(frames + 22, 60, 2);  // one second after the first press
}

TEST(LevelFour, WaitingGetsTheCharacterShotAndTheLevelRestartsFiveSecondsLater) {
    Duel d;
    ASSERT_TRUE(d.e);
    // The restart loads a scene with the same name, so the name cannot reveal it. This reference
    // going empty does. The raw `blood` pointer is used only while the first player exists.
    ObjRef oldPlayer = d.Find("player");
    auto* blood = oldPlayer->Get<game::Blood>();
    int frames = 0;
    // The shot comes at about frame 600, so the limit of 720 leaves the bullet two seconds to
    // cross.
    while (!blood->Hit() && frames < 720) {
        RunFrames(*d.e, 1);
        ++frames;
    }
    ASSERT_TRUE(blood->Hit()) << "the enemy's bullet never reached the character";
    EXPECT_GT(frames, 600);  // after the 10-second shot, on its way across
    EXPECT_TRUE(d.Find("bloodFx")->ActiveSelf());
    EXPECT_TRUE(oldPlayer->Get<Animator>()->GetBool("Death"));
    // 297 frames bring the run to just short of five seconds, where the old player must still
    // exist. The next few frames must then remove him, which pins the delay from both sides.
    RunFrames(*d.e, 60 * 5 - 3);
    EXPECT_TRUE(oldPlayer) << "restarted before 5 s";
    EXPECT_LE(RunUntilGone(*d.e, oldPlayer, 6), 6);
    EXPECT_FALSE(oldPlayer);
    EXPECT_EQ(d.e->world().ActiveSceneName(), "4");
    EXPECT_EQ(d.e->world().FindById("enemyTimer")->Get<Label>()->text, "10");
    EXPECT_EQ(d.e->store().Get("level", 0), 0);  // a restart stores nothing
}

struct LateCase {
    const char* name;
    // True: survive was already unlocked and the hit must lock it again. False: the crosshair
    // lands after the hit, and survive must not unlock at all. Both end with the counter at 1/2.
    bool aimBeforeTheShot;
};

class SurviveTooLate : public ::testing::TestWithParam<LateCase> {};

TEST_P(SurviveTooLate, DoesNotWinOnceTheCharacterIsShotAndTheRestartFollows) {
    Duel d;
    ASSERT_TRUE(d.e);
    RunFrames(*d.e, 2);
    if (GetParam().aimBeforeTheShot) d.Aim();
    ObjRef oldPlayer = d.Find("player");
    auto* blood = oldPlayer->Get<game::Blood>();
    for (int i = 0; i < 720 && !blood->Hit(); ++i) RunFrames(*d.e, 1);
    ASSERT_TRUE(blood->Hit());
    if (!GetParam().aimBeforeTheShot) d.Aim();  // the crosshair still locks, survive does not unlock
    RunFrames(*d.e, 1);
    EXPECT_FALSE(d.Survive()->interactable);
    // The press goes to a button that is not interactable, so it must leave no trace: the counter
    // stays at 1/2 and the sound is never played.
    d.Survive()->Press();
    RunFrames(*d.e, 1);
    EXPECT_FALSE(d.Survive()->interactable);
    EXPECT_EQ(d.Counter()->text, "1/2");
    EXPECT_EQ(d.Find("surviveButton")->Get<AudioSource>()->PlayCount(), 0);
    // 330 frames are 5.5 s, enough for the five-second restart. The scene is checked after each
    // frame, so a win that loads level 5 even briefly is caught.
    for (int i = 0; i < 330 && oldPlayer; ++i) {
        RunFrames(*d.e, 1);
        ASSERT_NE(d.e->world().ActiveSceneName(), "5");
    }
    EXPECT_FALSE(oldPlayer);
    EXPECT_EQ(d.e->world().ActiveSceneName(), "4");
}

INSTANTIATE_TEST_SUITE_P(Duel, SurviveTooLate,
                         ::testing::Values(LateCase{"AimedBeforeTheShot", true}, LateCase{"AimedAfterTheShot", false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- swords ---------------------------------------------------------------------

/// A sword copied from the level's template, the way the level drops one.
Object* DropSword(Engine& e, Vec2 at) {
    // The half turn about the x axis turns the copy upside down so that it falls point first. It
    // is switched on explicitly, so the drop does not depend on whether the template is active.
    // Copies keep the id "sword", so tests hold the returned object instead of looking it up
    // again.
    Object* tmpl = e.world().FindById("sword");
    Object* s = e.world().Copy(*tmpl, Vec3(at), Quat::AngleAxis(180, {1, 0, 0}));
    s->SetActive(true);
    return s;
}

struct SwordCase {
    const char* name;
    float shieldX;  // where the shield is held
    bool restarts;
};

/// Level 10 after its first frame, with its own swords held back so that a
/// test drops the ones it means.
class QuietLevelTen : public ::testing::Test {
protected:
    // The frame runs before the timer is changed so that the level's start code cannot overwrite
    // the value. If the engine fails to start, the fatal assertion here makes gtest skip the test
    // body, which would otherwise use null pointers.
    void SetUp() override {
        e = Level(dir, "10");
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        controller = e->world().FindById("controller");
        controller->Get<game::LevelTen>()->timer = -100;  // no random swords during the test
        shield = e->world().FindById("shield");
    }

    TempDir dir;
    std::unique_ptr<Engine> e;
    // Goes empty when the scene is loaded again, which is how these tests recognise a restart of
    // level 10 into level 10.
    ObjRef controller;
    // A plain pointer into the first loaded scene, so it must not be used once `controller` has
    // gone empty.
    Object* shield = nullptr;
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class SwordOverTheCharacter : public QuietLevelTen, public ::testing::WithParamInterface<SwordCase> {};

TEST_P(SwordOverTheCharacter, RestartsAtOnceUnlessItBreaksOnTheShield) {
    const SwordCase& c = GetParam();
    shield->transform().SetPosition({c.shieldX, shield->transform().Position().y, 0});
    ObjRef sword = DropSword(*e, {0, 1.5f});
    // 90 frames are 1.5 s, less than the two seconds the level lets its own swords live, so a
    // sword missing at the end has broken and not merely run out of time.
    int frames = RunUntilGone(*e, controller, 90);
    if (c.restarts) {
        EXPECT_FALSE(controller);
        EXPECT_LT(frames, 70);  // a fall of about 4 units, then at once
        EXPECT_EQ(e->world().ActiveSceneName(), "10");
    } else {
        EXPECT_TRUE(controller);
        EXPECT_FALSE(sword);  // broken on the shield and gone
    }
}

INSTANTIATE_TEST_SUITE_P(Shield, SwordOverTheCharacter,
                         ::testing::Values(SwordCase{"ShieldAway", -5, true},
                                           SwordCase{"ShieldAbove", 0, false},
                                           SwordCase{"ShieldOffCentreButCovering", 0.9f, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

class DestroySword : public QuietLevelTen {};

TEST_F(DestroySword, ACopyBurstsWithItsOwnEffectAndIsGoneAFifthOfASecondAfterTheHit) {
    ObjRef sword = DropSword(*e, {shield->transform().Position().x, 0});
    // Relies on the burst effect being the last child of the sword template; a child added after
    // it in the scene would make this pick the wrong object.
    ObjRef burst = sword->Children().back();
    RunFrames(*e, 1);
    EXPECT_FALSE(burst->ActiveSelf());  // the copy hid its own burst, not the template's
    int frames = 0;
    // The sword is tested first because its child goes with it, and the burst must not be read
    // after that. The limit of 60 frames turns a missed shield into a failed assertion.
    while (sword && !burst->ActiveSelf() && frames < 60) {
        RunFrames(*e, 1);
        ++frames;
    }
    ASSERT_TRUE(burst->ActiveSelf()) << "the sword never hit the shield";
    EXPECT_TRUE(burst->ActiveInHierarchy());
    // A fifth of a second is 12 frames. After 11 the sword must still exist and after 13 it must
    // be gone, which leaves one frame of slack on each side.
    RunFrames(*e, 11);
    EXPECT_TRUE(sword);
    RunFrames(*e, 2);
    EXPECT_FALSE(sword);
}

TEST_F(DestroySword, AHitSwordThatReachesTheCharacterBeforeItIsGoneStillRestarts) {
    ObjRef sword = DropSword(*e, {shield->transform().Position().x, 0});
    ObjRef burst = sword->Children().back();
    for (int i = 0; i < 60 && !burst->ActiveSelf(); ++i) RunFrames(*e, 1);
    ASSERT_TRUE(burst->ActiveSelf());
    RunFrames(*e, 3);  // bursting, not gone yet
    ASSERT_TRUE(sword);
    // Puts the sword on the character by hand, with about nine of its twelve remaining frames
    // left, so it is still a live sword when the contact happens.
    sword->transform().SetPosition(e->world().FindById("player")->transform().Position());
    // The limit is one above the accepted count, so a level that does not restart returns 3 and
    // fails.
    EXPECT_LE(RunUntilGone(*e, controller, 3), 2);
    EXPECT_FALSE(controller);
    EXPECT_EQ(e->world().ActiveSceneName(), "10");
}

struct ShieldCatchCase {
    const char* name;
    // Index into the level's spawnPosition, counted from the left.
    int cloud;       // where the sword falls from (0 to 6)
    float shieldX;   // where the shield starts
    float accelX;    // the tilt held meanwhile (1: full speed to the right)
};

class SwordOnTheShield : public QuietLevelTen, public ::testing::WithParamInterface<ShieldCatchCase> {};

// A sword falling from its cloud, at its fastest when it meets the shield,
// stops on the shield's top and breaks there, the shield held still or
// pressed against its limit at full tilt (pushed out by its speed and put
// back every frame).
TEST_P(SwordOnTheShield, StopsOnItsTopAndBreaks) {
    const ShieldCatchCase& c = GetParam();
    auto* level = controller->Get<game::LevelTen>();
    float y = shield->transform().Position().y;
    shield->transform().SetPosition({c.shieldX, y, 0});
    HoldAcceleration(*e, {c.accelX, 0, -1});
    ObjRef sword = DropSword(*e, level->spawnPosition[static_cast<size_t>(c.cloud)]->transform().Position().xy());
    // Starts above any height the sword can have, so the first sample replaces it.
    float lowest = 100;
    for (int i = 0; i < 120 && sword; ++i) {
        RunFrames(*e, 1);
        // The sword may be destroyed during the frame, so it is tested again before being read.
        // Taking 0.8 from its position gives the height of its tip, which points down.
        if (sword) lowest = std::min(lowest, sword->transform().Position().y - 0.8f);
    }
    // A restart would remove the sword too, so its absence alone proves nothing. The controller
    // still being there shows that the sword broke and the level went on.
    EXPECT_TRUE(controller) << "the sword reached the character";
    EXPECT_FALSE(sword) << "the sword never broke";
    EXPECT_GT(lowest, y - 0.15f) << "the sword's tip went below the shield";
}

// The two limit cases start the shield at 5 or -5 under full tilt. At 15 units a second it covers
// the 2.5 units to the limit in about ten frames, so it is already pressed there when the sword
// lands.
INSTANTIATE_TEST_SUITE_P(Shield, SwordOnTheShield,
                         ::testing::Values(ShieldCatchCase{"MiddleCloudStill", 3, 0, 0},
                                           ShieldCatchCase{"FirstCloudStill", 0, -6.6f, 0},
                                           ShieldCatchCase{"LastCloudAtTheRightLimit", 6, 5, 1},
                                           ShieldCatchCase{"FirstCloudAtTheLeftLimit", 0, -5, -1}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- the shield -------------------------------------------------------------------

struct TiltCase {
    const char* name;
    float startX;
    // Sideways reading in g, multiplied by 15 to give the speed: 0.5 means 7.5 units a second,
    // which in one second takes the shield from -3 to 4.5.
    float accelX;
    int frames;
    float endX;
};

class ShieldTilt : public QuietLevelTen, public ::testing::WithParamInterface<TiltCase> {};

TEST_P(ShieldTilt, MovesFifteenUnitsASecondPerGAndStopsAtSevenAndAHalf) {
    const TiltCase& c = GetParam();
    float y = shield->transform().Position().y;
    shield->transform().SetPosition({c.startX, y, 0});
    HoldAcceleration(*e, {c.accelX, 0, -1});
    float widest = 0;
    for (int i = 0; i < c.frames; ++i) {
        RunFrames(*e, 1);
        // Measured after each frame, so the start at 9 in the outside case does not count, but the
        // very first frame must already have brought the shield back within the limit.
        widest = std::max(widest, std::fabs(shield->transform().Position().x));
    }
    EXPECT_LE(widest, game::ShieldMovement::kLimit);
    EXPECT_NEAR(shield->transform().Position().x, c.endX, 0.2f);  // within about a step of motion
    EXPECT_NEAR(shield->transform().Position().y, y, 1e-4);
    // The speed is expected in full even where the shield is held at its limit: the limit corrects
    // the position and leaves the speed alone.
    EXPECT_NEAR(shield->Get<game::ShieldMovement>()->Speed(), c.accelX * 15, 1e-4);
    // Level again: it stops at once.
    HoldAcceleration(*e, {0, 0, -1});
    // Two frames let the level reading reach the shield before its place is noted; the 30 after
    // that would reveal any remaining drift.
    RunFrames(*e, 2);
    float x = shield->transform().Position().x;
    RunFrames(*e, 30);
    EXPECT_NEAR(shield->transform().Position().x, x, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Shield, ShieldTilt,
                         ::testing::Values(TiltCase{"HalfGForOneSecond", -3, 0.5f, 60, 4.5f},
                                           TiltCase{"HeldAtTheRightLimit", 0, 1, 90, 7.5f},
                                           TiltCase{"HeldAtTheLeftLimit", 0, -1, 90, -7.5f},
                                           TiltCase{"PushedPastTheLimitFromOutside", 9, 1, 5, 7.5f},
                                           TiltCase{"LevelStaysPut", 2, 0, 60, 2}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- level 10 -----------------------------------------------------------------------

TEST(LevelTen, CompletesWhenTheCountReachesZeroWithOneChimeAndLoadsElevenASecondLater) {
    TempDir dir;
    auto e = Level(dir, "10");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    Object* controller = e->world().FindById("controller");
    auto* level = controller->Get<game::LevelTen>();
    auto* chime = controller->Get<AudioSource>();
    // Places the shield over the character so that a falling sword cannot restart the level during
    // the test.
    e->world().FindById("shield")->transform().SetPosition({0, -1.6f, 0});
    // Half a frame beyond three keeps float error away from the decision: after three frames 0.008
    // s is left, after the fourth the count is at -0.008.
    level->mainTimer = 3.5f / 60;  // zero or below in the fourth frame from now
    RunFrames(*e, 3);
    EXPECT_EQ(chime->PlayCount(), 0);
    RunFrames(*e, 1);
    EXPECT_EQ(chime->PlayCount(), 1);
    RunFrames(*e, 30);
    EXPECT_EQ(chime->PlayCount(), 1);  // started again every frame, heard once
    // 34 frames have run since the count was set to 3.5 frames, so it stands at -30.5 / 60 =
    // -0.508, which rounds to -1.
    EXPECT_EQ(e->world().FindById("countdown")->Get<Label>()->text, "Time Left: -1");
    // 30 frames have passed since completion, so 31 more allow 61 in all, one second and a frame
    // to spare.
    EXPECT_TRUE(RunUntilScene(*e, "11", 31));
}

TEST(LevelTen, SwordsFallFromTheSevenPlacesAboutEveryOneAndAHalfSecondsAndGoTwoSecondsLater) {
    TempDir dir;
    auto e = Level(dir, "10");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    e->world().FindById("shield")->transform().SetPosition({0, -1.6f, 0});
    std::vector<float> places;
    for (int i = 0; i < 7; ++i) places.push_back(e->world().FindById("spawn" + std::to_string(i))->transform().Position().x);
    std::vector<int> madeAt;
    std::vector<ObjRef> seen;
    for (int frame = 1; frame < 60 * 20; ++frame) {
        RunFrames(*e, 1);
        for (Object* s : e->world().FindAllWithTag("sword")) {
            // The shield carries the sword tag as well, so it is told apart by its ShieldMovement
            // component.
            if (s->Id() != "sword" || s->Get<game::ShieldMovement>()) continue;
            if (std::find(seen.begin(), seen.end(), ObjRef(s)) != seen.end()) continue;
            // Grows in step with `madeAt`, so the same index gives a sword and the frame it
            // appeared in. Entries of destroyed swords stay, empty, to keep the indices matched.
            seen.emplace_back(s);
            madeAt.push_back(frame);
            float x = s->transform().Position().x;
            // Compares x alone, since the sword may already have begun to fall when it is first
            // seen.
            EXPECT_TRUE(std::any_of(places.begin(), places.end(), [x](float p) { return std::fabs(p - x) < 1e-3; })) << x;
        }
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seen[i]) {
                EXPECT_LE(frame - madeAt[i], 121) << "a sword outlived its 2 seconds";
            }
        }
    }
    ASSERT_GE(madeAt.size(), 2u);
    // One frame ran before the loop began counting, so the drop at one second, frame 60 of the
    // level, is seen at 59.
    EXPECT_NEAR(madeAt[0], 59, 1);  // one second in
    for (size_t i = 1; i < madeAt.size(); ++i) EXPECT_NEAR(madeAt[i] - madeAt[i - 1], 91, 1);  // 1.5 s, then the next frame
    EXPECT_TRUE(e->world().FindById("controller"));  // the shield over him kept the level going
}

TEST(LevelTen, FewerThanSevenPlacesAreRefusedWithAMessageThatSaysHowMany) {
    TempDir dir;
    std::string places;
    std::string list;
    for (int i = 0; i < 6; ++i) {
        // Each place ends with a comma because the object holding LevelTen always follows; the
        // names in `list` get theirs in front of all but the first.
        places += R"({"id": "p)" + std::to_string(i) + R"("},)";
        list += std::string(i ? ", " : "") + "\"p" + std::to_string(i) + "\"";
    }
    Options o;
    o.headless = true;
    o.storeDir = dir.str();
    o.scene = "t";
    o.scenesDir = testing_support::MakeScenesDir(
        dir, {{"t.json", "{\"objects\": [" + places + R"({"id": "c", "components": [{"type": "LevelTen", "spawnPosition": [)" +
                             list + "]}]}]}"}});
    std::string error = testing_support::RefusalOf(o);
    // Looks for the part with the count and leaves the rest of the message free to change.
    EXPECT_NE(error.find("spawnPosition has 6 places"), std::string::npos) << error;
}

TEST(LevelTen, APlaceRemovedFromTheSceneDropsNothingThere) {
    TempDir dir;
    auto e = Level(dir, "10");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    for (int i = 0; i < 7; ++i) e->world().Remove(e->world().FindById("spawn" + std::to_string(i)));
    // Drops fall due at about 1 and 2.5 seconds. A sword from the second would live until about
    // 4.5, so it would still be there when the tags are counted at 4.
    RunFrames(*e, 60 * 4);
    EXPECT_EQ(e->world().FindAllWithTag("sword").size(), 1u);  // the shield only
    EXPECT_TRUE(e->world().FindById("controller"));
}

// --- solves ---------------------------------------------------------------------------

TEST(LevelSolves, LevelFourByAimingThenSurviving) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "4", ReplayPath("level4.replay"));
    ASSERT_TRUE(e);
    // 300 frames are five seconds, half of the enemy's countdown, so the replay has to win well
    // before the shot.
    EXPECT_TRUE(RunUntilScene(*e, "5", 300)) << "still in scene " << e->world().ActiveSceneName();
}

class SwordRainSolve : public ::testing::TestWithParam<uint64_t> {};

/// The replay holds the shield over the character; the swords' places come
/// from the random generator, so the same replay must win whatever its state.
TEST_P(SwordRainSolve, LevelTenByHoldingTheShieldOverHim) {
    TempDir dir;
    auto e = Level(dir, "10", "level10.replay", GetParam());
    ASSERT_TRUE(e);
    ObjRef controller = e->world().FindById("controller");
    // The count takes 3600 frames and the load follows 60 later, so 3700 leaves about 40 to spare.
    for (int i = 0; i < 3700 && e->world().ActiveSceneName() == "10"; ++i) {
        RunFrames(*e, 1);
        // Loading level 11 empties the controller reference too, so it counts as a restart only
        // while the scene is still 10.
        if (e->world().ActiveSceneName() == "10") {
            ASSERT_TRUE(controller) << "restarted at frame " << i;
        }
    }
    EXPECT_EQ(e->world().ActiveSceneName(), "11");
}

INSTANTIATE_TEST_SUITE_P(Seeds, SwordRainSolve, ::testing::Values(1u, 2u, 5u, 1234u, 987654321u),
                         [](const auto& tc) { return "Seed" + std::to_string(tc.param); });

}  // namespace
