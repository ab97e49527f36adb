#include "game/player/player_movement.h"

#include "game/components/shake_camera.h"
#include "game/flow/feedback.h"
#include "platform/declare.h"

namespace game {

using knack::Key;
using knack::Vec2;

void PlayerMovement::SetBool(const char* name, bool value) {
    if (knack::Animator* a = myAnimator.get()) a->SetBool(name, value);
}

void PlayerMovement::Jumpvoid() {
    if (isGrounded) {
        SetBool("Jump", true);
        StartJump();
    } else {
        SetBool("Jump", false);
    }
}

void PlayerMovement::StartJump() {
    // A jump takes off 0.2 s after the press. Presses in between start no
    // second take-off: queued ones would fire in the air, one after another,
    // and carry the character up without end.
    if (jumpPending_) return;
    jumpPending_ = true;
    StartRoutine(Jump());
}

knack::Routine PlayerMovement::Jump() {
    co_await knack::WaitSeconds{0.2};
    jumpPending_ = false;
    if (knack::RigidBody* body = rb.get()) body->SetVelocity(transform().Up().xy() * jumpSpeed);
    PlayCue(world(), "hop", 0.5f);
}

void PlayerMovement::SwitchedOff() { jumpPending_ = false; }

void PlayerMovement::EveryFrame() {
    const knack::InputState& in = input();
    knack::RigidBody* body = rb.get();
    Vec2 right = transform().Right().xy();

    if (in.KeyHeld(Key::Right)) {
        // A continuous force of the right axis itself: walking right speeds up gradually.
        if (body) body->AddForce(right);
        SetBool("Walk", true);
    } else {
        SetBool("Walk", false);
    }

    if (in.KeyHeld(Key::Left)) {
        if (body) body->SetVelocity(right * -speed);
        SetBool("WalkBack", true);
    } else {
        SetBool("WalkBack", false);
    }

    // The up arrow follows the jump button's rule: one jump per press, and
    // only from the ground. Holding or tapping it in the air does nothing,
    // so the character cannot climb the sky past a level's riddle.
    bool up = in.KeyHeld(Key::Up);
    SetBool("Jump", up);
    if (in.KeyWentDown(Key::Up) && isGrounded) StartJump();

    if (body) {
        Vec2 v = body->Velocity();
        float g = world().physics() ? world().physics()->Gravity().y : knack::kDefaultGravity.y;
        float dt = time().Delta();
        if (v.y < 0) {
            body->SetVelocity(v + Vec2{0, g * (fallMultiplier - 1) * dt});
        } else if (v.y > 0 && up) {
            body->SetVelocity(v + Vec2{0, g * (lowjumpMultiplier - 1) * dt});
        }
    }

    SetBool("OffGround", !isGrounded);

    // The landing state jitters the camera around where it rests, and the
    // camera is back at rest the frame the landing ends.
    knack::Animator* anim = myAnimator.get();
    knack::Object* s = shake.get();
    ShakeCamera* cam = s ? s->Get<ShakeCamera>() : nullptr;
    bool landing = anim && anim->CurrentState() == "Land";
    if (landing && !wasLanding_) PlayCue(world(), "land", 0.6f);
    if (cam && landing) cam->JitterAroundRest();
    if (cam && !landing && wasLanding_) cam->ComeToRest();
    wasLanding_ = landing;
}

namespace {
const auto kDeclared = knack::Declare<PlayerMovement>("PlayerMovement")
    .Field("rb", &PlayerMovement::rb)
    .Field("speed", &PlayerMovement::speed)
    .Field("myAnimator", &PlayerMovement::myAnimator)
    .Field("jumpSpeed", &PlayerMovement::jumpSpeed)
    .Field("fallMultiplier", &PlayerMovement::fallMultiplier)
    .Field("lowjumpMultiplier", &PlayerMovement::lowjumpMultiplier)
    .Field("isGrounded", &PlayerMovement::isGrounded)
    .Field("shake", &PlayerMovement::shake)
    .Op("Jumpvoid", &PlayerMovement::Jumpvoid);
}  // namespace

}  // namespace game
