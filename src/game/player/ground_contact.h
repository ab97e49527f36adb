// What both character controllers share: whether the character stands on
// something tagged "ground", kept by its collisions.
#pragma once

#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class GroundContact : public knack::Component {
public:
    bool isGrounded;  ///< touching an object tagged "ground"

    void CollisionBegan(const knack::Contact& c) override;
    void CollisionEnded(const knack::Contact& c) override;

protected:
    explicit GroundContact(bool startsGrounded) : isGrounded(startsGrounded) {}
};

}  // namespace game
