// The controls of platform/ui.h and their scene declarations.
// Classes: UiElement (the base, not placed by itself), Label, Button, Toggle,
// InputField, Panel, PointerEvents.
// What happens when the pointer reaches them is ui_events.cpp; how they look,
// control_drawing.cpp.
#include <string_view>

#include "platform/declare.h"
#include "platform/ui.h"

namespace knack {

void Button::Press() {
    if (!interactable) return;
    onPress.Invoke();
}

void Toggle::Set(bool on) {
    if (on == isOn) return;
    isOn = on;
    onChange.Invoke();
}

void Toggle::Press() {
    if (!interactable) return;
    Set(!isOn);
}

namespace {

// Decodes the UTF-8 character at s[i] into `cp`; returns its length in bytes,
// or 0 for a malformed sequence (a stray byte, an overlong form, a surrogate).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    cp = lead & kLeadBits[n];
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Characters a one-line field never holds: control codes (tab, escape,
// newlines, delete) and the Unicode line and paragraph separators.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

int CountCharacters(std::string_view s) {
    int n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

void InputField::TakeInput(const InputState& in) {
    if (!focused_ || !interactable) return;
    // The limit counts characters, not bytes, so a letter of several bytes
    // is never cut in half; malformed bytes and control codes are dropped.
    std::string_view typed = in.TypedText();
    int length = CountCharacters(text);
    for (size_t i = 0; i < typed.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(typed, i, cp);
        if (n == 0) {
            ++i;
            continue;
        }
        bool fits = characterLimit <= 0 || length < characterLimit;
        if (fits && !IsControl(cp)) {
            text.append(typed.substr(i, n));
            ++length;
        }
        i += n;
    }
    if (in.KeyWentDown(Key::Backspace) && !text.empty()) {
        // Remove one whole UTF-8 character.
        size_t i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        text.erase(i);
    }
    if (in.KeyWentDown(Key::Return)) onSubmit.Invoke();
}


namespace {
const auto kUiElement = Declare<UiElement>()
    .Field("rect", &UiElement::rect)
    .Field("catchesPointer", &UiElement::catchesPointer);

const auto kLabel = Declare<Label>("Label").Base<UiElement>()
    .Field("text", &Label::text)
    .Field("fontSize", &Label::fontSize)
    .Field("color", &Label::color)
    .Field("rich", &Label::rich)
    .Field("align", &Label::align,
           {{"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}})
    .Field("bold", &Label::bold)
    .Field("oneLine", &Label::oneLine);

const auto kButton = Declare<Button>("Button").Base<UiElement>()
    .Field("interactable", &Button::interactable)
    .Field("pressSound", &Button::pressSound)
    .Field("color", &Button::color)
    .Field("onPress", &Button::onPress)
    .Op("Press", &Button::Press);

const auto kToggle = Declare<Toggle>("Toggle").Base<UiElement>()
    .Field("isOn", &Toggle::isOn)
    .Field("interactable", &Toggle::interactable)
    .Field("color", &Toggle::color)
    .Field("onChange", &Toggle::onChange)
    .Op("Press", &Toggle::Press);

const auto kInputField = Declare<InputField>("InputField").Base<UiElement>()
    .Field("text", &InputField::text)
    .Field("placeholder", &InputField::placeholder)
    .Field("characterLimit", &InputField::characterLimit)
    .Field("interactable", &InputField::interactable)
    .Field("fontSize", &InputField::fontSize)
    .Field("color", &InputField::color)
    .Field("onSubmit", &InputField::onSubmit);

const auto kPanel = Declare<Panel>("Panel").Base<UiElement>()
    .Field("color", &Panel::color)
    .Field("modal", &Panel::modal);

const auto kPointerEvents = Declare<PointerEvents>("PointerEvents")
    .Field("down", &PointerEvents::down)
    .Field("up", &PointerEvents::up);
}  // namespace

}  // namespace knack
