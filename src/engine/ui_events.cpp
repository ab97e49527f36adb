#include "engine/ui_events.h"

#include <algorithm>

#include "engine/notice_place.h"
#include "platform/audio.h"

namespace knack {

UiElement* UiEvents::HitTest(World& world, Vec2 p) {
    auto objects = world.Objects();
    // Later objects are drawn on top, so they are hit first.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        Object* o = *it;
        if (!o->ActiveInHierarchy()) continue;
        for (UiElement* e : o->GetAll<UiElement>()) {
            if (e->Enabled() && e->catchesPointer && e->rect.Contains(p)) return e;
        }
    }
    return nullptr;
}

void ShowNotice(World& world, const std::string& text, float seconds) {
    if (Object* old = world.FindById("notice")) world.Remove(old);
    Object* notice = world.CreateObject("notice");
    auto* back = notice->Add<Panel>();
    // Wide enough for the line at the notice's size (about 17 pixels a
    // character); a longer one wraps onto a second line. Placed clear of the
    // controls shown now.
    constexpr float kPerChar = 17, kMaxWidth = 1120;
    float width = std::clamp(60 + kPerChar * static_cast<float>(text.size()), 600.0f, kMaxWidth);
    float height = 60 + kPerChar * static_cast<float>(text.size()) > kMaxWidth ? 100.0f : 64.0f;
    back->rect = NoticePlace(world, width, height);
    back->color = {0.02f, 0.03f, 0.07f, 0.86f};
    back->catchesPointer = false;
    auto* line = notice->Add<Label>();
    line->rect = back->rect;
    line->text = text;
    line->fontSize = 28;
    line->bold = true;
    world.Remove(notice, seconds);
}

Object* UiEvents::OpenModal(World& world) {
    auto objects = world.Objects();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        Object* o = *it;
        if (!o->ActiveInHierarchy()) continue;
        for (Panel* panel : o->GetAll<Panel>()) {
            if (panel->Enabled() && panel->modal) return o;
        }
    }
    return nullptr;
}

namespace {
bool Within(const Object* o, const Object* root) {
    for (; o; o = o->Parent()) {
        if (o == root) return true;
    }
    return false;
}
}  // namespace

void UiEvents::NotePanels(World& world) {
    // A panel is on screen while its object is switched on in the hierarchy
    // and its Panel is enabled; one that leaves the screen and comes back has
    // appeared again. Which panels are on screen changes only with the
    // layout: while it stays, so do they and the times they appeared.
    const uint64_t version = World::LayoutVersion();
    if (version == panelsVersion_ && &world == panelsWorld_) return;
    panelsVersion_ = version;
    panelsWorld_ = &world;
    std::unordered_map<uint64_t, double> shown;
    const double now = world.time().realTime;
    for (Object* o : world.Objects()) {
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components()) {
            const Panel* panel = AsPanel(*c);
            if (!panel || !panel->Enabled()) continue;
            auto it = panelShownAt_.find(o->Life().Key());
            shown[o->Life().Key()] = it == panelShownAt_.end() ? now : it->second;
            break;
        }
    }
    panelShownAt_ = std::move(shown);
}

const Panel* UiEvents::AsPanel(const Component& c) {
    // Whether a class is a panel is asked once per class: a cast for every
    // component of every object was most of a busy level's frame.
    const std::type_info* type = &typeid(c);
    for (const auto& [known, panel] : panelClasses_) {
        if (known == type) return panel ? dynamic_cast<const Panel*>(&c) : nullptr;
    }
    const auto* panel = dynamic_cast<const Panel*>(&c);
    panelClasses_.emplace_back(type, panel != nullptr);
    return panel;
}

double UiEvents::PanelShownAt(const Object& o) const {
    // Only panels above the control count: a panel that is itself the
    // control (a word of a question that lights up to be tapped) is pressed
    // like any button.
    double latest = -1;
    for (const Object* at = o.Parent(); at; at = at->Parent()) {
        if (auto it = panelShownAt_.find(at->Life().Key()); it != panelShownAt_.end()) latest = std::max(latest, it->second);
    }
    return latest;
}

void UiEvents::ForgetShownPanels() {
    panelShownAt_.clear();
    panelsVersion_ = 0;
}

void UiEvents::Down(World& world, int finger, Vec2 p) {
    UiElement* hit = HitTest(world, p);
    // An open modal panel keeps every press that is not on its own controls,
    // so nothing under it or beside it reacts (and no second panel opens).
    if (Object* modal = OpenModal(world); modal && hit && !Within(&hit->object(), modal)) hit = nullptr;
    const double now = world.time().realTime;
    // A panel that has only just appeared takes no press yet: the tap was
    // meant for what was there before it. The press is kept by nothing, so
    // nothing under the panel reacts either.
    if (hit) {
        double shownAt = PanelShownAt(hit->object());
        if (shownAt >= 0 && now - shownAt < kPanelSettle - 1e-9) hit = nullptr;
    }
    pressed_[finger] = Press{Handle<UiElement>(hit), false, now};
    auto* field = dynamic_cast<InputField*>(hit);
    if (finger == -1 || field) {
        if (focused_ && focused_.get() != field) focused_->SetFocused(false);
        focused_ = field;
        if (field && field->interactable) field->SetFocused(true);
    }
    if (!hit) return;
    for (const auto& c : hit->object().Components()) {
        if (c->ActiveAndEnabled()) c->PointerPressed();
    }
}

void UiEvents::Up(World& world, int finger, Vec2 p) {
    auto it = pressed_.find(finger);
    if (it == pressed_.end()) return;
    Handle<UiElement> pressed = it->second.on;
    bool cancelled = it->second.cancelled;
    double at = it->second.at;
    pressed_.erase(it);
    if (!pressed) return;
    for (const auto& c : pressed->object().Components()) {
        if (c->ActiveAndEnabled()) c->PointerReleased();
    }
    // A press counts when the pointer is released over the control it went
    // down on, while nothing hides it: no modal panel has opened over it
    // since, and its own panel has not left the screen and come back (a
    // press that began before a panel appeared is not that panel's).
    if (cancelled || !pressed || HitTest(world, p) != pressed.get()) return;
    if (Object* modal = OpenModal(world); modal && !Within(&pressed->object(), modal)) return;
    if (PanelShownAt(pressed->object()) > at) return;
    auto* button = dynamic_cast<Button*>(pressed.get());
    auto* toggle = dynamic_cast<Toggle*>(pressed.get());
    // Every press a player makes is heard, on one voice for all controls.
    static const char kClickVoice = 0;
    bool live = (button && button->interactable && button->pressSound) || (toggle && toggle->interactable);
    if (live && world.audio()) world.audio()->Play(&kClickVoice, "click", 0.45f, false);
    if (button) button->Press();
    if (toggle) toggle->Press();
}

void UiEvents::CancelPresses() {
    for (auto& [finger, press] : pressed_) press.cancelled = true;
}

void UiEvents::Run(World& world, const InputState& in) {
    NotePanels(world);
    if (in.PointerWentDown()) Down(world, -1, in.PointerPosition());
    if (in.PointerHeld()) {
        auto it = pressed_.find(-1);
        if (it != pressed_.end() && it->second.on && !it->second.cancelled) {
            for (const auto& c : it->second.on->object().Components()) {
                if (c->ActiveAndEnabled()) c->PointerDragged();
            }
        }
    }
    if (in.PointerWentUp()) Up(world, -1, in.PointerPosition());
    for (const Touch& t : in.Touches()) {
        // A touch that is also the primary pointer (the mouse, or the first
        // finger) was pressed as the pointer above; its release is then
        // ignored too, as no press is recorded for its finger.
        if (t.phase == TouchPhase::Began && in.PointerWentDown() && t.position == in.PointerPosition()) continue;
        if (t.phase == TouchPhase::Began) Down(world, t.fingerId, t.position);
        if (t.phase == TouchPhase::Ended) Up(world, t.fingerId, t.position);
    }
    if (focused_ && focused_->ActiveAndEnabled()) {
        focused_->TakeInput(in);
    }
}

}  // namespace knack
