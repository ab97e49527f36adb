/*
 * Turns the joystick's two axes into one sideways push per physics step and sets the walking
 * animation from the same vector. The jump button starts a routine that shows the jump first and
 * applies the upward impulse after the wait.
 */
#include "game/player/joystick_player_example.h"

#include "platform/declare.h"

namespace game {

using knack::Vec2;

namespace {
bool Same(Vec2 a, Vec2 b) {
    Vec2 d = a - b;
    // Compares squared lengths, so vectors less than 0.00001 apart count as equal.
    return d.x * d.x + d.y * d.y < 1e-10f;
}
}  // namespace

void JoystickPlayerExample::EveryFixedStep() {
    knack::Joystick* stick = variableJoystick.get();
    float h = stick ? stick->Horizontal() : 0.0f;
    float v = stick ? stick->Vertical() : 0.0f;
    // Pushing the stick up moves the character left, down moves it right.
    Vec2 d = Vec2{-1, 0} * v + Vec2{1, 0} * h;
    // The push is (h - v, 0): stick up and right in full cancel out. Multiplying by the step
    // length makes the impulse act like a steady force.
    if (knack::RigidBody* body = rb.get()) body->AddImpulse(d * speed * knack::Clock::kFixedStep);
    if (knack::Animator* a = myAnimator.get()) {
        // Only a full push matches: -1 sets "WalkBack", but -0.5 sets neither. Both are written
        // every step, so releasing the stick clears them.
        a->SetBool("WalkBack", Same(d, {-1, 0}));
        a->SetBool("Walk", Same(d, {1, 0}));
    }
}

void JoystickPlayerExample::Jumpvoid() {
    if (isGrounded) StartRoutine(Jump());
}

knack::Routine JoystickPlayerExample::Jump() {
    if (knack::Animator* a = myAnimator.get()) a->SetBool("Jump", true);
    co_await knack::WaitSeconds{0.2};
    // The references are fetched again, since either object may have gone during the wait.
    if (knack::Animator* a = myAnimator.get()) a->SetBool("Jump", false);
    if (knack::RigidBody* body = rb.get()) body->AddImpulse(Vec2{0, 1} * force);
}

namespace {
const auto kDeclared = knack::Declare<JoystickPlayerExample>("JoystickPlayerExample")
    .Field("speed", &JoystickPlayerExample::speed)
    .Field("variableJoystick", &JoystickPlayerExample::variableJoystick)
    .Field("rb", &JoystickPlayerExample::rb)
    .Field("myAnimator", &JoystickPlayerExample::myAnimator)
    .Field("isGrounded", &JoystickPlayerExample::isGrounded)
    .Field("force", &JoystickPlayerExample::force)
    .Op("Jumpvoid", &JoystickPlayerExample::Jumpvoid);
}  // namespace

}  // namespace game
