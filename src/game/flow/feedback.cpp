#include "game/flow/feedback.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/audio.h"
#include "platform/declare.h"
#include "platform/drawing.h"
#include "platform/ui.h"

namespace game {

void PlayCue(knack::World& world, const std::string& clip, float volume) {
    knack::AudioService* audio = world.audio();
    if (!audio) return;
    // One voice per cue, so a fast run of ticks or hops never piles up.
    static std::map<std::string, char> voices;
    audio->Play(&voices[clip], clip, volume, false);
}

void CountdownTick(knack::World& world, float before, float after, float lastSeconds) {
    if (after <= 0 || after >= lastSeconds || before <= after) return;
    if (std::ceil(after) < std::ceil(before)) PlayCue(world, "tick", 0.5f);
}

// ---------------------------------------------------------------------------
// Where a flash goes

namespace {

/// Something the scene shows, in game-view pixels, and how much covering it
/// costs per pixel.
struct Shown {
    knack::Rect rect;
    float weight;
};

// Covering words hurts most, then controls and pictures; a plain shape (a
// floor, a wall, a safe's body) only a little, so a flash prefers open sky.
constexpr float kWords = 10, kThings = 6, kShapes = 0.3f;
// Pixels of distance from the preferred place that weigh as one covered pixel.
constexpr float kDistanceWeight = 2;
// The preferred centre: a little above the middle of the view.
constexpr knack::Vec2 kPreferred{knack::kViewWidth / 2, 430};
// The level frame's top bar (question, level number, buttons) starts here.
constexpr float kTopBar = 636;
constexpr float kMargin = 20;

float Overlap(const knack::Rect& a, const knack::Rect& b) {
    float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

knack::Rect SpriteRect(const knack::Sprite& s, const knack::CameraView& cam) {
    const knack::Transform& t = s.object().transform();
    knack::Vec3 scale = t.LossyScale();
    float sx = std::abs(scale.x), sy = std::abs(scale.y);
    knack::Vec2 lo{-s.size.x / 2, -s.size.y / 2}, hi{s.size.x / 2, s.size.y / 2};
    if (s.shape == knack::SpriteShape::Polygon && !s.points.empty()) {
        lo = hi = s.points.front();
        for (knack::Vec2 p : s.points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
    }
    float upp = cam.UnitsPerPixel();
    knack::Vec2 c = cam.WorldToScreen(t.Position());
    return {c.x + lo.x * sx / upp, c.y + lo.y * sy / upp, (hi.x - lo.x) * sx / upp, (hi.y - lo.y) * sy / upp};
}

std::vector<Shown> WhatTheSceneShows(const knack::World& world) {
    std::vector<Shown> shown;
    const knack::CameraView cam = world.MainCamera();
    for (knack::Object* o : world.Objects()) {
        if (!o->ActiveInHierarchy() || o->PendingRemoval() || o->Id() == kOutcomeId) continue;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* label = dynamic_cast<const knack::Label*>(c.get())) {
                if (!label->text.empty()) shown.push_back({label->rect, kWords});
            } else if (auto* field = dynamic_cast<const knack::InputField*>(c.get())) {
                shown.push_back({field->rect, kWords});
            } else if (auto* ui = dynamic_cast<const knack::UiElement*>(c.get())) {
                shown.push_back({ui->rect, kThings});
            } else if (auto* sprite = dynamic_cast<const knack::Sprite*>(c.get())) {
                if (sprite->color.a <= 0) continue;
                float weight = sprite->shape == knack::SpriteShape::Text    ? kWords
                               : sprite->shape == knack::SpriteShape::Emoji ? kThings
                                                                            : kShapes;
                shown.push_back({SpriteRect(*sprite, cam), weight});
            }
        }
    }
    return shown;
}

}  // namespace

knack::Rect FreeSpot(const knack::World& world, float w, float h) {
    const std::vector<Shown> shown = WhatTheSceneShows(world);
    knack::Rect best{kPreferred.x - w / 2, kPreferred.y - h / 2, w, h};
    float bestCost = -1;
    for (float y = kMargin; y + h <= kTopBar; y += 12) {
        for (float x = kMargin; x + w <= knack::kViewWidth - kMargin; x += 40) {
            knack::Rect r{x, y, w, h};
            knack::Vec2 c = r.Center();
            float cost = kDistanceWeight * (std::abs(c.x - kPreferred.x) + std::abs(c.y - kPreferred.y));
            for (const Shown& s : shown) cost += s.weight * Overlap(r, s.rect);
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = r;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// The outcome flash

namespace {

constexpr float kFlashWidth = 440, kFlashHeight = 112;

/// The flash's words with a soft shadow under them, so that they read on a
/// busy picture too. Returns the object, or null when an outcome is shown.
knack::Object* Flash(knack::World& world, const std::string& words, knack::Color color, float fontSize) {
    // A controller may finish again while it waits for the load: one flash.
    if (world.FindById(kOutcomeId)) return nullptr;
    const knack::Rect spot = FreeSpot(world, kFlashWidth, kFlashHeight);
    knack::Object* flash = world.CreateObject(kOutcomeId);
    knack::Vec3 at = world.MainCamera().ScreenToWorld(spot.Center());
    flash->transform().SetPosition({at.x, at.y, 0});
    for (bool shadow : {true, false}) {
        auto* label = flash->Add<knack::Label>();
        label->rect = shadow ? knack::Rect{spot.x + 4, spot.y - 4, spot.w, spot.h} : spot;
        label->text = words;
        label->fontSize = fontSize;
        label->bold = true;
        label->color = shadow ? knack::Color{0, 0, 0, 0.45f} : color;
    }
    return flash;
}

}  // namespace

void Celebrate(knack::World& world) {
    knack::Object* party = Flash(world, "Solved!", {1, 0.84f, 0.3f, 1}, 88);
    if (!party) return;
    auto* confetti = party->Add<knack::ParticleSystem>();
    confetti->preset = knack::ParticlePreset::Confetti;
    confetti->rate = 90;
    confetti->speed = 6;
    confetti->lifetime = 1.4f;
    confetti->size = 0.18f;
    confetti->area = {6, 0.5f};
    confetti->loop = false;
    confetti->layer = 50;
    confetti->Play();
}

void ShowSkipped(knack::World& world) { Flash(world, "Skipped", {0.8f, 0.84f, 0.88f, 1}, 80); }

// ---------------------------------------------------------------------------
// Solved looks

void SolvedLook::Show() {
    if (auto* sprite = object().Get<knack::Sprite>()) {
        if (!emoji.empty()) sprite->emoji = emoji;
        if (size.x > 0 && size.y > 0) sprite->size = size;
    }
    shown_ = true;
}

void ShowSolvedLooks(knack::World& world) {
    for (SolvedLook* look : world.FindAll<SolvedLook>()) look->Show();
}

namespace {
const auto kSolvedLook = knack::Declare<SolvedLook>("SolvedLook")
    .Field("emoji", &SolvedLook::emoji)
    .Field("size", &SolvedLook::size)
    .Check([](const SolvedLook& l) -> knack::Status {
        if (l.emoji.empty() && !(l.size.x > 0 && l.size.y > 0)) {
            return knack::Status::Fail("a solved look needs an emoji, a size of two positive numbers, or both");
        }
        if ((l.size.x != 0 || l.size.y != 0) && !(l.size.x > 0 && l.size.y > 0)) {
            return knack::Status::Fail("size is the solved width and height in world units: two positive numbers (or leave it out)");
        }
        return knack::Status::Ok();
    });
}  // namespace

}  // namespace game
