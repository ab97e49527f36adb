#include "engine/input_gate.h"

#include <algorithm>

namespace knack {

bool InputGate::Claims() const {
    return pointerClaimed_ || !fingersClaimed_.empty() ||
           std::any_of(keyClaimed_.begin(), keyClaimed_.end(), [](bool c) { return c; });
}

void InputGate::ClaimHeldKeys(const InputState& device) {
    for (size_t i = 0; i < kKeys; ++i) keyClaimed_[i] = keyClaimed_[i] || device.held_[i];
}

void InputGate::Pass(const InputState& device, bool covered, InputState& game) {
    if (covered) {
        // Everything held now is the ad's, including what was held before it
        // came: the game gets it back only once it has been let go.
        for (size_t i = 0; i < kKeys; ++i) keyClaimed_[i] = keyClaimed_[i] || device.held_[i] || device.down_[i];
        pointerClaimed_ = pointerClaimed_ || device.pointerHeld_ || device.pointerDown_;
        for (const Touch& t : device.touches_) fingersClaimed_.insert(t.fingerId);
        InputState quiet;
        quiet.pointer_ = device.pointer_;
        quiet.accel_ = device.accel_;
        quiet.gyroPresent_ = device.gyroPresent_;
        quiet.attitude_ = device.attitude_;
        game = quiet;
        return;  // `seen_` stays what the game last read
    }

    // A claim ends once its key, button or finger has been let go: the frame
    // of the release is still the ad's. A fresh press (up and down again
    // within one frame) is the game's at once.
    game = device;
    for (size_t i = 0; i < kKeys; ++i) {
        if (keyClaimed_[i]) {
            if (device.down_[i]) {
                keyClaimed_[i] = false;
                game.up_[i] = false;
            } else {
                if (!device.held_[i]) keyClaimed_[i] = false;
                game.held_[i] = game.up_[i] = game.releaseDue_[i] = false;
            }
        }
        // What the game saw held and no longer holds went up, even when the
        // release itself happened under an ad.
        if (seen_.held_[i] && (!game.held_[i] || game.down_[i])) game.up_[i] = true;
    }
    if (pointerClaimed_) {
        if (device.pointerDown_) {
            pointerClaimed_ = false;
            game.pointerUp_ = false;
        } else {
            if (!device.pointerHeld_) pointerClaimed_ = false;
            game.pointerHeld_ = game.pointerUp_ = game.pointerReleaseDue_ = false;
        }
    }
    if (seen_.pointerHeld_ && (!game.pointerHeld_ || game.pointerDown_)) game.pointerUp_ = true;
    std::erase_if(game.touches_, [&](const Touch& t) {
        if (!fingersClaimed_.count(t.fingerId)) return false;
        if (t.phase == TouchPhase::Began) {  // the finger's id was taken by a new touch
            fingersClaimed_.erase(t.fingerId);
            return false;
        }
        if (t.phase == TouchPhase::Ended) fingersClaimed_.erase(t.fingerId);
        return true;
    });
    std::erase_if(fingersClaimed_, [&](int id) {
        return std::none_of(device.touches_.begin(), device.touches_.end(),
                            [id](const Touch& d) { return d.fingerId == id; });
    });
    for (const Touch& was : seen_.touches_) {
        if (was.phase == TouchPhase::Ended) continue;
        bool still = std::any_of(game.touches_.begin(), game.touches_.end(),
                                 [&](const Touch& t) { return t.fingerId == was.fingerId; });
        if (!still) game.touches_.push_back({was.fingerId, was.position, {}, TouchPhase::Ended, false});
    }
    seen_ = game;
}

}  // namespace knack
