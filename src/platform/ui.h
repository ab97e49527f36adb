// User-interface controls: labels, buttons, toggles, a text input field and
// panels. Each has a rectangle of the game view (pixels, origin lower-left)
// that pointer hits are tested against; controls later in the scene lie on top.
// Classes: Label, Button, Toggle, InputField, Panel, PointerEvents.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scene.h"

namespace knack {

/// Common base of every control: its rectangle, and whether it catches the
/// pointer (a label over a button usually does not).
class UiElement : public Component {
public:
    Rect rect{};                ///< game-view pixels, origin lower-left
    bool catchesPointer = true; ///< false lets presses through to what lies below
};

/// Where a label's lines sit in its rectangle.
enum class TextAlign : uint8_t { Left, Center, Right };

/// A text label. With `rich` on, <b>, <i>, <color=#rrggbb>, <size=N> tags style
/// parts of the text.
class Label : public UiElement {
public:
    Label() { catchesPointer = false; }
    std::string text;
    float fontSize = 32;        ///< pixels
    Color color{1, 1, 1, 1};
    bool rich = false;
    TextAlign align = TextAlign::Center;  ///< scene files: "left", "center" or "right"
    bool bold = false;
    /// Keeps the text on one line inside the rectangle: a text too wide for it
    /// is drawn smaller (down to half of `fontSize`) instead of wrapping. For
    /// captions of small buttons whose words change ("HINT", "Ad Fail.").
    bool oneLine = false;
};

/// A push button: a press is a pointer down and up inside its rectangle while
/// it is interactable.
class Button : public UiElement {
public:
    bool interactable = true;
    Color color{0.25f, 0.45f, 0.85f, 1};
    Event onPress;              ///< bound in the scene; handlers may be added at run time
    /// A player's press is heard as the interface click; off for buttons whose
    /// scene plays a sound of its own on the press (the keypads).
    bool pressSound = true;
    /// Presses the button as a player would (does nothing when not interactable).
    void Press();
};

/// An on/off switch that flips when pressed.
class Toggle : public UiElement {
public:
    bool isOn = true;
    bool interactable = true;
    Color color{0.25f, 0.45f, 0.85f, 1};
    Event onChange;             ///< raised after every flip
    void Set(bool on);
    void Press();
};

/// A one-line text field: a press focuses it, typed text goes in (control
/// codes and malformed UTF-8 are dropped), Backspace deletes, Return submits.
class InputField : public UiElement {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;     ///< most characters (not bytes) it holds; 0: no limit
    bool interactable = true;
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    Event onSubmit;
    bool Focused() const { return focused_; }
    void SetFocused(bool f) { focused_ = f; }
    /// Takes this frame's typed text and editing keys (the engine calls it).
    void TakeInput(const InputState& in);

private:
    bool focused_ = false;
};

/// A filled rectangle behind other controls; its children show and hide with it.
class Panel : public UiElement {
public:
    Color color{0, 0, 0, 0.6f};
    /// While a modal panel is open it takes the pointer, as an ad does: only
    /// its own controls (on it and its children) get presses.
    bool modal = false;
};

/// Raises scene-bound events when the pointer goes down or up over this
/// object's control rectangle or collider (held on-screen buttons use it).
class PointerEvents : public Component {
public:
    Event down;
    Event up;
    void PointerPressed() override { down.Invoke(); }
    void PointerReleased() override { up.Invoke(); }
};

/// Shows a short notice for `seconds` of game time in the lowest strip of the
/// view that is clear of the controls shown at that moment (a newer notice
/// replaces it); it lets presses through and goes with the scene.
void ShowNotice(World& world, const std::string& text, float seconds = 2.5f);

}  // namespace knack
