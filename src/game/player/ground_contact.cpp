/*
 * Counts contacts tagged "ground" and derives isGrounded from the count.
 */
#include "game/player/ground_contact.h"

namespace game {

void GroundContact::CollisionBegan(const knack::Contact& c) {
    if (c.otherTag != "ground") return;
    ++groundContacts_;
    isGrounded = true;
}

void GroundContact::CollisionEnded(const knack::Contact& c) {
    if (c.otherTag != "ground") return;
    // Never drops below zero, so an end without a counted begin cannot spoil later counts.
    if (groundContacts_ > 0) --groundContacts_;
    isGrounded = groundContacts_ > 0;
}

}  // namespace game
