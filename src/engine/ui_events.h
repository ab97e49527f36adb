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
    /// The presses under way no longer count: their controls still hear the
    /// pointer go up, but no button or toggle is pressed by it (an ad came
    /// over the game between the press and its release).
    void CancelPresses();

private:
    void Down(World& world, int finger, Vec2 p);
    void Up(World& world, int finger, Vec2 p);
    struct Press {
        Handle<UiElement> on;
        bool cancelled = false;
    };
    std::map<int, Press> pressed_;  // by finger; -1 is the mouse
    Handle<InputField> focused_;
};

}  // namespace knack
