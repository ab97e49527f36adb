#include "engine/physics_world.h"

namespace knack {

std::unique_ptr<PhysicsService> MakePhysics(World&) { return nullptr; }

}  // namespace knack
