// 2D physics: rigid bodies, colliders, triggers and contacts. The engine runs
// it at the fixed step of 0.02 s; contacts are delivered after each step.
#pragma once

#include "platform/scene.h"

namespace knack {

/// What the frame loop asks of the physics world.
class PhysicsService {
public:
    virtual ~PhysicsService() = default;
    /// Advances the world by one fixed step, then delivers the contacts that
    /// began or ended in it to the components of both objects.
    virtual void Step(float seconds) = 0;
    /// Reports the primary pointer going down, being dragged and going up
    /// over objects' colliders to their components.
    virtual void ReportPointer(const InputState& input, const CameraView& camera) = 0;
    /// Forgets the bodies of removed objects (called after removals).
    virtual void Sweep() = 0;
};

}  // namespace knack
