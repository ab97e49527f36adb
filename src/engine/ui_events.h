// Step 3 of the frame: pointer and touch presses on controls, button and
// toggle presses, and typing into the focused input field.
#pragma once

#include <map>

#include "platform/scene.h"
#include "platform/ui.h"

namespace knack {

class UiEvents {
public:
    void Run(World& world, const InputState& input);
    /// The topmost switched-on control under `p` that catches the pointer.
    static UiElement* HitTest(World& world, Vec2 p);
    /// The object of the topmost open modal panel, or null.
    static Object* OpenModal(World& world);

private:
    void Down(World& world, int finger, Vec2 p);
    void Up(World& world, int finger, Vec2 p);
    std::map<int, Handle<UiElement>> pressed_;  // by finger; -1 is the mouse
    Handle<InputField> focused_;
};

}  // namespace knack
