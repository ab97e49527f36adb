// The camera component: the object that carries it is the main camera; its
// position is the centre of the view (camera shake moves it).
#pragma once

#include "platform/scene.h"

namespace knack {

/// An orthographic camera showing 2 * `halfHeight` world units of height.
class Camera : public Component {
public:
    float halfHeight = 5;       ///< world units from the centre to the top edge
    Color background{0.1f, 0.12f, 0.16f, 1};  ///< colour behind everything
};

}  // namespace knack
