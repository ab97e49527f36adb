// Between the devices and the game: what of this frame's input the game may
// read. While an ad covers the game the ad takes the input: every key, the
// pointer and every finger held under it belongs to the ad until it is let
// go, so nothing pressed behind an ad reaches the game, not even after the ad
// has closed. What the game itself saw held when the ad came reads as let go
// on the frame the game resumes, so no walk, drag or hold outlives the ad.
#pragma once

#include <set>
#include <vector>

#include "platform/input.h"

namespace knack {

class InputGate {
public:
    /// Makes `game` this frame's input for the game, from the devices' input
    /// `device`. `covered`: an ad covers the game in this frame; the game then
    /// reads no key, no pointer button, no finger and no typed text (the
    /// pointer's position and the motion sensors stay, as they are the
    /// phone's own state).
    void Pass(const InputState& device, bool covered, InputState& game);

    /// A scene was loaded: the keys held now belong to the scene that was
    /// left until they are let go, so an arrow held into the door of one
    /// level does not walk the character of the next one into its pit.
    void ClaimHeldKeys(const InputState& device);

    /// True while something held under an ad is still held.
    bool Claims() const;

private:
    InputState::Keys keyClaimed_;
    bool pointerClaimed_ = false;
    std::set<int> fingersClaimed_;
    // What the game read in the last frame it ran, as far as a later frame
    // needs it: what was held, and the fingers that had not ended.
    InputState::Keys seenHeld_;
    bool seenPointerHeld_ = false;
    std::vector<Touch> seenTouches_;
};

}  // namespace knack
