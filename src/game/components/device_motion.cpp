// Classes: RotateBlood, ShakeControl (described in device_motion.h).
#include "game/components/device_motion.h"

#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/physics.h"

namespace game {

// Reads the phone's motion in two ways: gyroscope attitude converted to the game's frame, and raw
// acceleration tested for a jolt. Get runs InitGyro on first use, guarded by a static flag shared
// across scenes, and then converts the current attitude. ShakeControl hides its bursts at the
// start, and a jolt shows them, frees the held bodies and starts the completion routine.
knack::Quat DeviceRotation::Get(const knack::InputState& in) {
    if (!gyroInitialized) InitGyro(in);
    return HasGyroscope(in) ? ReadGyroscopeRotation(in) : knack::Quat{};
}

void DeviceRotation::InitGyro(const knack::InputState& in) {
    if (HasGyroscope(in)) {
        knack::Gyroscope().enabled = true;
        knack::Gyroscope().updateInterval = kUpdateInterval;
    }
    // Set even without a gyroscope, so later Get calls skip the set-up and return the identity.
    gyroInitialized = true;
}

knack::Quat DeviceRotation::ToGameFrame(knack::Quat attitude) {
    // Quaternion products depend on order, so the factors cannot be swapped. Both constants have
    // length 1 (4 * 0.25 = 1), so the attitude's length is kept.
    return knack::Quat{0.5f, 0.5f, -0.5f, 0.5f} * attitude * knack::Quat{0, 0, 1, 0};
}

// Enabled directly because Get skips its set-up once an earlier scene has run it.
void RotateBlood::BeforeFirstFrame() { knack::Gyroscope().enabled = true; }

void RotateBlood::EveryFrame() { DeviceRotation::Get(input()); }

namespace {
void Show(const knack::ObjRef& o, bool on) {
    if (o) o->SetActive(on);
}

void Release(const knack::ObjRef& o) {
    if (!o) return;
    // A body that is no longer kinematic responds to forces again; an object without a body is
    // left alone.
    if (auto* body = o->Get<knack::RigidBody>()) body->SetKinematic(false);
}
}  // namespace

void ShakeControl::BeforeFirstFrame() {
    Show(particles1, false);
    Show(p2, false);
    Show(p3, false);
    if (myAnimator) myAnimator->SetBool("Shake", true);
}

void ShakeControl::EveryFrame() {
    accelerationDir = input().Acceleration();
    // Compares squared lengths: 3 g gives 9 and is ignored, 3.2 g gives 10.24 and counts.
    if (!IsJolt(accelerationDir)) return;
    // No guard: every strong frame repeats this and starts one more routine;
    // the first to finish loads the next scene, which ends the others.
    Show(particles1, true);
    Show(p2, true);
    Show(p3, true);
    for (const knack::ObjRef* o : {&chain1, &chain2, &chain3, &player}) Release(*o);
    StartRoutine(LevelComplete());
    if (myAnimator) myAnimator->SetEnabled(false);
}

knack::Routine ShakeControl::LevelComplete() {
    return CompleteLevel(*this, complete, nullptr, Completion{Feedback::Play, 3.0f, "10"});
}

namespace {
const auto kShakeControl = knack::Declare<ShakeControl>("ShakeControl")
    .Field("complete", &ShakeControl::complete)
    .Field("player", &ShakeControl::player)
    .Field("myAnimator", &ShakeControl::myAnimator)
    .Field("particles1", &ShakeControl::particles1)
    .Field("p2", &ShakeControl::p2)
    .Field("p3", &ShakeControl::p3)
    .Field("chain1", &ShakeControl::chain1)
    .Field("chain2", &ShakeControl::chain2)
    .Field("chain3", &ShakeControl::chain3);
const auto kRotateBlood = knack::Declare<RotateBlood>("RotateBlood");
}  // namespace

}  // namespace game
