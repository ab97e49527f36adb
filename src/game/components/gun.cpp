/*
 * Aims objects at the pointer, fires copies of a template and pushes the fired copies along.
 * Rotate and Weapon both turn through PointerAngle each frame; Weapon also fires while the button
 * is held, with CoolDown's `shot` flag spacing the shots. Fire makes its copies through SpawnCopy.
 * ProjectileRight works apart from the others, adding an impulse along its object's own right on
 * each fixed step.
 */
#include "game/components/gun.h"

#include <cmath>

#include "platform/declare.h"

namespace game {

using knack::Quat;
using knack::Vec3;

namespace {
constexpr float kDegreesPerRadian = 57.29578f;
constexpr double kCoolDownSeconds = 0.1;
}  // namespace

// From (0, 0) to a target at (1, 1) with offset -90 the result is 45 - 90 = -45 degrees. The
// offset makes up for artwork that does not point along +x.
float PointerAngle(const knack::Component& c, Vec3 from, float offset) {
    // The pointer is in game-view pixels: the screen conversion is the one
    // that puts the world point under it (the viewport one expects 0..1).
    Vec3 target = c.world().MainCamera().ScreenToWorld(c.input().PointerPosition());
    Vec3 d = target - from;
    return std::atan2(d.y, d.x) * kDegreesPerRadian + offset;
}

// A copy of a switched-off template is switched on here, so templates can stay hidden in the
// scene.
knack::Object* SpawnCopy(knack::World& world, const knack::Object& original, Vec3 position, Quat rotation) {
    knack::Object* copy = world.Copy(original, position, rotation);
    if (!copy->ActiveSelf()) copy->SetActive(true);
    return copy;
}

// --- Rotate ------------------------------------------------------------------

void Rotate::EveryFrame() {
    knack::Transform& t = transform();
    t.SetRotation(Quat::FromZ(PointerAngle(*this, t.Position(), offset)));
}

// --- Weapon ------------------------------------------------------------------

void Weapon::BeforeFirstFrame() {
    if (particles) particles->SetActive(false);
}

void Weapon::EveryFrame() {
    knack::Transform& t = transform();
    t.SetRotation(Quat::FromZ(PointerAngle(*this, t.Position(), offset)));
    // The turn comes first, so a shot fired in this frame leaves at the new angle.
    if (input().PointerHeld() && !shot) Fire();
}

void Weapon::Fire() {
    if (particles) particles->SetActive(true);
    if (gunShot) gunShot->Play();
    const knack::Transform& at = shotPoint ? shotPoint->transform() : transform();
    knack::Object* shotCopy = projectile ? SpawnCopy(world(), *projectile, at.Position(), at.Rotation()) : nullptr;
    // The flash takes the weapon's own rotation, while the shot takes that of shotPoint when there
    // is one.
    knack::Object* flashCopy = particles ? SpawnCopy(world(), *particles, at.Position(), transform().Rotation()) : nullptr;
    // Zero or less sets no removal time for the copies.
    if (copyLifetime > 0) {
        world().Remove(shotCopy, copyLifetime);
        world().Remove(flashCopy, copyLifetime);
    }
    StartRoutine(CoolDown());
}

// `shot` is true for the 0.1 s pause, and EveryFrame does not call Fire until it is false again.
knack::Routine Weapon::CoolDown() {
    shot = true;
    co_await knack::WaitSeconds{kCoolDownSeconds};
    shot = false;
}

// --- ProjectileRight ---------------------------------------------------------

void ProjectileRight::Created() {
    // A reference that is empty or names another object's body is replaced, so the impulse moves
    // this object and no other.
    if (!rb || &rb->object() != &object()) rb = object().Get<knack::RigidBody>();
}

void ProjectileRight::EveryFixedStep() {
    knack::RigidBody* body = rb.get();
    if (!body) return;
    // An impulse of force x step time at each 0.02 s step is the force held
    // for the whole step: the same push per second at any frame rate.
    Vec3 right = transform().Right();
    body->AddImpulse(knack::Vec2{right.x, right.y} * (force * time().Delta()));
}

namespace {
const auto kRotate = knack::Declare<Rotate>("Rotate").Field("offset", &Rotate::offset);

const auto kWeapon = knack::Declare<Weapon>("Weapon")
    .Field("projectile", &Weapon::projectile)
    .Field("particles", &Weapon::particles)
    .Field("shotPoint", &Weapon::shotPoint)
    .Field("gunShot", &Weapon::gunShot)
    .Field("offset", &Weapon::offset)
    .Field("copyLifetime", &Weapon::copyLifetime);

const auto kProjectileRight = knack::Declare<ProjectileRight>("ProjectileRight")
    .Field("force", &ProjectileRight::force)
    .Field("rb", &ProjectileRight::rb);
}  // namespace

}  // namespace game
