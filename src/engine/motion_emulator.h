// The phone's motion as the desktop keys emulate it: a shake jolt, sideways
// tilt, a turn in the screen plane and turning over. Pure state, so it can be
// tested without a window.
#pragma once

#include <string>

#include "platform/input.h"

namespace knack {

class MotionEmulator {
public:
    void Shake() {
        shakeFrames_ = 6;
        shakeShown_ = 0.6f;  // long enough to be seen, though the jolt is 6 frames
    }
    void SetTiltLeft(bool held) { tiltLeft_ = held; }
    void SetTiltRight(bool held) { tiltRight_ = held; }
    void SetTurning(int direction) { turning_ = direction; }   ///< -1, 0 or +1
    void TurnOver() { faceDown_ = !faceDown_; }
    /// F7: the phone lies still again, whatever the keys did.
    void Reset();
    /// A scene was loaded. The pose belongs to the level it was made in, so
    /// the next one starts with the phone at rest: held to watch, not turned,
    /// face up, no jolt or tilt left over. Keys still held go on acting from
    /// there, as a hand still turning or tilting a real phone would.
    void SceneLoaded();
    /// Advances by `dt` seconds and writes acceleration and attitude to `in`.
    void Step(float dt, InputState& in);
    float PlaneDegrees() const { return plane_; }
    float OverDegrees() const { return over_; }
    /// Sideways tilt in g: negative to the left.
    float Tilt() const { return tilt_; }
    /// What the keys do to the phone right now, as the indicator names it
    /// ("shake", "tilt left", "turning", "turned 90°", "face down", ...);
    /// empty while the phone is at rest.
    std::string Describe() const;
    /// How strongly the indicator shows, 0 to 1: fully while the keys act or
    /// the phone is away from rest, fading out over `kFadeSeconds` once it is
    /// back at rest; 0 before any key was used.
    float IndicatorStrength() const { return shown_; }
    /// The indicator's caption: `Describe()`, or "at rest" while it fades.
    std::string Caption() const;
    static constexpr float kFadeSeconds = 0.5f;

private:
    int shakeFrames_ = 0;
    float shakeShown_ = 0;  // seconds the indicator still names the shake
    bool tiltLeft_ = false, tiltRight_ = false;
    int turning_ = 0;
    bool faceDown_ = false;
    float plane_ = 0;   // degrees about the screen's normal
    float over_ = 0;    // degrees about the x axis, eases to 0 or 180
    float tilt_ = 0;    // sideways acceleration in g, eases to the held keys
    float shown_ = 0;   // the indicator's strength
};

}  // namespace knack
