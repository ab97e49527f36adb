// Restarts the level a moment after its object has left the view through the
// bottom or a side: a character that falls into a pit is not left off-screen
// until some countdown runs out. Leaving through the top (a high jump) does
// not count. The restart reloads the active scene by its build index, as the
// restart button does, and writes nothing to the store.
#pragma once

#include "platform/scene.h"

namespace game {

class FallRestart : public knack::Component {
public:
    float delay = 1.0f;   ///< seconds out of view before the restart
    float margin = 0;     ///< world units beyond the view's edge that still count as in view

    void EveryFrame() override;

    /// True when a point lies below or beside the view by more than `margin`.
    static bool OutOfView(const knack::CameraView& view, knack::Vec3 p, float margin);

private:
    float outFor_ = 0;
    bool restarting_ = false;
};

}  // namespace game
