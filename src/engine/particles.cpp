/*
 * Simulates the particles of the systems that are shown. Step finds or starts an effect for each
 * system, has Advance emit and move its particles, then drops the effects of systems absent from
 * the list. Emit gives new particles their start values by preset, drawing from the effect's own
 * seed, and Of and Count read the result between steps.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/fnv1a.h"

namespace knack {

namespace {

constexpr float kPi = 3.14159265358979f;

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

void ParticleEffects::Step(const std::vector<ParticleSystem*>& shown, float dt) {
    std::set<const ParticleSystem*> stepped;
    for (ParticleSystem* ps : shown) {
        Effect& e = effects_[ps];
        // An entry without a system starts from a blank Effect, so nothing left under the same
        // address carries over.
        if (!e.system) {
            e = Effect{};
            e.system = ps;
            // From the object's id and the order effects began in, so a run's
            // picture is the same every time it is played.
            uint32_t h = Fnv1a32(ps->object().Id());
            e.seed ^= (h ^ ++begun_) * 2654435761u;
            // Xorshift never leaves 0, so a zero seed would make each Rand return its lower bound.
            if (e.seed == 0) e.seed = 1;
        }
        Advance(e, *ps, dt);
        stepped.insert(ps);
    }
    // Missing from a single call is enough to lose an effect's particles; when shown again, the
    // system begins anew with another seed.
    for (auto it = effects_.begin(); it != effects_.end();) {
        if (!it->second.system || !stepped.count(it->first)) it = effects_.erase(it);
        else ++it;
    }
}

const std::vector<ParticleEffects::Particle>& ParticleEffects::Of(const ParticleSystem& ps) const {
    // Gives unknown systems an empty list to refer to. A reference to a real list should not be
    // kept across Step, which changes or erases it.
    static const std::vector<Particle> kNone;
    auto it = effects_.find(&ps);
    return it == effects_.end() ? kNone : it->second.particles;
}

int ParticleEffects::Count(const ParticleSystem* ps) const {
    auto it = effects_.find(ps);
    return it == effects_.end() ? 0 : static_cast<int>(it->second.particles.size());
}

void ParticleEffects::Advance(Effect& e, ParticleSystem& ps, float dt) {
    Vec2 origin = ps.transform().Position().xy();
    bool continuous = ps.preset == ParticlePreset::Rain || ps.preset == ParticlePreset::Smoke;
    // Comparing counts notices a Play made while the system was still playing. The clock and carry
    // restart, but particles in flight stay. For bursts `rate` is a number of particles, at least
    // one, not a rate per second.
    if (ps.PlayCount() != e.seenPlays) {
        e.seenPlays = ps.PlayCount();
        e.playingFor = 0;
        e.emitCarry = 0;
        // Bursts fire once for each Play.
        if (!continuous) Emit(e, ps, origin, std::max(1, static_cast<int>(ps.rate)));
    }
    if (ps.IsPlaying() && continuous && (ps.loop || e.playingFor < ps.lifetime)) {
        // The carry saves fractions of a particle between steps: rate 50 at dt 0.03 adds 1.5, so
        // one is emitted and 0.5 kept, and the next step reaches 2 and emits two.
        e.emitCarry += ps.rate * dt;
        int n = static_cast<int>(e.emitCarry);
        e.emitCarry -= static_cast<float>(n);
        Emit(e, ps, origin, n);
    }
    if (ps.IsPlaying()) e.playingFor += dt;

    float gravity = ps.preset == ParticlePreset::Blood ? -9.8f : ps.preset == ParticlePreset::Sparks || ps.preset == ParticlePreset::Confetti ? -4.0f
                  : ps.preset == ParticlePreset::Burst ? -2.0f : 0.0f;
    for (Particle& p : e.particles) {
        p.age += dt;
        p.v.y += gravity * dt;
        // Air drag: dt 0.1 keeps 0.85 of the speed. The floor at 0 stops a dt above 2/3 from
        // reversing the motion.
        if (ps.preset == ParticlePreset::Confetti) p.v = p.v * std::max(0.0f, 1 - 1.5f * dt);
        p.p += p.v * dt;
        p.angle += p.spin * dt;
    }
    std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.life; });
}

float ParticleEffects::Rand(Effect& e, float lo, float hi) {
    // xorshift: the effects keep their own numbers, so drawing never changes
    // what the game's random numbers are.
    e.seed ^= e.seed << 13;
    e.seed ^= e.seed >> 17;
    e.seed ^= e.seed << 5;
    // Uses the low 24 bits, so both `lo` and `hi` can come out.
    return lo + (hi - lo) * static_cast<float>(e.seed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleEffects::Emit(Effect& e, const ParticleSystem& ps, Vec2 origin, int count) {
    static const Color kConfetti[] = {{0.98f, 0.34f, 0.36f, 1}, {0.99f, 0.78f, 0.2f, 1}, {0.3f, 0.8f, 0.45f, 1},
                                      {0.3f, 0.6f, 1, 1}, {0.75f, 0.45f, 0.95f, 1}};
    // At 4000 particles the rest of the count is dropped, not saved for later.
    for (int i = 0; i < count && e.particles.size() < 4000; ++i) {
        Particle p;
        p.p = origin + Vec2{Rand(e, -ps.area.x / 2, ps.area.x / 2), Rand(e, -ps.area.y / 2, ps.area.y / 2)};
        p.life = ps.lifetime * Rand(e, 0.7f, 1.0f);
        p.size = ps.size * Rand(e, 0.7f, 1.3f);
        p.c = ps.color;
        // Drawn for every preset, even those that replace or ignore it. Adding, removing or
        // reordering draws shifts the later numbers and changes the picture of a repeated run.
        float a = Rand(e, 0, 2 * kPi);
        float sp = ps.speed * Rand(e, 0.4f, 1.0f);
        if (ps.preset == ParticlePreset::Rain) {
            // Rain starts along the top edge of the area, replacing the random height.
            p.p.y = origin.y + ps.area.y / 2;
            p.v = {ps.speed * 0.08f, -ps.speed * Rand(e, 0.9f, 1.2f)};
        } else if (ps.preset == ParticlePreset::Blood) {
            a = kPi / 2 + Rand(e, -1.1f, 1.1f);
            p.v = {std::cos(a) * sp, std::sin(a) * sp};
            p.c = Mix(ps.color, {0.3f, 0, 0, ps.color.a}, Rand(e, 0, 0.4f));
        } else if (ps.preset == ParticlePreset::Sparks) {
            sp = ps.speed * Rand(e, 1.0f, 2.0f);
            p.v = {std::cos(a) * sp, std::sin(a) * sp};
            p.life *= 0.5f;
            p.c = Mix(ps.color, {1, 0.6f, 0.1f, 1}, Rand(e, 0, 0.6f));
        } else if (ps.preset == ParticlePreset::Confetti) {
            a = kPi / 2 + Rand(e, -0.7f, 0.7f);
            sp = ps.speed * Rand(e, 0.7f, 1.3f);
            p.v = {std::cos(a) * sp, std::sin(a) * sp};
            p.angle = Rand(e, 0, 360);
            p.spin = Rand(e, -540, 540);
            // White stands for no chosen colour and picks from the palette. The bound of 4.99
            // keeps the truncated index within 0 to 4; since Rand can return its upper bound, 5
            // could index past the end.
            if (ps.color == Color{1, 1, 1, 1}) p.c = kConfetti[static_cast<int>(Rand(e, 0, 4.99f))];
        } else if (ps.preset == ParticlePreset::Smoke) {
            p.v = {Rand(e, -0.2f, 0.2f) * ps.speed, ps.speed * Rand(e, 0.15f, 0.3f)};
        } else {  // burst
            p.v = {std::cos(a) * sp, std::sin(a) * sp};
        }
        e.particles.push_back(p);
    }
}

}  // namespace knack
