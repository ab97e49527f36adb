// Classes: PlayerMovementTouch, PlayerMovementTouchLeft (described in
//   player_movement_touch.h).
#include "game/player/player_movement_touch.h"

#include "platform/declare.h"

namespace game {

float PlayerMovementTouchLeft::handler = -1.5f;

void HeldMovementButton::PointerUp() {
    ispressed = false;
    Released();
}

void HeldMovementButton::EveryFrame() {
    if (!ispressed) return;
    Move();
    log().Line("Pressed");
}

void PlayerMovementTouch::Move() {
    // The push is scaled by this frame's time, so a held button pushes as hard
    // per second at 144 Hz as at 60 Hz.
    knack::Vec2 impulse = knack::Vec2{1, 0} * speed * speed * time().Delta();
    if (knack::RigidBody* body = rb.get()) body->AddImpulse(impulse);
    if (knack::Animator* a = myAnimator.get()) a->SetBool("Walk", true);
}

void PlayerMovementTouch::Released() {
    if (knack::Animator* a = myAnimator.get()) a->SetBool("Walk", false);
}

void PlayerMovementTouchLeft::Move() {
    if (knack::RigidBody* body = rb.get()) body->transform().Translate({handler * time().Delta(), 0, 0}, true);
}

namespace {
const auto kRight = knack::Declare<PlayerMovementTouch>("PlayerMovementTouch")
    .Field("rb", &PlayerMovementTouch::rb)
    .Field("speed", &PlayerMovementTouch::speed)
    .Field("myAnimator", &PlayerMovementTouch::myAnimator)
    .Op("PointerDown", &PlayerMovementTouch::PointerDown)
    .Op("PointerUp", &PlayerMovementTouch::PointerUp);

const auto kLeft = knack::Declare<PlayerMovementTouchLeft>("PlayerMovementTouchLeft")
    .Field("rb", &PlayerMovementTouchLeft::rb)
    .Op("PointerDown", &PlayerMovementTouchLeft::PointerDown)
    .Op("PointerUp", &PlayerMovementTouchLeft::PointerUp);
}  // namespace

}  // namespace game
