// Classes: ShootingScript, PlayerShootingScript, Projectile (described in
//   shooting_script.h).
#include "game/components/shooting_script.h"

#include "platform/declare.h"
#include "platform/number_text.h"

namespace game {

namespace {
// A reference that yields no object is passed over, so optional scene links may stay empty. Show
// follows the same rule.
void Hide(const knack::ObjRef& o) {
    if (knack::Object* p = o.get()) p->SetActive(false);
}
void Show(const knack::ObjRef& o) {
    if (knack::Object* p = o.get()) p->SetActive(true);
}
}  // namespace

// The flash starts hidden and is shown by the shot in EveryFrame.
void ShootingScript::BeforeFirstFrame() { Hide(particles); }

// The label is written before the test, so it also gets the value of the frame that fires. Timer
// keeps falling after the shot, and `shot` is what prevents a second one.
void ShootingScript::EveryFrame() {
    Timer -= time().Delta();
    if (knack::Label* label = timer.get()) label->text = knack::WholeSecondsText(Timer);
    // The test is for zero or below because a frame rarely lands on zero exactly: 0.01 s left
    // minus a 0.02 s frame gives -0.01, which still fires.
    if (Timer > 0 || shot) return;
    if (knack::AudioSource* s = gunShot.get()) s->Play();
    knack::Object* tmpl = projectile.get();
    knack::Object* from = shotPoint.get();
    if (tmpl) {
        // Without a shotPoint the bullet starts at the gun itself. Its z is set to 0 either way,
        // and its rotation is the gun's, which decides where its own left points.
        knack::Vec3 at = from ? from->transform().Position() : transform().Position();
        knack::Object* bullet = world().Copy(*tmpl, {at.x, at.y, 0}, transform().Rotation());
        // The template is kept switched off in the scene; its shots fly.
        if (!bullet->ActiveSelf()) bullet->SetActive(true);
    }
    Show(particles);
    shot = true;
    Hide(timerObject);
}

void PlayerShootingScript::BeforeFirstFrame() { Hide(particles); }

void Projectile::EveryFrame() {
    // At speed 5 a frame of 0.02 s moves the object 0.1 units.
    transform().Translate(knack::Vec3{-1, 0, 0} * (speed * time().Delta()), true);
}

namespace {
const auto kShooting = knack::Declare<ShootingScript>("ShootingScript")
    .Field("projectile", &ShootingScript::projectile)
    .Field("particles", &ShootingScript::particles)
    .Field("shotPoint", &ShootingScript::shotPoint)
    .Field("timer", &ShootingScript::timer)
    .Field("timerObject", &ShootingScript::timerObject)
    .Field("gunShot", &ShootingScript::gunShot);

const auto kPlayerShooting = knack::Declare<PlayerShootingScript>("PlayerShootingScript")
    .Field("projectile", &PlayerShootingScript::projectile)
    .Field("particles", &PlayerShootingScript::particles)
    .Field("shotPoint", &PlayerShootingScript::shotPoint)
    .Field("gunShot", &PlayerShootingScript::gunShot)
    .Op("Shoot", &PlayerShootingScript::Shoot);

const auto kProjectile = knack::Declare<Projectile>("Projectile").Field("speed", &Projectile::speed);
}  // namespace

}  // namespace game
