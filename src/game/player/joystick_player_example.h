// A character driven by the on-screen joystick: pushed sideways from both
// axes every physics step, with a jump button and ground contacts.
#pragma once

#include "platform/drawing.h"
#include "platform/joystick.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class JoystickPlayerExample : public knack::Component {
public:
    float speed = 0;                               ///< push strength
    knack::Ref<knack::Joystick> variableJoystick;  ///< the joystick to read
    knack::Ref<knack::RigidBody> rb;               ///< the character's body
    knack::Ref<knack::Animator> myAnimator;        ///< the character's animator
    bool isGrounded = false;                       ///< touching an object tagged "ground"
    float force = 20;                              ///< strength of the jump impulse

    /// The jump button: when grounded, an upward impulse 0.2 s later.
    void Jumpvoid();

    void EveryFixedStep() override;
    void CollisionBegan(const knack::Contact& c) override;
    void CollisionEnded(const knack::Contact& c) override;

private:
    knack::Routine Jump();
};

}  // namespace game
