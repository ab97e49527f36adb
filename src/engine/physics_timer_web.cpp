// The web build links Box2D from its own sources, whose timer is the
// library's: its profile is always timed (see physics_timer_native.cpp for the
// native game, which leaves it out).
#include "engine/physics_world.h"

namespace knack::physics {

bool SetLibraryProfiling(bool on) { return on; }

}  // namespace knack::physics
