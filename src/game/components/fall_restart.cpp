/*
 * Measures how long the object stays outside the main camera's view and reloads the active scene,
 * with a sound cue, once that time reaches `delay`; a single frame back in view starts the count
 * again.
 */
#include "game/components/fall_restart.h"

#include "game/flow/feedback.h"
#include "platform/declare.h"

namespace game {

bool FallRestart::OutOfView(const knack::CameraView& view, knack::Vec3 p, float margin) {
    // With a view twice as wide as high, a half height of 5 gives a half width of 10.
    const float halfWidth = view.halfHeight * knack::kViewWidth / knack::kViewHeight;
    const float left = view.position.x - halfWidth - margin;
    const float right = view.position.x + halfWidth + margin;
    const float bottom = view.position.y - view.halfHeight - margin;
    return p.y < bottom || p.x < left || p.x > right;
}

void FallRestart::EveryFrame() {
    if (restarting_) return;
    if (!OutOfView(world().MainCamera(), transform().Position(), margin)) {
        outFor_ = 0;
        return;
    }
    outFor_ += time().deltaTime;
    if (outFor_ >= delay) {
        // Latched for good, so further frames neither repeat the cue nor ask for a second load.
        restarting_ = true;
        PlayCue(world(), "beep");
        world().LoadScene(world().ActiveSceneIndex());
    }
}

namespace {
const auto kDeclared = knack::Declare<FallRestart>("FallRestart")
    .Field("delay", &FallRestart::delay)
    .Field("margin", &FallRestart::margin);
}  // namespace

}  // namespace game
