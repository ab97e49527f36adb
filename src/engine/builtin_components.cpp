// The engine's own components: camera, controls and audio sources, with the
// declarations that let scene files use them.
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/declare.h"
#include "platform/ui.h"

namespace knack {

// A press on a button that is not interactable is dropped here, so the declared Press op needs no
// check of its own.
void Button::Press() {
    if (!interactable) return;
    onPress.Invoke();
}

// The early return keeps onChange to real flips, and isOn is written first so handlers read the
// new value. Interactable is not checked here: code may set a toggle that Press would refuse to
// flip.
void Toggle::Set(bool on) {
    if (on == isOn) return;
    isOn = on;
    onChange.Invoke();
}

void Toggle::Press() {
    if (!interactable) return;
    Set(!isOn);
}

// Typed text goes in first, then Backspace, then Return, so onSubmit handlers see all of this
// frame's edits: "ab" typed with Backspace in the same frame adds just "a".
void InputField::TakeInput(const InputState& in) {
    if (!focused_ || !interactable) return;
    for (char ch : in.TypedText()) {
        if (ch == '\n' || ch == '\r') continue;
        // A limit of zero or less means none. Reaching it drops the rest of the typed text, but
        // Backspace and Return below still work.
        if (characterLimit > 0 && static_cast<int>(text.size()) >= characterLimit) break;
        text.push_back(ch);
    }
    if (in.KeyWentDown(Key::Backspace) && !text.empty()) {
        // Remove one whole UTF-8 character.
        size_t i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        // Continuation bytes have the form 10xxxxxx, so the loop has stepped back to the lead
        // byte: for "aé" (61 C3 A9) i goes from 2 to 1, and "a" is left.
        text.erase(i);
    }
    if (in.KeyWentDown(Key::Return)) onSubmit.Invoke();
}

void AudioSource::Play() {
    ++plays_;
    playing_ = true;
    if (AudioService* out = world().audio()) out->Play(this, clip, volume, loop);
}

void AudioSource::Stop() {
    playing_ = false;
    if (AudioService* out = world().audio()) out->Stop(this);
}

// With no service nothing tells when a clip ends, so just a looping source counts as playing; a
// one-shot reads false even right after Play.
bool AudioSource::IsPlaying() const {
    if (AudioService* out = world().audio()) return out->IsPlaying(this);
    return playing_ && loop;
}

void AudioSource::SwitchedOn() {
    if (playWhenSwitchedOn) Play();
}

void AudioSource::SwitchedOff() { Stop(); }

// The service knows a source by its address, so the sound must end before the component goes.
void AudioSource::Removed() { Stop(); }

namespace {
const auto kCamera = Declare<Camera>("Camera")
    .Field("halfHeight", &Camera::halfHeight)
    .Field("background", &Camera::background);

// Declared without a scene name and ahead of the controls below, which take its fields through
// Base; initialisers in one file run from top to bottom.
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
    .Field("bold", &Label::bold);

const auto kButton = Declare<Button>("Button").Base<UiElement>()
    .Field("interactable", &Button::interactable)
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
    .Field("color", &Panel::color);

const auto kPointerEvents = Declare<PointerEvents>("PointerEvents")
    .Field("down", &PointerEvents::down)
    .Field("up", &PointerEvents::up);

const auto kAudioSource = Declare<AudioSource>("AudioSource")
    .Field("clip", &AudioSource::clip)
    .Field("volume", &AudioSource::volume)
    .Field("loop", &AudioSource::loop)
    .Field("playWhenSwitchedOn", &AudioSource::playWhenSwitchedOn)
    .Op("Play", &AudioSource::Play)
    .Op("Stop", &AudioSource::Stop);
}  // namespace

}  // namespace knack
