// Guns and bullets: the enemy's gun that counts down and fires once, the
// player's decoy gun whose button does nothing, and the bullet that flies to
// its own left.
// Classes: ShootingScript, PlayerShootingScript, Projectile.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// Counts down from 10 s on a visible timer and fires one projectile when the
/// count reaches zero.
class ShootingScript : public knack::Component {
public:
    knack::ObjRef projectile;                 ///< template of the single shot (switched off in the scene)
    knack::ObjRef particles;                  ///< muzzle flash, shown when the shot is fired
    knack::ObjRef shotPoint;                  ///< where the shot starts
    knack::Ref<knack::Label> timer;           ///< shows the remaining seconds
    knack::ObjRef timerObject;                ///< the countdown display, hidden at the shot
    knack::Ref<knack::AudioSource> gunShot;   ///< the shot sound

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// Seconds left before the shot; goes on below zero after it.
    float TimeLeft() const { return Timer; }
    bool Fired() const { return shot; }

private:
    float Timer = 10;
    bool shot = false;
};

/// The player's gun: it only hides its effect; its Shoot button does nothing.
class PlayerShootingScript : public knack::Component {
public:
    knack::ObjRef projectile;
    knack::ObjRef particles;
    knack::ObjRef shotPoint;
    knack::Ref<knack::AudioSource> gunShot;

    void BeforeFirstFrame() override;
    /// Bound to the decoy button: does nothing.
    void Shoot() {}

private:
    bool shot = false;
};

/// Moves its object to its own left at `speed` world units per second.
class Projectile : public knack::Component {
public:
    float speed = 0;

    void EveryFrame() override;
};

}  // namespace game
