// The engine's physics world on Box2D.
#pragma once

#include <memory>

#include "platform/physics.h"

namespace knack {

/// The physics world as the frame loop drives it.
class PhysicsSimulation : public PhysicsService {
public:
    /// Advances the world by one fixed step, then delivers the contacts that
    /// began or ended in it to the components of both objects.
    virtual void Step(float seconds) = 0;
    /// Reports the primary pointer going down, being held and going up over
    /// objects' colliders to their components: PointerPressed on the frame it
    /// goes down over a collider, PointerDragged on every frame it is held
    /// while over one (wherever it went down), PointerReleased on the frame it
    /// goes up, to the objects it went down on.
    virtual void ReportPointer(const InputState& input, const CameraView& camera) = 0;
    /// Forgets the bodies of removed objects (called after removals).
    virtual void Sweep() = 0;
};

/// The physics world for `world`.
std::unique_ptr<PhysicsSimulation> MakePhysics(World& world);

namespace physics {
/// Box2D's own profile (b2World::GetProfile), timed or not, for every world
/// of the process. Off unless switched on: the library's clock reads cost
/// more than a busy level's solving (src/engine/physics_timer_native.cpp).
/// Returns whether the profile is now as asked: the web build's Box2D never
/// times itself, and a native one without its timer in the loaded library
/// cannot be switched on.
bool SetLibraryProfiling(bool on);
}  // namespace physics

}  // namespace knack
