/*
 * Converts the object's world position, scale and turn into a screen rectangle and writes it to
 * every UI element on the object, when it is created and again each frame.
 */
#include "game/components/overlay_plate.h"

#include <cmath>

#include "platform/declare.h"
#include "platform/ui.h"

namespace game {

knack::Rect OverlayPlate::Placed() const {
    const knack::Transform& t = transform();
    const knack::CameraView cam = world().MainCamera();
    // The box around the turned rectangle (the drag's r key turns by quarters).
    float turn = t.EulerAngles().z * 3.14159265f / 180;
    float c = std::abs(std::cos(turn)), s = std::abs(std::sin(turn));
    knack::Vec3 scale = t.LossyScale();
    float w = size.x * std::abs(scale.x), h = size.y * std::abs(scale.y);
    float upp = cam.UnitsPerPixel();
    // A 4 by 2 plate turned by 90 degrees has c = 0 and s = 1, so it becomes 2 wide and 4 high
    // before the division turns units into pixels.
    float pw = (w * c + h * s) / upp, ph = (w * s + h * c) / upp;
    knack::Vec2 at = cam.WorldToScreen(t.Position());
    return {at.x - pw / 2, at.y - ph / 2, pw, ph};
}

void OverlayPlate::Follow() {
    const knack::Rect r = Placed();
    for (knack::UiElement* e : object().GetAll<knack::UiElement>()) e->rect = r;
}

namespace {
const auto kDeclared = knack::Declare<OverlayPlate>("OverlayPlate")
    .Field("size", &OverlayPlate::size)
    .Check([](const OverlayPlate& p) -> knack::Status {
        // Written as a negated test so that NaN is refused too.
        if (!(p.size.x > 0 && p.size.y > 0)) return knack::Status::Fail("size is the plate's width and height in world units: two positive numbers");
        return knack::Status::Ok();
    });
}  // namespace

}  // namespace game
