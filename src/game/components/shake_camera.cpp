#include "game/components/shake_camera.h"

#include "platform/declare.h"

namespace game {

void ShakeCamera::ShakeIt() {
    if (knack::Camera* cam = mainCamera.get()) cameraInitialPosition = cam->transform().Position();
    CallLater("StartCameraShaking", 0, 0.005f);
    CallLater("StopCameraShaking", shakeTime);
}

void ShakeCamera::StartCameraShaking() {
    float offsetX = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    float offsetY = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    knack::Camera* cam = mainCamera.get();
    if (!cam) return;
    knack::Vec3 p = cam->transform().Position();
    cam->transform().SetPosition({p.x + offsetX, p.y + offsetY, p.z});
}

void ShakeCamera::JitterAroundRest() {
    knack::Camera* cam = mainCamera.get();
    if (!cam) return;
    if (!jittering_) rest_ = cam->transform().Position();
    jittering_ = true;
    float offsetX = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    float offsetY = random().Value() * shakeMagnitude * 2 - shakeMagnitude;
    cam->transform().SetPosition({rest_.x + offsetX, rest_.y + offsetY, rest_.z});
}

void ShakeCamera::ComeToRest() {
    if (!jittering_) return;
    jittering_ = false;
    if (knack::Camera* cam = mainCamera.get()) cam->transform().SetPosition(rest_);
}

void ShakeCamera::StopCameraShaking() {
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
