// The on-screen joystick control of platform/joystick.h and its scene
// declaration.
#include <algorithm>
#include <cmath>

#include "platform/declare.h"
#include "platform/joystick.h"

namespace knack {

namespace {
float Snap(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }
}  // namespace

// Sets the knob and value from a pointer position, measured from the rectangle's centre in units
// of half its shorter side. In a 200x100 rectangle the radius is 50, so 80 pixels to the right
// gives 1.6, cut back to 1.
void Joystick::MoveTo(Vec2 pixels) {
    float radius = std::min(rect.w, rect.h) / 2;
    if (radius <= 0) return;
    Vec2 d = (pixels - rect.Center()) / radius;
    float len = d.Length();
    if (len > 1) d = d / len;  // the knob stays inside the ring
    knob_ = d;
    // Inside the dead zone the knob still follows the pointer, but the value stays zero.
    if (len < deadZone) {
        value_ = {};
        return;
    }
    value_ = d;
    // Each axis is tested again on its own: with a deadZone of 0.2 and both snaps on, (0.6, 0.1)
    // becomes (1, 0).
    if (snapX) value_.x = std::fabs(d.x) < deadZone ? 0.0f : Snap(d.x);
    if (snapY) value_.y = std::fabs(d.y) < deadZone ? 0.0f : Snap(d.y);
}

void Joystick::Release() {
    value_ = {};
    knob_ = {};
}

void Joystick::PointerPressed() { MoveTo(input().PointerPosition()); }
void Joystick::PointerDragged() { MoveTo(input().PointerPosition()); }
void Joystick::PointerReleased() { Release(); }

namespace {
const auto kDeclared = Declare<Joystick>("Joystick")
    .Field("rect", &Joystick::rect)
    .Field("catchesPointer", &Joystick::catchesPointer)
    .Field("deadZone", &Joystick::deadZone)
    .Field("snapX", &Joystick::snapX)
    .Field("snapY", &Joystick::snapY)
    .Field("color", &Joystick::color)
    .Field("knobColor", &Joystick::knobColor)
    .Check([](const Joystick& j) -> std::string {
        // Written as a negated comparison so that NaN is refused too.
        if (!(j.rect.w > 0) || !(j.rect.h > 0)) return "a joystick needs a rectangle with a width and height above 0";
        if (j.deadZone < 0 || j.deadZone >= 1) return "deadZone is a fraction of the radius, from 0 up to (not including) 1";
        return "";
    });
}  // namespace

}  // namespace knack
