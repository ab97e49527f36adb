// Classes: Rotate, Weapon, ProjectileRight (described in weapon.h).
#include "game/components/weapon.h"

#include <cmath>

#include "platform/declare.h"
#include "platform/ui.h"

namespace game {

using knack::Quat;
using knack::Vec3;

namespace {
constexpr float kDegreesPerRadian = 57.29578f;
constexpr double kCoolDownSeconds = 0.1;
}  // namespace

namespace {
// Only the x and y differences count, so depth has no effect on the angle. Zero degrees points
// along +x and angles grow counter-clockwise: a target straight above `from` gives 90, and an
// offset of -30 makes that 60. The sum is not wrapped back into -180..180.
float AngleToPixel(const knack::Component& c, Vec3 from, knack::Vec2 pixels, float offset) {
    // Game-view pixels: the screen conversion is the one that puts the world
    // point under them (the viewport one expects 0..1).
    Vec3 target = c.world().MainCamera().ScreenToWorld(pixels);
    Vec3 d = target - from;
    return std::atan2(d.y, d.x) * kDegreesPerRadian + offset;
}
}  // namespace

float PointerAngle(const knack::Component& c, Vec3 from, float offset) {
    return AngleToPixel(c, from, c.input().PointerPosition(), offset);
}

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
    // Hides the template object itself, not a copy; Fire switches it on again.
    if (particles) particles->SetActive(false);
}

std::optional<knack::Vec2> Weapon::AimingFinger() const {
    const auto& touches = input().Touches();
    if (touches.empty()) return std::nullopt;
    // Gathered once per call and then tested against each finger; the early return above spares
    // this search on frames without a touch.
    std::vector<knack::UiElement*> controls = world().FindAll<knack::UiElement>();
    auto onControl = [&controls](knack::Vec2 p) {
        for (const knack::UiElement* c : controls) {
            if (c->Enabled() && c->catchesPointer && c->rect.Contains(p)) return true;
        }
        return false;
    };
    // Walks from the back of the list, where the newest touch stands. If the aiming finger came
    // first and a thumb then landed on a button, the thumb is passed over and the older finger
    // still aims. A finger just lifted is skipped too, so it cannot fire once more.
    for (auto it = touches.rbegin(); it != touches.rend(); ++it) {
        if (it->phase == knack::TouchPhase::Ended || onControl(it->position)) continue;
        return it->position;
    }
    return std::nullopt;
}

void Weapon::EveryFrame() {
    knack::Transform& t = transform();
    std::optional<knack::Vec2> finger = AimingFinger();
    knack::Vec2 aim = finger ? *finger : input().PointerPosition();
    t.SetRotation(Quat::FromZ(AngleToPixel(*this, t.Position(), aim, offset)));
    // The turn comes before Fire, so a shot that starts from the gun's own transform leaves with
    // this frame's aim. `finger` is tested as well as the held pointer because the aiming finger
    // need not be the primary one.
    if ((input().PointerHeld() || finger) && !shot) Fire();
}

void Weapon::Fire() {
    if (particles) particles->SetActive(true);
    if (gunShot) gunShot->Play();
    const knack::Transform& at = shotPoint ? shotPoint->transform() : transform();
    knack::Object* shotCopy = projectile ? SpawnCopy(world(), *projectile, at.Position(), at.Rotation()) : nullptr;
    // The flash starts at the shot point but takes the gun's rotation, even where shotPoint is
    // turned differently.
    knack::Object* flashCopy = particles ? SpawnCopy(world(), *particles, at.Position(), transform().Rotation()) : nullptr;
    // Bounds how many copies live at once: at ten shots a second, a lifetime of 2 keeps about 20
    // shots.
    if (copyLifetime > 0) {
        world().Remove(shotCopy, copyLifetime);
        world().Remove(flashCopy, copyLifetime);
    }
    // Started even when there is no projectile, so the sound and flash keep the same limit.
    StartRoutine(CoolDown());
}

// `shot` is the gate EveryFrame checks, so the next shot waits for a frame after the pause has
// ended: with frames of 0.04 s that is about 0.12 s, not 0.1.
knack::Routine Weapon::CoolDown() {
    shot = true;
    co_await knack::WaitSeconds{kCoolDownSeconds};
    shot = false;
}

// --- ProjectileRight ---------------------------------------------------------

void ProjectileRight::Created() {
    // Comparing owners detects a reference still pointing at the template's body, which would
    // otherwise receive this copy's pushes.
    if (!rb || &rb->object() != &object()) rb = object().Get<knack::RigidBody>();
}

void ProjectileRight::EveryFixedStep() {
    knack::RigidBody* body = rb.get();
    if (!body) return;
    // An impulse of force x step time at each 0.02 s step is the force held
    // for the whole step: the same push per second at any frame rate.
    Vec3 right = transform().Right();
    // The direction is read anew at each step, so a shot that turns in flight is pushed along its
    // new heading.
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
