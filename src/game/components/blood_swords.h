// Pieces that react to tagged contacts and to the phone's tilt: the character
// that bleeds when a bullet hits it, the sword that breaks on what it hits and
// restarts the level when it reaches what must survive, and the shield that
// slides with the tilt.
// Classes: Blood, DestroySword, ShieldMovement.
#pragma once

#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

/// A character hit by a "bullet": shows blood, raises the animator's "Death"
/// and restarts the level 5 s later.
class Blood : public knack::Component {
public:
    knack::ObjRef bloodParticles;             ///< the blood effect, hidden at start
    knack::Ref<knack::Animator> myAnimator;   ///< receives "Death"

    void BeforeFirstFrame() override;
    void CollisionBegan(const knack::Contact& c) override;

    /// True once a bullet has hit (the restart is on its way).
    bool Hit() const { return hit_; }

private:
    knack::Routine RestartLater();
    bool hit_ = false;
};

/// Bursts and goes 0.2 s after a collision with a "sword"; restarts the level
/// at once when it enters a trigger tagged "safe".
class DestroySword : public knack::Component {
public:
    knack::ObjRef particles;  ///< the burst, hidden at start

    void BeforeFirstFrame() override;
    void CollisionBegan(const knack::Contact& c) override;
    void TriggerBegan(const knack::Contact& c) override;

private:
    knack::Routine Burst();
};

/// Slides its body left and right with the sideways acceleration, kept within
/// x = -7.5 to 7.5.
class ShieldMovement : public knack::Component {
public:
    static constexpr float kLimit = 7.5f;  ///< largest distance from x = 0, world units

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    void EveryFixedStep() override;

    /// The speed the next physics steps give the shield, units per second.
    float Speed() const { return dirX; }

private:
    knack::Ref<knack::RigidBody> rb;
    float dirX = 0;
    float moveSpeed = 15;
};

}  // namespace game
