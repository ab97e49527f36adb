// The held on-screen movement buttons of the walking levels. Each sits on a
// control whose PointerEvents binds pointer down and up to PointerDown and
// PointerUp; while held, the button moves the character every frame.
// Classes: PlayerMovementTouch, PlayerMovementTouchLeft.
#pragma once

#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

/// What both buttons share: held from PointerDown to PointerUp, and while held
/// they move the character once a frame and log "Pressed".
class HeldMovementButton : public knack::Component {
public:
    void PointerDown() { ispressed = true; }
    void PointerUp();
    void EveryFrame() override;
    bool IsPressed() const { return ispressed; }

protected:
    /// Moves the character by this frame's share.
    virtual void Move() = 0;
    /// The button was let go.
    virtual void Released() {}

private:
    bool ispressed = false;
};

/// The right button: pushes the character's body to the world's right.
class PlayerMovementTouch : public HeldMovementButton {
public:
    knack::Ref<knack::RigidBody> rb;        ///< the character's body
    float speed = 0;                        ///< push strength (used squared)
    knack::Ref<knack::Animator> myAnimator; ///< the character's animator

private:
    void Move() override;
    void Released() override;
};

/// The left button: shifts the character's position to its left directly.
class PlayerMovementTouchLeft : public HeldMovementButton {
public:
    knack::Ref<knack::RigidBody> rb;  ///< names the character object to move
    /// Sideways speed in units per second, shared by every left button.
    static float handler;

private:
    void Move() override;
};

}  // namespace game
