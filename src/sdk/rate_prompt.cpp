// The rate prompt's panel is built by the component itself, as controls on
// child objects, so a scene only places one RatePrompt.
#include "platform/rate_prompt.h"

#include <algorithm>

#include "platform/declare.h"
#include "platform/input.h"
#include "platform/store.h"

namespace knack {

namespace {
const char* const kRemindKey = "remindRating";
const char* const kRatedKey = "isAppRated";

void AddLabel(Object& o, Rect rect, const std::string& text, float size, bool bold) {
    auto* l = o.Add<Label>();
    l->rect = rect;
    l->text = text;
    l->fontSize = size;
    l->bold = bold;
}

Object* MakeLabel(World& w, const std::string& id, Object* parent, Rect rect, const std::string& text, float size,
                  bool bold = false) {
    Object* o = w.CreateObject(id, parent);
    AddLabel(*o, rect, text, size, bold);
    return o;
}

/// A button with its caption, bold, on the same rectangle.
Object* MakeButton(World& w, const std::string& id, Object* parent, Rect rect, Color color, const std::string& caption,
                   float size) {
    Object* o = w.CreateObject(id, parent);
    auto* b = o->Add<Button>();
    b->rect = rect;
    b->color = color;
    AddLabel(*o, rect, caption, size, true);
    return o;
}
}  // namespace

void RatePrompt::Created() { Build(); }

void RatePrompt::Build() {
    World& w = world();
    Object* panel = w.CreateObject("ratePrompt.panel", &object());
    auto* back = panel->Add<Panel>();
    back->rect = {340, 150, 600, 420};
    back->color = {0.07f, 0.09f, 0.16f, 0.94f};
    back->modal = true;  // one prompt at a time: nothing else is pressed while it asks
    MakeLabel(w, "ratePrompt.title", panel, {360, 480, 560, 64}, "Enjoying the game?", 44, true);
    MakeLabel(w, "ratePrompt.text", panel, {360, 430, 560, 44}, "Tap the stars to rate it.", 28);
    Handle<RatePrompt> self(this);
    for (int i = 0; i < 5; ++i) {
        Object* star = MakeButton(w, "ratePrompt.star" + std::to_string(i + 1), panel,
                                  {415.0f + 92.0f * static_cast<float>(i), 310, 80, 80}, {0.2f, 0.24f, 0.36f, 1},
                                  "\u2606", 56);
        star->Get<Button>()->onPress.Add("Star", [self, i] {
            if (self && self->PressCounts()) self->Star(i + 1);
        });
        starLabels_.emplace_back(star->Get<Label>());
    }
    Object* rate = MakeButton(w, "ratePrompt.rateNow", panel, {380, 180, 240, 72}, {0.09f, 0.64f, 0.29f, 1},
                              "RATE NOW", 32);
    rate->Get<Button>()->onPress.Add("RateNow", [self] {
        if (self && self->PressCounts()) self->RateNow();
    });
    Object* later = MakeButton(w, "ratePrompt.later", panel, {660, 180, 240, 72}, {0.28f, 0.33f, 0.41f, 1},
                               "LATER", 32);
    later->Get<Button>()->onPress.Add("Later", [self] {
        if (self && self->PressCounts()) self->Later();
    });
    panel->SetActive(false);
    panel_ = panel;
}

bool RatePrompt::PanelShown() const { return panel_ && panel_->ActiveSelf(); }

void RatePrompt::Init(int gameOpenCounter) {
    int remind = store().Get(kRemindKey, RatePromptSettingsOf(world()).remindAfter);
    bool rated = store().Get(kRatedKey, 0) != 0;
    log().Line("Game open: " + std::to_string(gameOpenCounter) + ", remind rating: " + std::to_string(remind) +
               ", is app rated: " + (rated ? "True" : "False"));
    wanted_ = gameOpenCounter >= remind && !rated;
    if (!wanted_ && panel_) panel_->SetActive(false);
    if (wanted_ && !PanelShown()) ShowIfClear();
}

void RatePrompt::ShowIfClear() {
    if (!panel_ || OtherPanelShown()) return;
    panel_->SetActive(true);
    shownAt_ = time().gameTime;
}

bool RatePrompt::OtherPanelShown() const {
    for (Object* o : world().Objects()) {
        if (!o->ActiveInHierarchy()) continue;
        bool own = false;
        for (const Object* up = o; up && !own; up = up->Parent()) own = up == panel_.get();
        if (own) continue;
        for (Panel* p : o->GetAll<Panel>()) {
            if (p->Enabled() && p->catchesPointer) return true;
        }
    }
    return false;
}

void RatePrompt::NotePressStarts() {
    const double now = time().gameTime;
    if (input().PointerWentDown()) pointerDownAt_ = now;
    for (const Touch& t : input().Touches()) {
        if (t.phase == TouchPhase::Began) fingerDownAt_[t.fingerId] = now;
        if (t.phase == TouchPhase::Ended) fingerDownAt_.erase(t.fingerId);
    }
}

bool RatePrompt::PressCounts() const {
    // Presses are handled before this prompt's frame step, so a press that
    // began in this very frame is not noted yet: it began now.
    const double now = time().gameTime;
    const double from = shownAt_ + kSettleSeconds - 1e-6;
    bool released = false, early = false;
    if (input().PointerWentUp()) {
        released = true;
        double began = input().PointerWentDown() ? now : pointerDownAt_;
        early = early || began < from;
    }
    for (const Touch& t : input().Touches()) {
        if (t.phase != TouchPhase::Ended) continue;
        released = true;
        auto it = fingerDownAt_.find(t.fingerId);
        double began = it != fingerDownAt_.end() ? it->second : -1e9;  // down before this prompt saw it
        early = early || began < from;
    }
    return !released || !early;
}

void RatePrompt::Star(int stars) {
    stars_ = std::clamp(stars, 1, 5);
    ShowStars();
}

void RatePrompt::ShowStars() {
    for (size_t i = 0; i < starLabels_.size(); ++i) {
        if (starLabels_[i]) starLabels_[i]->text = static_cast<int>(i) < stars_ ? "\u2605" : "\u2606";
    }
}

void RatePrompt::RateNow() {
    wanted_ = false;
    // A happy player goes to the store page, an unhappy one to the feedback
    // mail; either way the player has rated and is not asked again.
    store().Set(kRatedKey, 1);
    (void)store().Save();
    if (panel_) panel_->SetActive(false);
}

void RatePrompt::Later() {
    wanted_ = false;
    int every = RatePromptSettingsOf(world()).remindAfter;
    store().Set(kRemindKey, store().Get(kRemindKey, every) + every);
    (void)store().Save();
    if (panel_) panel_->SetActive(false);
}

void RatePrompt::EveryFrame() {
    NotePressStarts();
    // Asked for while another panel was shown: it opens once that one has
    // gone. One that comes over it sends it away until then.
    if (wanted_ && !PanelShown()) ShowIfClear();
    if (PanelShown() && OtherPanelShown()) panel_->SetActive(false);

    // Like the level loader's wipe, this one asks for the capital letter: the
    // prompt also sits in levels, where a stray k must not erase the progress.
    if (input().KeyWentDown(Key::K) && input().ShiftHeld()) {
        store().DeleteAll();
        (void)store().Save();
        log().Line("Deleted key");
        ShowNotice(world(), "Saved progress wiped");
    }
}

namespace {
const auto kDeclared = Declare<RatePrompt>("RatePrompt")
    .Op("Init", &RatePrompt::Init)
    .Op("Star", &RatePrompt::Star)
    .Op("RateNow", &RatePrompt::RateNow)
    .Op("Later", &RatePrompt::Later);
}  // namespace

}  // namespace knack
