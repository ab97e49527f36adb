// The motion a browser reports, in the game's units and frame. What talks
// to the page is in browser_web.cpp (the web build) or browser_native.cpp.
#include "engine/browser.h"

namespace knack {

Quat AttitudeFromOrientation(double alpha, double beta, double gamma, double screenAngle) {
    Quat device = Quat::AngleAxis(static_cast<float>(alpha), {0, 0, 1}) *
                  Quat::AngleAxis(static_cast<float>(beta), {1, 0, 0}) *
                  Quat::AngleAxis(static_cast<float>(gamma), {0, 1, 0});
    // The screen's frame is the device's turned by the angle about z.
    return (device * Quat::AngleAxis(static_cast<float>(-screenAngle), {0, 0, 1})).Normalized();
}

Vec3 AccelerationFromMotion(double x, double y, double z, double screenAngle) {
    constexpr double kGravity = 9.80665;
    // The game reads the push that holds the phone up reversed: g, with a
    // phone lying still face up at (0, 0, -1).
    Vec3 device{static_cast<float>(-x / kGravity), static_cast<float>(-y / kGravity), static_cast<float>(-z / kGravity)};
    return Quat::AngleAxis(static_cast<float>(screenAngle), {0, 0, 1}) * device;
}

}  // namespace knack
