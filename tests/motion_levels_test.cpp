// Device motion (the jolt, the gyroscope's attitude in the game's frame, the
// Euler convention) and the levels played by moving the phone or holding the
// screen: 9, 11, 12 and 16, on their real scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sdl_backend.h"
#include "game/components/device_motion.h"
#include "game/levels/motion_levels.h"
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
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::TempDir;

namespace {

/// Runs `frames` frames of `e`, letting `fn(frame, input)` change the input
/// after the devices are read (frame counts from 0 at the first call).
void RunWith(Engine& e, int frames, const std::function<void(int, InputState&)>& fn) {
    // Lives outside the observer and is captured by reference, so the observer sees the current
    // frame's number. The observer runs inside Frame(), before the loop adds one, hence the count
    // from 0.
    int n = 0;
    e.SetInputObserver([&](uint64_t, const InputState&) { fn(n, e.input()); });
    for (; n < frames; ++n) e.Frame();
    // The observer holds references to n and fn, which end with this call, so it must be taken off
    // before returning.
    e.SetInputObserver(nullptr);
}

/// The gyroscope attitude that the game reads as `game` in its own frame.
Quat AttitudeFor(Quat game) {
    // ToGameFrame computes A * attitude * B with A = (0.5, 0.5, -0.5, 0.5) and B = (0, 0, 1, 0).
    // Multiplying by the inverse of A on the left and of B on the right undoes it. The sides
    // matter, because quaternion products do not commute.
    return Quat{0.5f, 0.5f, -0.5f, 0.5f}.Inverse() * game * Quat{0, 0, 1, 0}.Inverse();
}

// Writes and saves a value through a store of its own, so it has to run before the engine is
// started on the same directory. It returns void because ASSERT_TRUE can be used only in such
// functions.
void Preset(const TempDir& dir, const std::string& key, int value) {
    Store s(dir.path(), nullptr);
    s.Set(key, value);
    ASSERT_TRUE(s.Save());
}

float CircularDistance(float a, float b) {
    // Angles that meet at the wrap count as close: 359.9 and 0.1 differ by 359.8, and the shorter
    // way round is 0.2. The remainder drops whole turns, so 360 and 0 are 0 apart.
    float d = std::fmod(std::abs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// --- Euler angles: z first, then x, then y, each in [0, 360) ---------------

struct OrderCase {
    const char* name;
    Vec3 euler;
    // `out` is where `in` ends up once it has been turned by `euler`, given in degrees as x, y, z.
    Vec3 in, out;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class EulerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EulerOrder, TurnsAboutDepthFirstThenXThenUp) {
    const OrderCase& c = GetParam();
    // Traced for DepthBeforeX: the z turn takes (1, 0, 0) to (0, 1, 0), and the x turn takes that
    // to (0, 0, 1). With x first, the vector would lie on the x axis and not move, and the z turn
    // would leave it at (0, 1, 0).
    Vec3 got = Quat::Euler(c.euler) * c.in;
    EXPECT_NEAR(got.x, c.out.x, 1e-5);
    EXPECT_NEAR(got.y, c.out.y, 1e-5);
    EXPECT_NEAR(got.z, c.out.z, 1e-5);
}

// Each pair of turns moves the vector differently depending on which comes first.
INSTANTIATE_TEST_SUITE_P(
    Turns, EulerOrder,
    ::testing::Values(OrderCase{"DepthOnly", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
                      OrderCase{"DepthBeforeX", {90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
                      OrderCase{"DepthBeforeUp", {0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
                      OrderCase{"XBeforeUp", {90, 90, 0}, {0, 1, 0}, {1, 0, 0}}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct ReadBackCase {
    const char* name;
    Vec3 in, out;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class EulerReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(EulerReadBack, ReportsEachAngleInZeroTo360) {
    const ReadBackCase& c = GetParam();
    // A quaternion keeps the orientation but not how the angles were written, so a negative angle
    // or a full turn cannot come back as it went in. The cases list the form that must be
    // reported.
    Vec3 got = Quat::Euler(c.in).EulerAngles();
    for (float a : {got.x, got.y, got.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    // Compared around the circle, because rounding may turn an expected 0 into something just
    // under 360, which the range check above allows.
    EXPECT_LT(CircularDistance(got.x, c.out.x), 1e-3) << got.x;
    EXPECT_LT(CircularDistance(got.y, c.out.y), 1e-3) << got.y;
    EXPECT_LT(CircularDistance(got.z, c.out.z), 1e-3) << got.z;
}

// Here -10 reads as 350 and -90 as 270. An x of 280 is the same as -80, which lies within the -90
// to 90 that an arcsine can give, so it comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Angles, EulerReadBack,
    ::testing::Values(ReadBackCase{"AllThree", {30, 270, 179}, {30, 270, 179}},
                      ReadBackCase{"NegativesWrapUp", {-10, 0, -90}, {350, 0, 270}},
                      ReadBackCase{"AFullTurnIsZero", {0, 0, 360}, {0, 0, 0}},
                      ReadBackCase{"TurnedOverWindow", {280, 0, 0}, {280, 0, 0}},
                      ReadBackCase{"PastHalfAroundUp", {20, 200, 10}, {20, 200, 10}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(EulerReadBack, AnXTurnJustShortOf270ReadsAsJustPastIt) {
    // x is read back from an arcsine, so the 270s below 270 are reported as the
    // same orientation seen from the other side of the pole: a phone turned
    // 269.9 degrees about x reads 270.1 and counts as turned over.
    Quat q = Quat::Euler(269.9f, 0, 0);
    // 269.9 is the same as -90.1, and its sine equals that of -89.9. The arcsine returns the
    // latter, which reads as 270.1.
    Vec3 got = q.EulerAngles();
    EXPECT_NEAR(got.x, 270.1f, 1e-3);
    // Compares the orientations as wholes, since the separate angles are not those that went in.
    // Rebuilding the turn from the angles read back must give nearly the same quaternion.
    EXPECT_LT(Quat::Angle(Quat::Euler(got), q), 0.25f);
}

// --- The gyroscope's attitude in the game's frame -------------------------

struct AttitudeCase {
    const char* name;
    Quat attitude;
};

void PrintTo(const AttitudeCase& c, std::ostream* os) { *os << c.name; }

class GyroConversion : public ::testing::TestWithParam<AttitudeCase> {};

TEST_P(GyroConversion, MatchesTheWrittenOutProduct) {
    Quat a = GetParam().attitude;
    Quat got = game::DeviceRotation::ToGameFrame(a);
    // The product multiplied out by hand for each part, so the expected values do not depend on
    // Quat's own multiplication. Signs are pinned too, although a quaternion and its negative
    // describe the same turn.
    EXPECT_NEAR(got.x, 0.5f * (-a.x + a.y - a.z + a.w), 1e-6);
    EXPECT_NEAR(got.y, -0.5f * (a.x + a.y + a.z + a.w), 1e-6);
    EXPECT_NEAR(got.z, 0.5f * (-a.x - a.y + a.z + a.w), 1e-6);
    EXPECT_NEAR(got.w, 0.5f * (a.x - a.y - a.z + a.w), 1e-6);
}

// The cases mix signs and sizes so that a swapped part or a flipped sign shows in at least one of
// them. Those given as rounded decimals are normalised first, because a turn is a quaternion of
// length 1.
INSTANTIATE_TEST_SUITE_P(Attitudes, GyroConversion,
                         ::testing::Values(AttitudeCase{"Identity", {0, 0, 0, 1}},
                                           AttitudeCase{"HalfTurnAboutX", {1, 0, 0, 0}},
                                           AttitudeCase{"Skewed", Quat{0.1f, 0.2f, 0.3f, 0.927f}.Normalized()},
                                           AttitudeCase{"HeldToWatch", Quat::Euler(60, 0, 45)},
                                           AttitudeCase{"NegativeParts", Quat{-0.4f, 0.5f, -0.1f, 0.76f}.Normalized()}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(DeviceRotation, TheIdentityAttitudeReadsAsHalfXHalfMinusYHalfZHalfW) {
    InputState in;
    in.SetGyro(true, Quat{});
    Quat q = game::DeviceRotation::Get(in);
    EXPECT_FLOAT_EQ(q.x, 0.5f);
    EXPECT_FLOAT_EQ(q.y, -0.5f);
    EXPECT_FLOAT_EQ(q.z, 0.5f);
    EXPECT_FLOAT_EQ(q.w, 0.5f);
}

TEST(DeviceRotation, WithoutAGyroscopeThePhoneIsNeverTurned) {
    InputState in;
    // The attitude given is far from the identity, so the result shows that it is ignored when no
    // gyroscope is present. The answer is then the plain identity, not the converted one, which
    // would be (0.5, -0.5, 0.5, 0.5).
    in.SetGyro(false, Quat::Euler(60, 0, 180));
    EXPECT_EQ(game::DeviceRotation::Get(in), Quat{});
}

TEST(DeviceRotation, SetUpSwitchesAPresentGyroscopeOnAndIsDoneEitherWay) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "gyroscope" : "no gyroscope");
        // The gyroscope settings are shared by the whole process, so they are cleared before each
        // round; otherwise an enabled flag left by an earlier test could pass for this one's
        // result.
        Gyroscope() = {};
        InputState in;
        in.SetGyro(present, Quat{});
        game::DeviceRotation::InitGyro(in);
        EXPECT_EQ(Gyroscope().enabled, present);
        // A present gyroscope is asked for a reading about 60 times a second. Without one, the
        // interval keeps the 0 it was cleared to, while Initialized() below is true in both
        // rounds.
        EXPECT_FLOAT_EQ(Gyroscope().updateInterval, present ? 0.0167f : 0.0f);
        EXPECT_TRUE(game::DeviceRotation::Initialized());
    }
}

TEST(RotateBlood, SwitchesTheGyroscopeOnAndSetsItUpWithoutTouchingItsObject) {
    Gyroscope() = {};
    testing_support::SceneFixture f(R"({"id": "b", "position": [1, 2], "components": [{"type": "RotateBlood"}]})");
    ASSERT_TRUE(f.engine);
    // The phone is reported as turned in the first frame, so a component that copied the attitude
    // to its object would fail the rotation check below. The second frame gives it another chance
    // to do so.
    f.FrameWith([](InputState& in) { in.SetGyro(true, Quat::Euler(60, 0, 180)); });
    f.FrameWith([](InputState&) {});
    EXPECT_TRUE(Gyroscope().enabled);
    EXPECT_TRUE(game::DeviceRotation::Initialized());
    EXPECT_EQ(f.Find("b")->transform().Position(), (Vec3{1, 2, 0}));
    EXPECT_EQ(f.Find("b")->transform().Rotation(), Quat{});
}

// --- Level 9: shake him free -----------------------------------------------

struct JoltCase {
    const char* name;
    Vec3 accel;   // one frame's reading, in g
    bool solves;
};

void PrintTo(const JoltCase& c, std::ostream* os) { *os << c.name; }

class ShakeThreshold : public ::testing::TestWithParam<JoltCase> {};

TEST_P(ShakeThreshold, OneFrameAtSquaredTenOrMoreFreesHim) {
    const JoltCase& c = GetParam();
    // The rule is checked on its own first and then through the real level, where the same reading
    // is given in frame 5 alone and the phone rests in the other frames.
    EXPECT_EQ(game::ShakeControl::IsJolt(c.accel), c.solves);
    TempDir dir;
    auto e = MakeEngine(dir.str(), "9");
    ASSERT_TRUE(e);
    RunWith(*e, 10, [&](int n, InputState& in) { in.SetAcceleration(n == 5 ? c.accel : Vec3{0, 0, -1}); });
    auto* chain = e->world().FindById("chainMiddle")->Get<RigidBody>();
    // Solving releases the chain from kinematic to physical motion. This is checked after 10
    // frames, well before the scene changes, so the release cannot wait for the load.
    EXPECT_EQ(chain->IsKinematic(), !c.solves);
    if (c.solves) {
        // The next scene is due 180 frames after the jolt in frame 5. Ten frames have already run,
        // so 200 more are enough. The other branch waits 300 frames, long enough for a late load
        // to show itself.
        EXPECT_TRUE(RunUntilScene(*e, "10", 200));
    } else {
        RunFrames(*e, 300);
        EXPECT_EQ(e->world().ActiveSceneName(), "9");
    }
}

// Sum of squares against 10: (3, 1, 0) gives 9 + 1 = 10 and solves, while 2.9983329 in place of 3
// gives 9.99 and does not. A phone at rest gives 1, the emulated jolt 12.96 + 0.64 + 1 = 14.6.
// Direction does not matter, as (1, 0, -3) shows.
INSTANTIATE_TEST_SUITE_P(
    Readings, ShakeThreshold,
    ::testing::Values(JoltCase{"AtRest", {0, 0, -1}, false},
                      JoltCase{"SquaredNinePointNineNine", {2.9983329f, 1, 0}, false},
                      JoltCase{"SquaredTenSideways", {3, 1, 0}, true},
                      JoltCase{"SquaredTenThroughTheBack", {1, 0, -3}, true},
                      JoltCase{"EmulatedJolt", {3.6f, 0.8f, -1}, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(ShakeControl, AtTheStartHeHangsSwayingAndTheSparksAreHidden) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "9");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    auto* animator = e->world().FindById("prisoner")->Get<Animator>();
    EXPECT_TRUE(animator->GetBool("Shake"));
    EXPECT_EQ(animator->CurrentState(), "SwayLeft");
    for (const char* id : {"sparksLeft", "sparksMiddle", "sparksRight"}) {
        EXPECT_FALSE(e->world().FindById(id)->ActiveSelf()) << id;
    }
    Vec3 before = e->world().FindById("prisoner")->transform().Position();
    // A second passes so that a body wrongly left to gravity would have fallen by a visible
    // amount.
    RunFrames(*e, 60);
    EXPECT_NEAR(e->world().FindById("prisoner")->transform().Position().y, before.y, 1e-5);  // held by the chains
}

TEST(ShakeControl, HardShakingForSeveralFramesPlaysEachTimeAndLoadsTenOnceThreeSecondsAfterTheFirst) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "9");
    ASSERT_TRUE(e);
    World& w = e->world();
    auto* sound = w.FindById("controller")->Get<AudioSource>();
    Object* prisoner = w.FindById("prisoner");
    float startY = prisoner->transform().Position().y;
    // Frames 10 to 14 are strong; 15 on the phone rests again.
    RunWith(*e, 40, [](int n, InputState& in) {
        in.SetAcceleration(n >= 10 && n < 15 ? Vec3{3.6f, 0.8f, -1} : Vec3{0, 0, -1});
    });
    // Frames 10 to 14 make five strong frames and five plays: the level does not lock itself after
    // the first jolt, so every further one starts the sound and another routine.
    EXPECT_EQ(sound->PlayCount(), 5);
    for (const char* id : {"sparksLeft", "sparksMiddle", "sparksRight"}) EXPECT_TRUE(w.FindById(id)->ActiveSelf()) << id;
    for (const char* id : {"chainLeft", "chainMiddle", "chainRight", "prisoner"}) {
        EXPECT_FALSE(w.FindById(id)->Get<RigidBody>()->IsKinematic()) << id;
    }
    // The swaying stops with the animator, and the body is no longer kinematic, so physics alone
    // moves him and the fall can be measured below.
    EXPECT_FALSE(prisoner->Get<Animator>()->Enabled());
    EXPECT_LT(prisoner->transform().Position().y, startY - 0.5f);  // falling
    // The first strong frame was frame 10: its routine loads "10" 180 frames later.
    RunFrames(*e, 10 + 178 - 40);
    // 40 + 148 = 188 frames have run by now, and the load is due at about frame 190, so the old
    // scene must still be active. The next line allows just four frames for the change.
    EXPECT_EQ(w.ActiveSceneName(), "9");
    EXPECT_TRUE(RunUntilScene(*e, "10", 4));
    // The four later strong frames would have loaded the scene at about frames 191 to 194, well
    // inside this wait.
    RunFrames(*e, 200);
    EXPECT_EQ(w.ActiveSceneName(), "10");  // the later routines ended with scene "9"
}

// --- Level 11: hold the screen ---------------------------------------------

const char* const kHoldScene = R"(
  {"id": "rain", "components": [{"type": "ParticleSystem", "preset": "rain"}]},
  {"id": "hail", "components": [{"type": "AudioSource", "clip": "hail", "loop": true}]},
  {"id": "controller", "components": [
    {"type": "LevelTwelve", "rain": "rain", "complete": "controller", "hail": "hail"},
    {"type": "AudioSource", "clip": "chime"}
  ]})";

/// Level 11's controller in a fixture whose frames last exactly 0.25 s.
struct HoldFixture : testing_support::SceneFixture {
    // A step of 0.25 is exact in binary, so eight steps add up to exactly 2 and twelve to exactly
    // 3. That lets the tests tell "more than" from "at least" at the limits.
    HoldFixture() : SceneFixture(kHoldScene, 0.25) {}
    void Frames(int n, bool held) {
        // One call is one engine frame, so n frames held are n quarters of a second.
        for (int i = 0; i < n; ++i) FrameWith([&](InputState& in) { in.SetPointerButton(held); });
    }
    ParticleSystem* Rain() { return Find("rain")->Get<ParticleSystem>(); }
    AudioSource* Hail() { return Find("hail")->Get<AudioSource>(); }
    // The chime sits on the controller, which the scene also names as `complete`, so its play
    // count tells how often the level was completed.
    AudioSource* Chime() { return Find("controller")->Get<AudioSource>(); }
};

struct HoldCase {
    const char* name;
    int quarters;     // frames of 0.25 s with the finger down
    bool raining;
    bool completed;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HoldTheScreen : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldTheScreen, RainsAfterMoreThanTwoSecondsAndSolvesAfterMoreThanThreeOfRain) {
    const HoldCase& c = GetParam();
    HoldFixture f;
    ASSERT_TRUE(f.engine);
    // Starts with the finger up, so the hold begins with a fresh press in the next frame.
    f.Frames(1, false);
    f.Frames(c.quarters, true);
    EXPECT_EQ(f.Rain()->IsPlaying(), c.raining);
    EXPECT_EQ(f.Hail()->IsPlaying(), c.raining);
    // The play count shows that the hail is started once and not anew in each rainy frame.
    EXPECT_EQ(f.Hail()->PlayCount(), c.raining ? 1 : 0);
    EXPECT_EQ(f.Chime()->PlayCount(), c.completed ? 1 : 0);
}

// Eight frames make 2 s, not yet more than 2; the ninth starts the rain and is the first to count
// as rain. Frame 20 then makes twelve rainy frames, exactly 3 s, and frame 21 passes 3 s and
// solves. With 23 frames, the two after the solve must not complete the level again.
INSTANTIATE_TEST_SUITE_P(
    Holds, HoldTheScreen,
    ::testing::Values(HoldCase{"Exactly2s", 8, false, false}, HoldCase{"Just2s25", 9, true, false},
                      HoldCase{"Exactly2sThenExactly3sOfRain", 20, true, false},
                      HoldCase{"Just2sThenMoreThan3sOfRain", 21, true, true},
                      HoldCase{"HeldOnAfterTheSolve", 23, true, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(LevelTwelve, LiftingTheFingerStopsTheRainAndStartsBothCountsAgain) {
    HoldFixture f;
    ASSERT_TRUE(f.engine);
    f.Frames(1, false);
    f.Frames(19, true);  // 4.75 s: 2.75 s of rain
    ASSERT_TRUE(f.Rain()->IsPlaying());
    // A single frame with the finger up is enough to reset the hold.
    f.Frames(1, false);
    EXPECT_FALSE(f.Rain()->IsPlaying());
    EXPECT_FALSE(f.Hail()->IsPlaying());
    // Had the first count survived the lift, these eight frames would already bring the rain. The
    // ninth does, which is the same point as in a first hold.
    f.Frames(8, true);  // 2 s again: no rain yet
    EXPECT_FALSE(f.Rain()->IsPlaying());
    f.Frames(1, true);
    EXPECT_TRUE(f.Rain()->IsPlaying());
    EXPECT_EQ(f.Hail()->PlayCount(), 2);  // the hail starts anew with each hold
    // With the ninth frame above this makes twelve rainy frames, exactly 3 s. If the 2.75 s of the
    // earlier hold were still counted, the level would have been solved long before.
    f.Frames(11, true);  // 3 s of rain in this hold: not more than 3
    EXPECT_EQ(f.Chime()->PlayCount(), 0);
    f.Frames(1, true);
    EXPECT_EQ(f.Chime()->PlayCount(), 1);
}

TEST(LevelTwelve, LiftingTheFingerAfterTheSolveStillLoadsTheNextScene) {
    HoldFixture f;
    ASSERT_TRUE(f.engine);
    f.Frames(1, false);
    f.Frames(21, true);
    ASSERT_EQ(f.Chime()->PlayCount(), 1);
    // The lift that would reset an unsolved hold comes one frame after the solve. It must not call
    // off the completion that is already running.
    f.Frames(1, false);  // within the completion's second: the next scene is still coming
    EXPECT_EQ(f.engine->world().ActiveSceneName(), "t");
    // The lifted frame and these three make the four quarters of the completion's second.
    f.Frames(3, true);
    EXPECT_EQ(f.engine->world().ActiveSceneName(), "12");
}

TEST(LevelTwelve, TheRealSceneStartsQuietAndReleasesBeforeTheSolveNeverSolveIt) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "11");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    World& w = e->world();
    EXPECT_FALSE(w.FindById("rain")->Get<ParticleSystem>()->IsPlaying());
    EXPECT_FALSE(w.FindById("hailSound")->Get<AudioSource>()->IsPlaying());
    // Four holds of 4 s each (2 s of rain), with a frame up between them.
    RunWith(*e, 4 * 241, [](int n, InputState& in) {
        in.SetPointer({640, 330});
        // The cycle is 241 frames: 240 held and the last one up. Each hold rains for about 2 s,
        // short of the 3 s needed, but the four together rain for about 8 s, so a count that was
        // not reset would solve the level.
        in.SetPointerButton(n % 241 != 240);
    });
    EXPECT_EQ(w.ActiveSceneName(), "11");
    EXPECT_EQ(w.FindById("controller")->Get<AudioSource>()->PlayCount(), 0);
}

// --- Levels 12 and 16: turn the phone ---------------------------------------

struct WindowCase {
    const char* name;
    bool turnedOver;   // the x window of level 16, else the z window of level 12
    float degrees;
    bool inside;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class TurnWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TurnWindows, IncludeBothEnds) {
    const WindowCase& c = GetParam();
    // The class names do not match the scene numbers: LevelEleven holds the z window that scene 12
    // is solved by, while scene 11 is run by LevelTwelve.
    bool got = c.turnedOver ? game::LevelSixTeen::TurnedOver(c.degrees) : game::LevelEleven::HalfTurned(c.degrees);
    EXPECT_EQ(got, c.inside);
}

// The z window runs from 179 to 181 and the x window from 270 to 290, both ends included. Values a
// tenth of a degree outside must fail, and so must the plain angles 0 and 90.
INSTANTIATE_TEST_SUITE_P(
    Angles, TurnWindows,
    ::testing::Values(WindowCase{"Z178_9", false, 178.9f, false}, WindowCase{"Z179", false, 179, true},
                      WindowCase{"Z180", false, 180, true}, WindowCase{"Z181", false, 181, true},
                      WindowCase{"Z181_1", false, 181.1f, false}, WindowCase{"Z0", false, 0, false},
                      WindowCase{"X269_9", true, 269.9f, false}, WindowCase{"X270", true, 270, true},
                      WindowCase{"X280", true, 280, true}, WindowCase{"X290", true, 290, true},
                      WindowCase{"X290_1", true, 290.1f, false}, WindowCase{"X90", true, 90, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct PoseCase {
    const char* name;
    const char* scene;
    const char* next;
    bool gyro;
    Quat attitude;  // as the gyroscope reports it
    bool solves;
};

void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.name; }

class TurnThePhone : public ::testing::TestWithParam<PoseCase> {};

TEST_P(TurnThePhone, SolvesWhileTheGyroscopeReadsInsideTheWindow) {
    const PoseCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    // Three frames are enough for the blood in scene 12 to be hidden by a solving pose, long
    // before the next scene loads, so the two effects are checked apart.
    RunWith(*e, 3, [&](int, InputState& in) { in.SetGyro(c.gyro, c.attitude); });
    if (std::string(c.scene) == "12") {
        EXPECT_EQ(e->world().FindById("blood")->ActiveSelf(), !c.solves);
    }
    // 150 frames are 2.5 s, well over the one second between solving and loading. In the cases
    // that must not solve, the pose is held all that time without effect.
    RunWith(*e, 150, [&](int, InputState& in) { in.SetGyro(c.gyro, c.attitude); });
    EXPECT_EQ(e->world().ActiveSceneName(), c.solves ? c.next : c.scene);
}

// Poses built with AttitudeFor give the angle in the game's frame directly, to test the edges: a z
// of 179.5 solves and 178.5 does not, an x of 285 solves and 295 does not. The others are raw
// phone attitudes, which go through the conversion. Both cases without a gyroscope use a pose that
// solves with one.
INSTANTIATE_TEST_SUITE_P(
    Poses, TurnThePhone,
    ::testing::Values(
        PoseCase{"HalfTurnHeldToWatch", "12", "13", true, Quat::Euler(60, 0, 180), true},
        PoseCase{"HalfTurnUpright", "12", "13", true, Quat::Euler(90.0f - 1, 0, 180), true},
        PoseCase{"GameZ179_5", "12", "13", true, AttitudeFor(Quat::Euler(30, 270, 179.5f)), true},
        PoseCase{"GameZ180_5", "12", "13", true, AttitudeFor(Quat::Euler(30, 270, 180.5f)), true},
        PoseCase{"GameZ178_5", "12", "13", true, AttitudeFor(Quat::Euler(30, 270, 178.5f)), false},
        PoseCase{"GameZ181_5", "12", "13", true, AttitudeFor(Quat::Euler(30, 270, 181.5f)), false},
        PoseCase{"NotTurned", "12", "13", true, Quat::Euler(60, 0, 0), false},
        // Lying on a table the screen's turn cannot be read: the slightest
        // tip past flat would read as half a turn.
        PoseCase{"LyingFlatTopTippedDown", "12", "13", true, Quat::Euler(-1, 0, 0), false},
        PoseCase{"LyingFlatTopTippedUp", "12", "13", true, Quat::Euler(1, 0, 0), false},
        PoseCase{"LyingFlatHalfTurnedOnTheTable", "12", "13", true, Quat::Euler(-1, 0, 180), false},
        PoseCase{"HalfTurnTippedBackSix", "12", "13", true, Quat::Euler(6, 0, 180), true},
        PoseCase{"HalfTurnFaceDownTopLifted", "12", "13", true, Quat::Euler(170, 0, 180), true},
        PoseCase{"NoGyroscope12", "12", "13", false, Quat::Euler(60, 0, 180), false},
        PoseCase{"FaceDownTopLifted", "16", "17", true, Quat::Euler(170, 0, 0), true},
        PoseCase{"FaceDownTopLowered", "16", "17", true, Quat::Euler(190, 0, 0), true},
        PoseCase{"GameX285", "16", "17", true, AttitudeFor(Quat::Euler(285, 0, 0)), true},
        PoseCase{"GameX295", "16", "17", true, AttitudeFor(Quat::Euler(295, 0, 0)), false},
        PoseCase{"FaceDownTopLiftedTooFar", "16", "17", true, Quat::Euler(150, 0, 0), false},
        PoseCase{"HeldToWatch16", "16", "17", true, Quat::Euler(60, 0, 0), false},
        PoseCase{"NoGyroscope16", "16", "17", false, Quat::Euler(170, 0, 0), false}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct SoundCase {
    const char* scene;
    const char* next;
    Quat attitude;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << "scene " << c.scene; }

class TurnedAndHeld : public ::testing::TestWithParam<SoundCase> {};

TEST_P(TurnedAndHeld, PlaysTheSoundOnceAndLoadsOneSecondAfterTheFirstFrameInTheWindow) {
    const SoundCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    // Lets the level run a few frames with no pose set, so that the later window frames are
    // counted from its running state.
    RunFrames(*e, 5);
    auto* sound = e->world().FindById("controller")->Get<AudioSource>();
    // Held in the window for 20 frames, then turned back: the routine goes on.
    RunWith(*e, 58, [&](int n, InputState& in) { in.SetGyro(true, n < 20 ? c.attitude : Quat::Euler(60, 0, 0)); });
    // Twenty frames in the window give one sound, unlike level 9, where each strong frame plays
    // again.
    EXPECT_EQ(sound->PlayCount(), 1);
    EXPECT_EQ(e->world().ActiveSceneName(), c.scene);
    // 58 of the 60 frames in a second have run since the pose was first seen, so the load must
    // fall within the next four. It comes although the phone was turned back 38 frames ago.
    EXPECT_TRUE(RunUntilScene(*e, c.next, 4));
}

INSTANTIATE_TEST_SUITE_P(Levels, TurnedAndHeld,
                         ::testing::Values(SoundCase{"12", "13", Quat::Euler(60, 0, 180)},
                                           SoundCase{"16", "17", Quat::Euler(170, 0, 0)}),
                         [](const auto& tc) { return std::string("Scene") + tc.param.scene; });

TEST(LevelSixTeen, ThePageStartsToFallAfterFiveSeconds) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "16");
    ASSERT_TRUE(e);
    auto* page = e->world().FindById("page")->Get<Animator>();
    // 298 frames are just short of 5 s and the next four pass it, so the flag has to change in
    // between.
    RunFrames(*e, 298);
    EXPECT_FALSE(page->GetBool("Fall"));
    EXPECT_EQ(page->CurrentState(), "Lie");
    RunFrames(*e, 4);
    EXPECT_TRUE(page->GetBool("Fall"));
    RunFrames(*e, 60);
    EXPECT_NE(page->CurrentState(), "Lie");
    // About 8 s in total by now, time for the slide and the fall to finish.
    RunFrames(*e, 120);
    EXPECT_EQ(page->CurrentState(), "Hanging") << "it comes to rest over the desk's edge";
}

namespace {

/// The corners of what a sprite draws, turned as the renderer turns it. The
/// page glyph fills 0.78 x 0.94 of its square, centred 0.015 below it
/// (measured on a screenshot); a shape fills its size.
std::vector<Vec2> DrawnCorners(const Object& o, float fillX, float fillY, float dropY) {
    const Sprite& s = *o.Get<Sprite>();
    float deg = o.transform().EulerAngles().z;
    // The animator's turn comes on top of the transform's. Objects without an animator, such as a
    // plain shape, use the transform alone.
    if (auto* anim = o.Get<Animator>()) deg += anim->CurrentRotation();
    const float rad = deg * 3.14159265f / 180, c = std::cos(rad), sn = std::sin(rad);
    const Vec2 at = o.transform().Position().xy();
    // Half the drawn width, and the drawn bottom and top about the object's position. The drop
    // lowers both edges and is not scaled by the sprite's size: a height of 1 filled to 0.936 with
    // a drop of 0.015 runs from -0.483 to 0.453.
    const float hx = s.size.x * fillX / 2, lo = -s.size.y * fillY / 2 - dropY, hi = s.size.y * fillY / 2 - dropY;
    std::vector<Vec2> out;
    // The corners go round the outline in order, because Depth takes neighbours in the list as the
    // ends of an edge.
    for (Vec2 p : {Vec2{-hx, lo}, Vec2{hx, lo}, Vec2{hx, hi}, Vec2{-hx, hi}}) {
        // Turns the corner anticlockwise about the object's own centre and then moves it to the
        // object's position. The other order would swing it about the world's origin.
        out.push_back({at.x + p.x * c - p.y * sn, at.y + p.x * sn + p.y * c});
    }
    return out;
}

/// How deep two convex outlines overlap along the axis that separates them
/// best (0 or less: apart or touching).
float Depth(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    // Starts above any real overlap, so the first axis tried replaces it.
    float least = 1e9f;
    for (const auto* poly : {&a, &b}) {
        for (size_t i = 0; i < poly->size(); ++i) {
            // The remainder joins the last corner back to the first, so the closing edge is tested
            // as well.
            Vec2 edge = (*poly)[(i + 1) % poly->size()] - (*poly)[i];
            Vec2 axis{-edge.y, edge.x};
            float len = std::sqrt(axis.x * axis.x + axis.y * axis.y);
            // With the axis at length 1 the overlap comes out in world units. Otherwise it would
            // grow with the edge's length and could not be compared with a fixed limit. The edge
            // must not have length 0.
            axis = axis / len;
            auto span = [&](const std::vector<Vec2>& p) {
                float mn = 1e9f, mx = -1e9f;
                for (Vec2 q : p) {
                    float d = q.x * axis.x + q.y * axis.y;
                    mn = std::min(mn, d);
                    mx = std::max(mx, d);
                }
                return std::pair{mn, mx};
            };
            auto [amin, amax] = span(a);
            auto [bmin, bmax] = span(b);
            // Overlap of the two shadows on this axis: 0 to 2 against 1.5 to 3 gives 0.5, and 0 to
            // 1 against 1.2 to 2 gives -0.2, a gap. For convex outlines one axis with a gap proves
            // them apart, so the least value decides.
            least = std::min(least, std::min(amax, bmax) - std::max(amin, bmin));
        }
    }
    return least;
}

}  // namespace

class PageAtFrameRate : public ::testing::TestWithParam<double> {};

// From lying on the desk through the slide, the tip and the fall to where it
// hangs, the page never dips into the desk, and it stays in view.
TEST_P(PageAtFrameRate, ThePageNeverSinksIntoTheDesk) {
    TempDir dir;
    Options o;
    o.scene = "16";
    o.storeDir = dir.str();
    // The same scene is stepped at different frame lengths, since a fall that clears the desk at
    // one rate might dip into it between the steps of another.
    o.dt = GetParam();
    auto e = testing_support::StartEngine(o);
    ASSERT_TRUE(e);
    const Object& page = *e->world().FindById("page");
    const CameraView cam = e->world().MainCamera();
    const float halfWidth = cam.halfHeight * kViewWidth / kViewHeight;
    float deepest = -1e9f;
    // Bounded by game time and not by frames, so each rate covers the same 9 s: the 5 s of lying
    // still and the whole fall.
    while (e->clock().gameTime < 9) {
        RunFrames(*e, 1);
        const auto drawn = DrawnCorners(page, 0.776f, 0.936f, 0.015f);
        for (const char* id : {"desk", "deskEdge"}) {
            float depth = Depth(drawn, DrawnCorners(*e->world().FindById(id), 1, 1, 0));
            // Keeps the closest approach over the run for the check after the loop; negative
            // depths are gaps.
            deepest = std::max(deepest, depth);
            ASSERT_LE(depth, 0.01f) << id << " at " << e->clock().gameTime << " s, state "
                                    << page.Get<Animator>()->CurrentState();
        }
        for (Vec2 p : drawn) {
            // The view is taken as centred on the origin. Both sides and the bottom are checked,
            // which are the ways a sliding and falling page could leave it.
            ASSERT_LT(std::abs(p.x), halfWidth) << "in view at " << e->clock().gameTime << " s";
            ASSERT_GT(p.y, -cam.halfHeight);
        }
    }
    // A page far above the desk would pass the checks in the loop, so at its closest the gap must
    // be under 0.2.
    EXPECT_GT(deepest, -0.2f) << "it rests on the desk rather than floating above it";
    EXPECT_EQ(page.Get<Animator>()->CurrentState(), "Hanging");
}

INSTANTIATE_TEST_SUITE_P(LevelSixTeen, PageAtFrameRate, ::testing::Values(1.0 / 60, 1.0 / 30, 1.0 / 144),
                         [](const auto& tc) { return "Dt" + std::to_string(static_cast<int>(1 / tc.param + 0.5)); });

// --- The rate panel of levels 12 and 16 -------------------------------------

struct RateCase {
    const char* scene;
    int rated;   // -1: the key is absent
    bool shown;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << "scene " << c.scene << ", isAppRated " << c.rated; }

class TurningRatePanel : public ::testing::TestWithParam<RateCase> {};

TEST_P(TurningRatePanel, ShowsTenSecondsInWhileTheGameIsNotRatedAndComesBackWhenHidden) {
    const RateCase& c = GetParam();
    TempDir dir;
    // Must come before the engine starts, so the value is already in the directory when the store
    // is read. With -1 nothing is written and the level meets a missing key.
    if (c.rated >= 0) Preset(dir, "isAppRated", c.rated);
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    Object* panel = e->world().FindById("ratePanel");
    // 595 frames stop just short of 10 s and the ten after them pass it.
    RunFrames(*e, 595);
    EXPECT_FALSE(panel->ActiveSelf());
    RunFrames(*e, 10);
    EXPECT_EQ(panel->ActiveSelf(), c.shown);
    // Hides the panel as a close control might. While the game is unrated it must be back after
    // one frame; a rated game's panel stays away.
    panel->SetActive(false);
    RunFrames(*e, 1);
    EXPECT_EQ(panel->ActiveSelf(), c.shown);
    EXPECT_EQ(e->world().ActiveSceneName(), c.scene);  // the panel does not solve anything
}

// A missing key counts as unrated, like 0. The 7 shows that a value other than 1 also counts as
// rated.
INSTANTIATE_TEST_SUITE_P(
    Stored, TurningRatePanel,
    ::testing::Values(RateCase{"12", -1, true}, RateCase{"12", 0, true}, RateCase{"12", 1, false},
                      RateCase{"12", 7, false}, RateCase{"16", -1, true}, RateCase{"16", 1, false}),
    [](const auto& tc) {
        // Test names may hold letters, digits and underscores but no minus sign, so -1 becomes
        // "Absent", as in "Scene12_Absent".
        return std::string("Scene") + tc.param.scene + "_" +
               (tc.param.rated < 0 ? std::string("Absent") : "Rated" + std::to_string(tc.param.rated));
    });

TEST(TurningLevelsRate, RateNowRecordsTheRatingAndTheLevelStaysSolvable) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "16");
    ASSERT_TRUE(e);
    RunFrames(*e, 610);
    ASSERT_TRUE(e->world().FindById("ratePanel")->ActiveSelf());
    e->world().FindById("rateNow")->Get<Button>()->Press();
    EXPECT_EQ(e->store().Get("isAppRated", 0), 1);
    RunFrames(*e, 1);
    EXPECT_FALSE(e->world().FindById("ratePanel")->ActiveSelf()) << "a rated game's panel goes";
    // Five frames in the solving pose start the completion, and the 70 allowed below cover the
    // second it takes to load.
    RunWith(*e, 5, [](int, InputState& in) { in.SetGyro(true, Quat::Euler(170, 0, 0)); });
    EXPECT_TRUE(RunUntilScene(*e, "17", 70));
}

// --- The desktop's emulation keys solve the levels ---------------------------

struct KeysCase {
    const char* name;
    const char* scene;
    const char* next;
    // Stands for the player's hands: called with the frame's number before the emulator steps, to
    // press or release what that frame needs.
    std::function<void(int frame, MotionEmulator&)> keys;
    int frames;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class DesktopKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DesktopKeys, SolveTheLevel) {
    const KeysCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    MotionEmulator m;
    bool reached = false;
    RunWith(*e, c.frames, [&](int n, InputState& in) {
        c.keys(n, m);
        // Writes the emulated readings into the input after the devices were read, so they replace
        // the real ones for this frame. The keys are applied first and so count in the same frame.
        m.Step(1.0f / 60, in);
        // Remembers an arrival, because the keys go on after the load and might carry the game
        // beyond the expected scene.
        reached = reached || e->world().ActiveSceneName() == c.next;
    });
    // The scene is also looked at here because the observer runs early in a frame and would miss a
    // load made in the last one.
    EXPECT_TRUE(reached || e->world().ActiveSceneName() == c.next) << "still in " << e->world().ActiveSceneName();
}

// The frame limits leave room for the delay after the solve: a shake in frame 10 loads at about
// 190 of 260, one in frame 40 at about 220 of 290. The shake is tried tilted and face down as
// well, since gravity then falls on other axes and changes the sum.
INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopKeys,
    ::testing::Values(
        KeysCase{"F2Shakes", "9", "10", [](int n, MotionEmulator& m) { if (n == 10) m.Shake(); }, 260},
        KeysCase{"F2WhileTiltedLeft", "9", "10",
                 [](int n, MotionEmulator& m) { m.SetTiltLeft(true); if (n == 40) m.Shake(); }, 290},
        KeysCase{"F2WhileTiltedRight", "9", "10",
                 [](int n, MotionEmulator& m) { m.SetTiltRight(true); if (n == 40) m.Shake(); }, 290},
        KeysCase{"F2FaceDown", "9", "10",
                 [](int n, MotionEmulator& m) { if (n == 1) m.TurnOver(); if (n == 60) m.Shake(); }, 310},
        KeysCase{"F5HeldHalfATurn", "12", "13",
                 [](int n, MotionEmulator& m) { m.SetTurning(n >= 10 && n < 110 ? 1 : 0); }, 200},
        KeysCase{"ShiftF5HeldHalfATurn", "12", "13",
                 [](int n, MotionEmulator& m) { m.SetTurning(n >= 10 && n < 110 ? -1 : 0); }, 200},
        KeysCase{"F6TurnsOver", "16", "17", [](int n, MotionEmulator& m) { if (n == 10) m.TurnOver(); }, 150}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(DesktopKeys, F5StopsInsideTheHalfTurnWindowForAtLeastAFrame) {
    // Held at 60 frames a second, the turn passes 179..181 on a frame rather
    // than stepping over it.
    MotionEmulator m;
    InputState in;
    m.SetTurning(1);
    int inside = 0;
    for (int i = 0; i < 180; ++i) {
        m.Step(1.0f / 60, in);
        // Takes the same way as the level does, from the attitude to the game's frame to the z
        // angle, but without an engine, so a failure points to the emulator's turning speed and
        // not to the scene.
        if (game::LevelEleven::HalfTurned(game::DeviceRotation::ToGameFrame(in.GyroAttitude()).EulerAngles().z)) ++inside;
    }
    EXPECT_GE(inside, 1);
}

// --- Each level solved by its replay from its real scene ----------------------

struct SolveCase {
    const char* scene;
    const char* next;
    int frames;
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << "scene " << c.scene; }

class MotionLevelSolves : public ::testing::TestWithParam<SolveCase> {};

TEST_P(MotionLevelSolves, ByItsReplay) {
    const SolveCase& c = GetParam();
    TempDir dir;
    // The scene's number picks the replay, so scene 9 is played by "level9.replay". The frame
    // counts below are upper limits on how long its solution may take.
    auto e = MakeEngine(dir.str(), c.scene, ReplayPath(std::string("level") + c.scene + ".replay"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(RunUntilScene(*e, c.next, c.frames)) << "still in scene " << e->world().ActiveSceneName();
}

INSTANTIATE_TEST_SUITE_P(Levels, MotionLevelSolves,
                         ::testing::Values(SolveCase{"9", "10", 400}, SolveCase{"11", "12", 600},
                                           SolveCase{"12", "13", 400}, SolveCase{"16", "17", 400}),
                         [](const auto& tc) { return std::string("Level") + tc.param.scene; });

TEST(MotionLevelSolves, LevelElevenStillFinishesWhenTheFingerIsLiftedAfterTheSolve) {
    TempDir dir;
    // Held just over the 5 s the level asks for, lifted 0.3 s after the solve.
    std::string replay = dir.Write("lift.replay", "20 pointer down 640 330\n340 pointer up 640 330\n");
    // The store gets a directory of its own beside the replay file that was just written.
    auto e = MakeEngine(dir.str() + "/store", "11", replay);
    ASSERT_TRUE(e);
    // The finger goes down in frame 20 and 5 s are 300 frames, so the solve comes shortly after
    // frame 320 and the lift in frame 340. At 345 the lift has been seen, but the second before
    // the load is not over yet.
    RunFrames(*e, 345);
    EXPECT_EQ(e->world().ActiveSceneName(), "11");
    EXPECT_FALSE(e->input().PointerHeld());
    // One chime shows that the level was solved before the lift and that the lift did not complete
    // it again.
    EXPECT_EQ(e->world().FindById("controller")->Get<AudioSource>()->PlayCount(), 1);
    EXPECT_TRUE(RunUntilScene(*e, "12", 60));
}

}  // namespace
