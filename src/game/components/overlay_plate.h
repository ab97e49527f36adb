// A plate that is drawn with the user interface: the object's control
// rectangles follow its place in the world, so a world object that the player
// drags (level 19's cover) lies over the controls that come before it in the
// scene instead of sliding under them.
#pragma once

#include "platform/scene.h"
#include "platform/transform.h"

namespace game {

/// Keeps every control rectangle of its object (a Panel, typically) centred on
/// the object's world position, `size` world units large. A quarter turn of
/// the object swaps the rectangle's sides. Put it after the component that
/// moves the object, so the plate follows in the same frame.
class OverlayPlate : public knack::Component {
public:
    knack::Vec2 size{1, 1};  ///< world units, as the object's collider

    void Created() override { Follow(); }
    void EveryFrame() override { Follow(); }

    /// The rectangle the plate takes for the object's present place.
    knack::Rect Placed() const;

private:
    void Follow();
};

}  // namespace game
