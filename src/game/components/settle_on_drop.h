// Level 1's words: a word let go with a gap under it lower than the
// character is tall settles onto what is below. He can neither pass under
// such a gap nor stand in it, and under a word's corner just above his middle
// he would wedge, every jump turned aside; a word let go there rests on the
// floor, the ledge or the word below instead, as a plank laid down would.
#pragma once

#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class SettleOnDrop : public knack::Component {
public:
    float gap = 1.05f;  ///< gaps lower than this (world units) are closed when the word is let go

    void EveryFrame() override;

private:
    void Settle(const knack::BoxCollider& box);
    /// Whether something solid the word may rest on holds the point.
    bool SolidAt(knack::Vec2 p) const;
    bool wasCarried_ = false;
};

}  // namespace game
