// The camera component of platform/camera.h and its scene declaration. The
// view it gives (World::MainCamera, world.cpp) places the picture and the
// pointer in world units.
#include "platform/camera.h"
#include "platform/declare.h"

namespace knack {

namespace {
const auto kCamera = Declare<Camera>("Camera")
    .Field("halfHeight", &Camera::halfHeight)
    .Field("background", &Camera::background);
}  // namespace

}  // namespace knack
