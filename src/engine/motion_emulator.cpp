#include "engine/motion_emulator.h"

#include <algorithm>
#include <cmath>

namespace knack {

namespace {
// A held tilt key leans the phone about 17 degrees (0.3 g sideways), the
// angle a person tilts a phone to steer something across the screen. A
// steeper lean sends the level-10 shield past the place a player meant to
// stop it before the hand can let go.
constexpr float kKeyTilt = 0.3f;
}  // namespace

void MotionEmulator::Reset() {
    shakeFrames_ = 0;
    shakeShown_ = 0;
    tiltLeft_ = tiltRight_ = false;
    turning_ = 0;
    faceDown_ = false;
    plane_ = over_ = tilt_ = 0;
}

void MotionEmulator::SceneLoaded() {
    shakeFrames_ = 0;
    shakeShown_ = 0;
    faceDown_ = false;
    plane_ = over_ = tilt_ = 0;
}

std::string MotionEmulator::Caption() const {
    std::string now = Describe();
    return now.empty() ? "at rest" : now;
}

std::string MotionEmulator::Describe() const {
    std::string out;
    auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
    if (shakeFrames_ > 0 || shakeShown_ > 0) add("shake");
    if (tiltLeft_ || tilt_ < -0.01f) add("tilt left");
    if (tiltRight_ || tilt_ > 0.01f) add("tilt right");
    if (turning_ != 0) add("turning");
    else if (plane_ > 0.5f && plane_ < 359.5f) add("turned " + std::to_string(static_cast<int>(std::lround(plane_))) + "\u00b0");
    if (faceDown_ || over_ > 0.5f) add(faceDown_ && over_ > 179.5f ? "face down" : "turning over");
    return out;
}

void MotionEmulator::Step(float dt, InputState& in) {
    shakeShown_ = std::max(0.0f, shakeShown_ - dt);
    // Judged before this step moves the phone, so a pose that just came back
    // to rest is still shown in full for the frame that shows it upright.
    shown_ = Describe().empty() ? std::max(0.0f, shown_ - dt / kFadeSeconds) : 1.0f;
    float target = (tiltRight_ ? kKeyTilt : 0.0f) - (tiltLeft_ ? kKeyTilt : 0.0f);
    tilt_ += (target - tilt_) * std::min(1.0f, dt * 12);
    if (std::abs(tilt_ - target) < 1e-3f) tilt_ = target;
    plane_ = std::fmod(plane_ + static_cast<float>(turning_) * 120.0f * dt + 360.0f, 360.0f);
    float overTarget = faceDown_ ? 180.0f : 0.0f;
    float step = 360.0f * dt;
    over_ = std::abs(overTarget - over_) <= step ? overTarget : over_ + (overTarget > over_ ? step : -step);
    Quat attitude = Quat::Euler(over_, 0, plane_);
    // Gravity as the phone feels it, plus the sideways push of a tilt.
    Vec3 accel = attitude.Inverse() * Vec3{0, 0, -1};
    accel.x += tilt_;
    if (shakeFrames_ > 0) {
        accel += Vec3{shakeFrames_ % 2 ? 3.6f : -3.6f, 0.8f, 0};
        --shakeFrames_;
    }
    in.SetAcceleration(accel);
    // The gyroscope sees the phone as held to watch it, tipped back 30 degrees
    // from upright, so a turn in the screen plane reads as one; turned over it
    // lies face down with its top edge lifted 10 degrees.
    in.SetGyro(true, Quat::Euler(60 + over_ * (110.0f / 180.0f), 0, plane_));
}

}  // namespace knack
