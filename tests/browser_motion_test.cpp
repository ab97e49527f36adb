// The phone's motion as a browser reports it, read in the game's frame: the
// same rule the desktop's emulation follows (gravity felt is the attitude's
// inverse applied to (0, 0, -1)), in portrait and in landscape.
#include <gtest/gtest.h>

#include <string>

#include "engine/browser.h"

namespace {

using knack::Quat;
using knack::Vec3;

constexpr double kG = 9.80665;

struct Pose {
    std::string name;
    double alpha, beta, gamma;   // deviceorientation, degrees
    Vec3 deviceGravity;          // accelerationIncludingGravity, in g, device frame
    double screenAngle;          // screen.orientation.angle
    Vec3 gameAcceleration;       // what the game reads
    Vec3 screenTopInWorld;       // where the picture's top points (world z is up)
};

class BrowserMotion : public testing::TestWithParam<Pose> {};

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST_P(BrowserMotion, ReadsInTheFrameOfThePicture) {
    const Pose& p = GetParam();
    Vec3 a = knack::AccelerationFromMotion(p.deviceGravity.x * kG, p.deviceGravity.y * kG, p.deviceGravity.z * kG, p.screenAngle);
    Quat q = knack::AttitudeFromOrientation(p.alpha, p.beta, p.gamma, p.screenAngle);
    ExpectNear(a, p.gameAcceleration, "acceleration");
    ExpectNear(q * Vec3{0, 1, 0}, p.screenTopInWorld, "the picture's top");
    // The emulation's rule, which the motion levels are tuned to: the
    // acceleration of a phone at rest is gravity seen from its attitude.
    ExpectNear(a, q.Inverse() * Vec3{0, 0, -1}, "acceleration against attitude");
}

INSTANTIATE_TEST_SUITE_P(
    Poses, BrowserMotion,
    testing::Values(
        Pose{"FlatFaceUp", 0, 0, 0, {0, 0, 1}, 0, {0, 0, -1}, {0, 1, 0}},
        Pose{"UprightPortrait", 0, 90, 0, {0, 1, 0}, 0, {0, -1, 0}, {0, 0, 1}},
        Pose{"FaceDown", 0, 180, 0, {0, 0, -1}, 0, {0, 0, 1}, {0, -1, 0}},
        // Its screen top is then the device's right side.
        Pose{"FlatLandscape", 0, 0, 0, {0, 0, 1}, 90, {0, 0, -1}, {1, 0, 0}},
        // Turned a quarter to the left to show landscape, held upright: its
        // right side (device x) points up, its screen faces the player.
        Pose{"UprightLandscape", 0, 0, -90, {1, 0, 0}, 90, {0, -1, 0}, {0, 0, 1}}),
    [](const testing::TestParamInfo<Pose>& tc) { return tc.param.name; });

}  // namespace
