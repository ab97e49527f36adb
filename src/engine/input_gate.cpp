#include "engine/input_gate.h"

#include <algorithm>

namespace knack {

bool InputGate::Claims() const {
    return pointerClaimed_ || !fingersClaimed_.empty() || keyClaimed_.any();
}

void InputGate::ClaimHeldKeys(const InputState& device) {
    keyClaimed_ |= device.held_;
}

void InputGate::Pass(const InputState& device, bool covered, InputState& game) {
    if (covered) {
        // Everything held now is the ad's, including what was held before it
        // came: the game gets it back only once it has been let go.
        keyClaimed_ |= device.held_ | device.down_;
        pointerClaimed_ = pointerClaimed_ || device.pointerHeld_ || device.pointerDown_;
        for (const Touch& t : device.touches_) fingersClaimed_.insert(t.fingerId);
        // The game reads a quiet state: the phone's own state and nothing held.
        game.held_.reset();
        game.down_.reset();
        game.up_.reset();
        game.releaseDue_.reset();
        game.pointerHeld_ = game.pointerDown_ = game.pointerUp_ = game.pointerReleaseDue_ = false;
        game.pointer_ = device.pointer_;
        game.touches_.clear();
        game.accel_ = device.accel_;
        game.gyroPresent_ = device.gyroPresent_;
        game.attitude_ = device.attitude_;
        game.typed_.clear();
        return;  // what was seen stays what the game last read
    }

    // A claim ends once its key, button or finger has been let go: the frame
    // of the release is still the ad's. A fresh press (up and down again
    // within one frame) is the game's at once.
    game = device;
    if (keyClaimed_.any()) {
        // A claimed key pressed afresh is the game's; any other claimed key
        // reads as not held, and stays claimed while the device holds it.
        InputState::Keys pressed = keyClaimed_ & device.down_;
        InputState::Keys hidden = keyClaimed_ & ~device.down_;
        game.up_ &= ~pressed;
        game.held_ &= ~hidden;
        game.up_ &= ~hidden;
        game.releaseDue_ &= ~hidden;
        keyClaimed_ = hidden & device.held_;
    }
    // What the game saw held and no longer holds went up, even when the
    // release itself happened under an ad.
    game.up_ |= seenHeld_ & (~game.held_ | game.down_);
    if (pointerClaimed_) {
        if (device.pointerDown_) {
            pointerClaimed_ = false;
            game.pointerUp_ = false;
        } else {
            if (!device.pointerHeld_) pointerClaimed_ = false;
            game.pointerHeld_ = game.pointerUp_ = game.pointerReleaseDue_ = false;
        }
    }
    if (seenPointerHeld_ && (!game.pointerHeld_ || game.pointerDown_)) game.pointerUp_ = true;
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
    for (const Touch& was : seenTouches_) {
        bool still = std::any_of(game.touches_.begin(), game.touches_.end(),
                                 [&](const Touch& t) { return t.fingerId == was.fingerId; });
        if (!still) game.touches_.push_back({was.fingerId, was.position, {}, TouchPhase::Ended, false});
    }
    seenHeld_ = game.held_;
    seenPointerHeld_ = game.pointerHeld_;
    seenTouches_.clear();
    for (const Touch& t : game.touches_) {
        if (t.phase != TouchPhase::Ended) seenTouches_.push_back(t);
    }
}

}  // namespace knack
