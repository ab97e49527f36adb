// The walking character's controller: arrow keys, the jump button, ground
// contacts, jump shaping by extra gravity, the animator's walking and jumping
// parameters, and the camera shake while the landing state plays.
#pragma once

#include "game/player/ground_contact.h"
#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class PlayerMovement : public GroundContact {
public:
    PlayerMovement() : GroundContact(true) {}

    knack::Ref<knack::RigidBody> rb;        ///< the character's body
    float speed = 10;                       ///< walking speed of the left arrow, units per second
    knack::Ref<knack::Animator> myAnimator; ///< the character's animator
    float jumpSpeed = 10;                   ///< speed of a jump, units per second
    float fallMultiplier = 2.5f;            ///< gravity factor while falling
    float lowjumpMultiplier = 2;            ///< gravity factor while rising with the up arrow held
    knack::ObjRef shake;                    ///< the object with the camera shake

    /// The jump button: jumps 0.2 s later when grounded, else refuses.
    void Jumpvoid();

    /// Walking, the take-off and the jump's gravity shaping: once a physics
    /// step, so the same keys move the character the same way at any frame rate.
    void EveryFixedStep() override;
    /// The jump key, the animator's parameters and the landing shake.
    void EveryFrame() override;

    /// Switching off ends a waiting take-off, so the next press may jump.
    void SwitchedOff() override;

    /// Physics steps from a jump's press to its take-off: 0.2 s.
    static constexpr int kTakeOffSteps = 10;
    /// Physics steps after a take-off before the next jump may start. The
    /// contact with the ground he left ends in the step after the take-off,
    /// and a frame may pass with no step at all: a press in between would
    /// still find him grounded and jump again in the air.
    static constexpr int kSettleSteps = 2;

private:
    void StartJump();
    void TakeOff();
    int takeOffIn_ = 0;  ///< steps until a waiting take-off; 0: none waits
    int sinceTakeOff_ = kSettleSteps;  ///< steps since the last take-off, up to kSettleSteps
    void SetBool(const char* name, bool value);
    bool wasLanding_ = false;  ///< the animator was in "Land" last frame
};

}  // namespace game
