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
    if (takeOffIn_ > 0 || sinceTakeOff_ < kSettleSteps) return;
    takeOffIn_ = kTakeOffSteps;
}

void PlayerMovement::TakeOff() {
    sinceTakeOff_ = 0;
    if (knack::RigidBody* body = rb.get()) body->SetVelocity(transform().Up().xy() * jumpSpeed);
    PlayCue(world(), "hop", 0.5f);
}

void PlayerMovement::SwitchedOff() { takeOffIn_ = 0; }

void PlayerMovement::EveryFixedStep() {
    // The take-off is counted in steps rather than waited for in frames: a
    // frame at 30 Hz would let it fire up to a whole frame late, and the
    // character would leave a step from a different place.
    if (sinceTakeOff_ < kSettleSteps) ++sinceTakeOff_;
    if (takeOffIn_ > 0 && --takeOffIn_ == 0) TakeOff();

    knack::RigidBody* body = rb.get();
    if (!body) return;
    const knack::InputState& in = input();
    Vec2 right = transform().Right().xy();

    // A continuous force of the right axis itself, in every step it lasts:
    // walking right speeds up gradually.
    if (in.KeyHeld(Key::Right)) body->AddForce(right);

    // Walking left sets the speed along the character's right axis at once.
    // The speed across it (falling, or a jump) is kept: replacing it too
    // would hold a character who walks left off a step hovering in the air.
    if (in.KeyHeld(Key::Left)) {
        Vec2 v = body->Velocity();
        float along = v.x * right.x + v.y * right.y;
        body->SetVelocity(v - right * along - right * speed);
    }

    // The jump's shape: heavier while falling, and while rising with the up
    // arrow held.
    Vec2 v = body->Velocity();
    float g = world().physics() ? world().physics()->Gravity().y : knack::kDefaultGravity.y;
    float h = knack::Clock::kFixedStep;
    if (v.y < 0) {
        body->SetVelocity(v + Vec2{0, g * (fallMultiplier - 1) * h});
    } else if (v.y > 0 && in.KeyHeld(Key::Up)) {
        body->SetVelocity(v + Vec2{0, g * (lowjumpMultiplier - 1) * h});
    }
}

void PlayerMovement::EveryFrame() {
    const knack::InputState& in = input();
    SetBool("Walk", in.KeyHeld(Key::Right));
    SetBool("WalkBack", in.KeyHeld(Key::Left));

    // The up arrow follows the jump button's rule: one jump per press, and
    // only from the ground. Holding or tapping it in the air does nothing,
    // so the character cannot climb the sky past a level's riddle.
    SetBool("Jump", in.KeyHeld(Key::Up));
    if (in.KeyWentDown(Key::Up) && isGrounded) StartJump();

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
