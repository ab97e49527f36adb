// A character driven by the on-screen joystick: pushed sideways from both
// axes every physics step, with a jump button and ground contacts.
#pragma once

#include "game/player/ground_contact.h"
#include "platform/drawing.h"
#include "platform/joystick.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class JoystickPlayerExample : public GroundContact {
public:
    JoystickPlayerExample() : GroundContact(false) {}

    float speed = 0;                               ///< push strength
    knack::Ref<knack::Joystick> variableJoystick;  ///< the joystick to read
    knack::Ref<knack::RigidBody> rb;               ///< the character's body
    knack::Ref<knack::Animator> myAnimator;        ///< the character's animator
    float force = 20;                              ///< strength of the jump impulse

    /// The jump button: when grounded, an upward impulse 0.2 s later.
    void Jumpvoid();

    void EveryFixedStep() override;

private:
    knack::Routine Jump();
};

}  // namespace game
