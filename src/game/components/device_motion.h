// How the phone is moved: the shake-the-phone level's controller, the
// gyroscope's attitude turned into the game's frame, and the component that
// keeps the gyroscope running in a scene that reads it.
// Classes: RotateBlood, ShakeControl.
#pragma once

#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace game {

/// The phone's rotation in the game's frame, read from the gyroscope. Static
/// members only; the set-up runs once per program run.
class DeviceRotation {
public:
    DeviceRotation() = delete;

    /// Whether the device reports a gyroscope.
    static bool HasGyroscope(const knack::InputState& in) { return in.GyroPresent(); }
    /// The phone's current rotation in the game's frame; the identity where
    /// there is no gyroscope. The first call switches the gyroscope on.
    static knack::Quat Get(const knack::InputState& in);
    /// Switches the gyroscope on with a report every 0.0167 s (when there is
    /// one) and marks the set-up done either way.
    static void InitGyro(const knack::InputState& in);
    /// The gyroscope's attitude in the game's frame.
    static knack::Quat ReadGyroscopeRotation(const knack::InputState& in) { return ToGameFrame(in.GyroAttitude()); }
    /// (0.5, 0.5, -0.5, 0.5) * attitude * (0, 0, 1, 0): the device's frame
    /// turned into the game's.
    static knack::Quat ToGameFrame(knack::Quat attitude);

    /// True once InitGyro has run in this program run.
    static bool Initialized() { return gyroInitialized; }

    static constexpr float kUpdateInterval = 0.0167f;  ///< seconds between gyroscope reports

private:
    static inline bool gyroInitialized = false;
};

/// Keeps the gyroscope running in a scene that reads it: switches it on at
/// the start and reads the rotation every frame. Changes nothing on its object.
class RotateBlood : public knack::Component {
public:
    void BeforeFirstFrame() override;
    void EveryFrame() override;
};

/// Level 9: a hard jolt of the phone breaks the three chains, the character
/// falls free and the level is complete.
class ShakeControl : public knack::Component {
public:
    knack::Ref<knack::AudioSource> complete;  ///< the level-complete sound
    knack::ObjRef player;                     ///< the character, held by a kinematic body
    knack::Ref<knack::Animator> myAnimator;   ///< raises "Shake" at the start
    knack::ObjRef particles1, p2, p3;         ///< bursts at the breaks, hidden until the jolt
    knack::ObjRef chain1, chain2, chain3;     ///< the chain pieces, held by kinematic bodies

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    /// The completion routine: the sound, 3 s of game time, then scene "10".
    knack::Routine LevelComplete();

    /// A squared acceleration length, in g squared, from which a reading is a jolt.
    static constexpr float kJoltSquared = 10;
    /// True for a reading (in g) strong enough to break the chains.
    static bool IsJolt(knack::Vec3 acceleration) { return knack::Vec3::Dot(acceleration, acceleration) >= kJoltSquared; }

private:
    knack::Vec3 accelerationDir{};  // this frame's accelerometer reading
};

}  // namespace game
