/*
 * Turns raw key, pointer and touch events into per-frame state. BeginFrame must run before a
 * frame's events are fed in: it clears the one-frame edges and carries out the releases held over
 * from the last frame. The setters then add this frame's changes, delaying a release that follows
 * its press within one frame, so that even a quick tap is seen held for a frame.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>

namespace knack {

namespace {
// Indexed by the value of Key, so the order must match the enum; a name left out at the end would
// compile as an empty entry.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Unknown",
    "Left", "Right", "Up", "Down", "Space", "Return", "Escape", "Backspace", "Tab",
    "LeftShift", "RightShift", "LeftAlt", "RightAlt", "LeftCtrl", "RightCtrl",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};
}  // namespace

std::string_view KeyName(Key key) { return kKeyNames[static_cast<size_t>(key)]; }

std::optional<Key> KeyFromName(std::string_view name) {
    // Starts at 1, so the name "Unknown" gives nullopt like any unlisted name.
    for (size_t i = 1; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

void InputState::BeginFrame() {
    // The releases of last frame's taps go up now; nothing else did yet.
    held_ &= ~releaseDue_;
    up_ = releaseDue_;
    down_.reset();
    releaseDue_.reset();
    pointerDown_ = pointerUp_ = false;
    typed_.clear();
    if (!touches_.empty()) {
        // Ended touches were readable for one frame and go before the delayed ones become Ended,
        // which then get their own frame.
        std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
        for (Touch& t : touches_) {
            t.phase = t.endDue ? TouchPhase::Ended : TouchPhase::Stationary;
            t.endDue = false;
            t.deltaPosition = {};
        }
    }
    if (pointerReleaseDue_) {
        pointerReleaseDue_ = false;
        pointerHeld_ = false;
        pointerUp_ = true;
    }
}

void InputState::SetKey(Key k, bool held) {
    size_t i = Index(k);
    if (held) {
        // A new press cancels a release still waiting from this frame, so the key stays held.
        releaseDue_.reset(i);
        // A repeated press of a held key makes no second down edge.
        if (!held_[i]) down_.set(i);
        held_.set(i);
    } else if (down_[i]) {
        releaseDue_.set(i, held_[i]);  // went down this frame: held until the next
    } else {
        if (held_[i]) up_.set(i);
        held_.reset(i);
    }
}

void InputState::SetPointerButton(bool held) {
    if (held) {
        pointerReleaseDue_ = false;
        if (!pointerHeld_) pointerDown_ = true;
        pointerHeld_ = true;
    } else if (pointerDown_) {
        pointerReleaseDue_ = pointerHeld_;  // went down this frame: held until the next
    } else {
        if (pointerHeld_) pointerUp_ = true;
        pointerHeld_ = false;
    }
}

void InputState::TouchDown(int finger, Vec2 pos) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == finger; });
    if (it != touches_.end()) {
        it->deltaPosition += pos - it->position;
        it->position = pos;
        // Began outlasts further movement in its frame; a finger that ended and touches again
        // within one frame goes on as Moved.
        if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        it->endDue = false;
        return;
    }
    touches_.push_back({finger, pos, {}, TouchPhase::Began, false});
}

void InputState::TouchMove(int finger, Vec2 pos) {
    for (Touch& t : touches_) {
        if (t.fingerId != finger) continue;
        // Moves add up within a frame: from x 10 to 13 and then 18 gives a delta of 8.
        t.deltaPosition += pos - t.position;
        t.position = pos;
        if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
        return;
    }
}

void InputState::TouchUp(int finger, Vec2 pos) {
    for (Touch& t : touches_) {
        if (t.fingerId != finger) continue;
        t.deltaPosition += pos - t.position;
        t.position = pos;
        // A finger lifted in the frame it touched is seen touching first.
        if (t.phase == TouchPhase::Began) t.endDue = true;
        else t.phase = TouchPhase::Ended;
        return;
    }
}

}  // namespace knack
