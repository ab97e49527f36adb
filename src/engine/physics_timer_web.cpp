// The web build's Box2D, built with Emscripten, takes its timer's empty
// fallback (its code reads a clock only on Windows, Linux and Apple): its
// profile reads zero and cannot be switched on. physics_timer_native.cpp
// gives the native game the same.
#include "engine/physics_world.h"

namespace knack::physics {

bool SetLibraryProfiling(bool on) { return !on; }

}  // namespace knack::physics
