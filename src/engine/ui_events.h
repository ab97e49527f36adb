// Step 3 of the frame: pointer and touch presses on controls, button and
// toggle presses, and typing into the focused input field. The controls
// themselves are ui_components.cpp; how they look, control_drawing.cpp.
#pragma once

#include <map>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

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
    /// Every panel on screen counts as appearing anew the next time the
    /// controls run (the game was covered by an ad meanwhile).
    void ForgetShownPanels();

    /// Seconds of real time during which the controls of a panel that has
    /// just appeared take no press: a tap meant for what was there before
    /// lands on the panel instead.
    static constexpr double kPanelSettle = 0.3;

private:
    void Down(World& world, int finger, Vec2 p);
    void Up(World& world, int finger, Vec2 p);
    /// Notes when each panel now on screen appeared.
    void NotePanels(World& world);
    /// `c` as a panel, or null.
    const Panel* AsPanel(const Component& c);
    /// When the latest of the panels that hold `o` (its ancestors) appeared;
    /// -1 when no panel holds it.
    double PanelShownAt(const Object& o) const;
    struct Press {
        Handle<UiElement> on;
        bool cancelled = false;
        double at = 0;  ///< real time the press went down
    };
    std::map<int, Press> pressed_;  // by finger; -1 is the mouse
    std::unordered_map<uint64_t, double> panelShownAt_;  // panel objects by life key
    uint64_t panelsVersion_ = 0;          // the layout panelShownAt_ was noted on (0: none)
    const World* panelsWorld_ = nullptr;  // and the world
    std::vector<std::pair<const std::type_info*, bool>> panelClasses_;  // component classes: a panel or not
    Handle<InputField> focused_;
};

}  // namespace knack
