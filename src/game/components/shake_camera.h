// Camera shake: one jitter step, or a timed shake that puts the camera back.
#pragma once

#include "platform/camera.h"
#include "platform/scene.h"

namespace game {

class ShakeCamera : public knack::Component {
public:
    float shakeMagnitude = 0.05f;   ///< largest offset per step and axis, world units
    float shakeTime = 0.1f;         ///< length of a shake started by ShakeIt, seconds
    knack::Ref<knack::Camera> mainCamera;  ///< the camera that is moved

    /// Saves the camera's position, steps every 0.005 s, and restores it after
    /// `shakeTime` seconds.
    void ShakeIt();
    /// One step: moves the camera by a random offset in x and y.
    void StartCameraShaking();
    /// Stops the repeating steps and puts the camera back.
    void StopCameraShaking();

    /// One step of the landing shake: the camera jitters around its rest
    /// position (where it was when the jitter began), so steps never add up.
    void JitterAroundRest();
    /// Ends a landing shake: the camera is back exactly at its rest position.
    void ComeToRest();

    knack::Vec3 CameraInitialPosition() const { return cameraInitialPosition; }

private:
    /// A random step in x and y, each within ±shakeMagnitude.
    knack::Vec3 RandomOffset();

    knack::Vec3 cameraInitialPosition{};
    knack::Vec3 rest_{};      ///< where the camera rests during a landing jitter
    bool jittering_ = false;  ///< a landing jitter has moved the camera off rest_
};

}  // namespace game
