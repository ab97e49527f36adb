#include "game/player/ground_contact.h"

namespace game {

void GroundContact::CollisionBegan(const knack::Contact& c) {
    if (c.otherTag == "ground") isGrounded = true;
}

void GroundContact::CollisionEnded(const knack::Contact& c) {
    if (c.otherTag == "ground") isGrounded = false;
}

}  // namespace game
