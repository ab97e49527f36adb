// What both character controllers share: whether the character stands on
// something tagged "ground", kept by its collisions.
#pragma once

#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class GroundContact : public knack::Component {
public:
    bool isGrounded;  ///< touching an object tagged "ground"

    /// Counts the "ground" collisions that last: walking from one ground
    /// object onto the next ends the first contact after the second began,
    /// and the character still stands on ground.
    void CollisionBegan(const knack::Contact& c) override;
    void CollisionEnded(const knack::Contact& c) override;

protected:
    explicit GroundContact(bool startsGrounded) : isGrounded(startsGrounded) {}

private:
    int groundContacts_ = 0;
};

}  // namespace game
