// A thing that gives a little under one finger, so the player learns that it
// can move: a finger (or the pointer alone) that lands on the object's
// collider pushes it `reach` world units out, and when the finger lifts it
// settles back where it stood. A tap pushes it all the way out before it
// settles. Two fingers or more on the screen leave it at rest: they are a
// gesture of their own. It moves its object by what it adds, so whatever
// else moves the object (an animator's slide) moves it just as before.
#pragma once

#include "platform/scene.h"

namespace game {

class Nudge : public knack::Component {
public:
    knack::Vec2 reach{0.2f, 0};  ///< how far and which way it gives, world units
    float outTime = 0.08f;       ///< seconds to give all the way
    float backTime = 0.3f;       ///< seconds to settle back

    void EveryFrame() override;

    /// How far out it is, 0 (at rest) to 1 (given all the way).
    float Out() const { return out_; }

private:
    /// Whether one finger holds the object in this frame; notes a new press.
    bool HeldByOneFinger();
    /// Whether the game-view point `p` lies on this object's collider.
    bool Over(knack::Vec2 p) const;

    int finger_ = -1;       // the touch that holds it
    bool pointer_ = false;  // held by the primary pointer, with no touch on the screen
    bool rising_ = false;   // pressed: goes all the way out, however short the press
    float out_ = 0;
    knack::Vec2 shown_{};   // what it has added to the object's position
};

}  // namespace game
