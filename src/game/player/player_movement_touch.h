// The held on-screen movement buttons of the walking levels. Each sits on a
// control whose PointerEvents binds pointer down and up to PointerDown and
// PointerUp; while held, the button moves the character every frame.
#pragma once

#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

/// The right button: pushes the character's body to the world's right.
class PlayerMovementTouch : public knack::Component {
public:
    knack::Ref<knack::RigidBody> rb;        ///< the character's body
    float speed = 0;                        ///< push strength (used squared)
    knack::Ref<knack::Animator> myAnimator; ///< the character's animator

    void PointerDown();
    void PointerUp();
    void EveryFrame() override;
    bool IsPressed() const { return ispressed; }

private:
    bool ispressed = false;
};

/// The left button: shifts the character's position to its left directly.
class PlayerMovementTouchLeft : public knack::Component {
public:
    knack::Ref<knack::RigidBody> rb;  ///< names the character object to move
    /// Sideways speed in units per second, shared by every left button.
    static float handler;

    void PointerDown();
    void PointerUp();
    void EveryFrame() override;
    bool IsPressed() const { return ispressed; }

private:
    bool ispressed = false;
};

}  // namespace game
