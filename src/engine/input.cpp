#include "platform/input.h"

#include <algorithm>

namespace knack {

namespace {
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
    for (size_t i = 1; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

void InputState::BeginFrame() {
    down_.fill(false);
    up_.fill(false);
    pointerDown_ = pointerUp_ = false;
    typed_.clear();
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
}

void InputState::SetKey(Key k, bool held) {
    size_t i = Index(k);
    if (held && !held_[i]) down_[i] = true;
    if (!held && held_[i]) up_[i] = true;
    held_[i] = held;
}

void InputState::SetPointerButton(bool held) {
    if (held && !pointerHeld_) pointerDown_ = true;
    if (!held && pointerHeld_) pointerUp_ = true;
    pointerHeld_ = held;
}

void InputState::TouchDown(int finger, Vec2 pos) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == finger; });
    if (it != touches_.end()) {
        it->deltaPosition += pos - it->position;
        it->position = pos;
        it->phase = TouchPhase::Moved;
        return;
    }
    touches_.push_back({finger, pos, {}, TouchPhase::Began});
}

void InputState::TouchMove(int finger, Vec2 pos) {
    for (Touch& t : touches_) {
        if (t.fingerId != finger) continue;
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
        t.phase = TouchPhase::Ended;
        return;
    }
}

}  // namespace knack
