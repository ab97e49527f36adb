// Particle effects: the particles each ParticleSystem has emitted, moved on by
// game time. The renderer steps them once per drawn frame, before drawing, and
// then only reads them; the effects keep their own random numbers, so drawing
// never changes the game's.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/drawing.h"
#include "platform/scene.h"

namespace knack {

class ParticleEffects {
public:
    struct Particle {
        Vec2 p, v;
        float age = 0, life = 1, size = 0.1f, angle = 0, spin = 0;
        Color c;
    };

    /// Advances the effect of every system in `shown` by `dt` seconds: new
    /// plays burst, continuous presets emit, particles move and age. Effects of
    /// systems not shown (removed, hidden or switched off) are dropped.
    void Step(const std::vector<ParticleSystem*>& shown, float dt);
    /// The live particles of a system (empty when it has none).
    const std::vector<Particle>& Of(const ParticleSystem& ps) const;
    int Count(const ParticleSystem* ps) const;

private:
    struct Effect {
        Handle<ParticleSystem> system;
        std::vector<Particle> particles;
        int seenPlays = 0;
        float emitCarry = 0;
        float playingFor = 0;
        uint32_t seed = 0x9E3779B9u;
    };
    static void Advance(Effect& e, ParticleSystem& ps, float dt);
    static float Rand(Effect& e, float lo, float hi);
    static void Emit(Effect& e, const ParticleSystem& ps, Vec2 origin, int count);

    std::map<const ParticleSystem*, Effect> effects_;
    uint32_t begun_ = 0;  // effects begun so far (part of each one's seed)
};

}  // namespace knack
