// Makes an object draggable with the primary pointer: any frame in which the
// pointer lies over its collider with the button held picks it up, unless the
// pointer already carries another; it then follows the pointer until the
// button is released. "r" turns it a quarter.
#pragma once

#include "platform/scene.h"

namespace game {

class DragAndDrop : public knack::Component {
public:
    void PointerDragged() override;
    void EveryFrame() override;
    bool Selected() const { return selected; }

private:
    /// Whether another draggable that is switched on follows the pointer.
    bool AnotherCarried() const;
    bool selected = false;
};

}  // namespace game
