// The phone's motion as the desktop keys emulate it: a shake jolt, sideways
// tilt, a turn in the screen plane and turning over. Pure state, so it can be
// tested without a window.
#pragma once

#include "platform/input.h"

namespace knack {

class MotionEmulator {
public:
    void Shake() { shakeFrames_ = 6; }
    void SetTiltLeft(bool held) { tiltLeft_ = held; }
    void SetTiltRight(bool held) { tiltRight_ = held; }
    void SetTurning(int direction) { turning_ = direction; }   ///< -1, 0 or +1
    void TurnOver() { faceDown_ = !faceDown_; }
    void Reset();
    /// Advances by `dt` seconds and writes acceleration and attitude to `in`.
    void Step(float dt, InputState& in);
    float PlaneDegrees() const { return plane_; }
    float OverDegrees() const { return over_; }

private:
    int shakeFrames_ = 0;
    bool tiltLeft_ = false, tiltRight_ = false;
    int turning_ = 0;
    bool faceDown_ = false;
    float plane_ = 0;   // degrees about the screen's normal
    float over_ = 0;    // degrees about the x axis, eases to 0 or 180
    float tilt_ = 0;    // sideways acceleration in g, eases to the held keys
};

}  // namespace knack
