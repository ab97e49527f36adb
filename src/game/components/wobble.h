// A short rock from side to side that tells the player an object can be
// moved: it rocks once shortly after the scene starts and again every few
// seconds, until the player has picked up any draggable of the scene. It
// turns only the object it sits on, so put it on a drawing-only child of the
// draggable: its collider stays still, and nothing standing on it is pushed.
#pragma once

#include "platform/scene.h"

namespace game {

class Wobble : public knack::Component {
public:
    float angle = 6;     ///< largest turn either way, degrees
    float delay = 0.8f;  ///< seconds from the scene's start to the first rock
    float every = 5;     ///< seconds from one rock's start to the next
    float length = 0.7f; ///< seconds one rock lasts

    void EveryFrame() override;

    /// The turn in degrees `t` seconds after the scene started (0 between rocks).
    float TurnAt(double t) const;

private:
    double elapsed_ = 0;
    bool done_ = false;  ///< a draggable was picked up: no more rocking
};

}  // namespace game
