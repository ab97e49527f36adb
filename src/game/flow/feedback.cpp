#include "game/flow/feedback.h"

#include <cmath>
#include <map>

#include "platform/audio.h"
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

void Celebrate(knack::World& world) {
    // A controller may finish again while it waits for the load: one party.
    if (world.FindById("celebration")) return;
    knack::Object* party = world.CreateObject("celebration");
    knack::Vec3 at = world.MainCamera().position;
    party->transform().SetPosition({at.x, at.y + 1, 0});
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
    auto* flash = party->Add<knack::Label>();
    flash->rect = {240, 300, 800, 120};
    flash->text = "Solved!";
    flash->fontSize = 88;
    flash->bold = true;
    flash->color = {1, 0.84f, 0.3f, 1};
}

}  // namespace game
