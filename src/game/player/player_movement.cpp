#include "game/player/player_movement.h"

#include "game/components/shake_camera.h"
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
        StartRoutine(Jump());
    } else {
        SetBool("Jump", false);
    }
}

knack::Routine PlayerMovement::Jump() {
    co_await knack::WaitSeconds{0.2};
    if (knack::RigidBody* body = rb.get()) body->SetVelocity(transform().Up().xy() * jumpSpeed);
}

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

    bool up = in.KeyHeld(Key::Up);
    if (up) {
        SetBool("Jump", true);
        StartRoutine(Jump());
    } else {
        SetBool("Jump", false);
    }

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

    knack::Animator* anim = myAnimator.get();
    if (anim && anim->CurrentState() == "Land") {
        knack::Object* s = shake.get();
        if (ShakeCamera* cam = s ? s->Get<ShakeCamera>() : nullptr) cam->StartCameraShaking();
    }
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
