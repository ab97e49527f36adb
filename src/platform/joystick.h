// The on-screen joystick: a round control the pointer drags. It reports a
// horizontal and a vertical value, each in [-1, 1], 0 when released.
#pragma once

#include "platform/ui.h"

namespace knack {

class Joystick : public UiElement {
public:
    float deadZone = 0;        ///< offsets below this fraction of the radius read 0
    bool snapX = false;        ///< horizontal value snaps to -1, 0 or 1
    bool snapY = false;        ///< vertical value snaps to -1, 0 or 1
    Color color{1, 1, 1, 0.25f};
    Color knobColor{1, 1, 1, 0.6f};

    /// Horizontal value in [-1, 1] (right is positive).
    float Horizontal() const { return value_.x; }
    /// Vertical value in [-1, 1] (up is positive).
    float Vertical() const { return value_.y; }
    /// Where the knob sits, in [-1, 1] on each axis before snapping (drawing).
    Vec2 Knob() const { return knob_; }

    /// Places the knob towards a game-view pixel position (the pointer).
    void MoveTo(Vec2 pixels);
    /// Lets go: both values return to 0.
    void Release();

    void PointerPressed() override;
    void PointerDragged() override;
    void PointerReleased() override;

private:
    Vec2 value_{};
    Vec2 knob_{};
};

}  // namespace knack
