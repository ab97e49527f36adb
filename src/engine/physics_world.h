// The engine's physics world on Box2D.
#pragma once

#include <memory>

#include "platform/physics.h"

namespace knack {

/// The physics world for `world` (null while the engine has none).
std::unique_ptr<PhysicsService> MakePhysics(World& world);

}  // namespace knack
