// Aiming at the pointer and shooting: `Rotate` turns its object toward the
// pointer, `Weapon` does the same and fires while the pointer is held, and
// `ProjectileRight` pushes a fired copy along its own right side.
// Classes: Rotate, Weapon, ProjectileRight.
#pragma once

#include <optional>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

/// The angle in degrees, about the depth axis, from `from` to the world point
/// under the pointer, plus `offset`. The pointer is read in game-view pixels
/// and converted through the main camera, so the angle follows the pointer.
float PointerAngle(const knack::Component& c, knack::Vec3 from, float offset);

/// Turns its object toward the pointer every frame.
class Rotate : public knack::Component {
public:
    float offset = -30;  ///< degrees added to the pointer angle (the sprite's own drawn angle)

    void EveryFrame() override;
};

/// A gun that turns toward the pointer every frame and, while the primary
/// pointer is held (a touch counts), fires a copy of `projectile` and a
/// muzzle-flash copy at most once every 0.1 s of game time.
///
/// On a phone one thumb often rests on an on-screen walking button while
/// another finger aims: a finger that is not on a control then aims and
/// fires (the newest such finger), whichever finger touched first. With no
/// such finger the primary pointer aims, as with a mouse.
class Weapon : public knack::Component {
public:
    knack::ObjRef projectile;               ///< template of one shot (may be kept switched off)
    knack::ObjRef particles;                ///< muzzle flash: hidden at start, shown at the first shot, and copied at every shot
    knack::ObjRef shotPoint;                ///< where shots start, and the rotation they start with
    knack::Ref<knack::AudioSource> gunShot; ///< the shot sound
    float offset = 0;                       ///< degrees added to the aim angle (the sprite's own drawn angle)
    /// Seconds of game time a shot and its flash copy live; 0 keeps them until
    /// the scene ends. A gun held down fires ten shots a second, and shots
    /// that fly on out of sight would cost physics time for nothing.
    float copyLifetime = 0;

    void BeforeFirstFrame() override;
    void EveryFrame() override;

private:
    void Fire();
    knack::Routine CoolDown();
    /// The newest finger on the screen that is not on a control, if any.
    std::optional<knack::Vec2> AimingFinger() const;
    bool shot = false;  // true during the 0.1 s cool-down after a shot
};

/// Pushes its object's body along the object's own right direction. The push
/// is a steady force of `force` newtons, applied at every fixed step, so a
/// shot flies the same at any frame rate.
class ProjectileRight : public knack::Component {
public:
    float force = 0;                    ///< newtons along the object's right direction
    knack::Ref<knack::RigidBody> rb;    ///< the body that is pushed: the object's own

    /// A copy keeps the template's reference; it takes its own body instead.
    void Created() override;
    void EveryFixedStep() override;
};

/// Copies `original` at a position and rotation and switches the copy on:
/// templates are often kept switched off in the scene so they do not act.
knack::Object* SpawnCopy(knack::World& world, const knack::Object& original, knack::Vec3 position,
                         knack::Quat rotation);

}  // namespace game
