/*
 * Moves the camera by random offsets in two separate ways, each with its own saved position.
 * ShakeIt runs on timed calls and returns to cameraInitialPosition; JitterAroundRest is stepped by
 * its caller and ends with ComeToRest, which returns to rest_.
 */
#include "game/components/shake_camera.h"

#include "platform/declare.h"

namespace game {

void ShakeCamera::ShakeIt() {
    if (knack::Camera* cam = mainCamera.get()) cameraInitialPosition = cam->transform().Position();
    CallLater("StartCameraShaking", 0, 0.005f);
    CallLater("StopCameraShaking", shakeTime);
}

knack::Vec3 ShakeCamera::RandomOffset() {
    // A Value of 0 gives -shakeMagnitude, 0.5 gives 0 and 1 gives +shakeMagnitude.
    float offsetX = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    float offsetY = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    return {offsetX, offsetY, 0};
}

void ShakeCamera::StartCameraShaking() {
    knack::Vec3 offset = RandomOffset();
    knack::Camera* cam = mainCamera.get();
    if (!cam) return;
    // Each step starts from the present position, so offsets add up until the saved position is
    // restored.
    cam->transform().SetPosition(cam->transform().Position() + offset);
}

void ShakeCamera::JitterAroundRest() {
    knack::Camera* cam = mainCamera.get();
    if (!cam) return;
    // Taken on the first step only; later the camera is already off its rest position.
    if (!jittering_) rest_ = cam->transform().Position();
    jittering_ = true;
    cam->transform().SetPosition(rest_ + RandomOffset());
}

void ShakeCamera::ComeToRest() {
    // Without a jitter under way rest_ may be out of date, and the camera must not be moved there.
    if (!jittering_) return;
    jittering_ = false;
    if (knack::Camera* cam = mainCamera.get()) cam->transform().SetPosition(rest_);
}

void ShakeCamera::StopCameraShaking() {
    // The repeating step is cancelled first, so it cannot move the camera again after the restore.
    CancelCalls("StartCameraShaking");
    if (knack::Camera* cam = mainCamera.get()) cam->transform().SetPosition(cameraInitialPosition);
}

namespace {
const auto kDeclared = knack::Declare<ShakeCamera>("ShakeCamera")
    .Field("shakeMagnitude", &ShakeCamera::shakeMagnitude)
    .Field("shakeTime", &ShakeCamera::shakeTime)
    .Field("mainCamera", &ShakeCamera::mainCamera)
    .Op("ShakeIt", &ShakeCamera::ShakeIt)
    .Op("StartCameraShaking", &ShakeCamera::StartCameraShaking)
    .Op("StopCameraShaking", &ShakeCamera::StopCameraShaking);
}  // namespace

}  // namespace game
