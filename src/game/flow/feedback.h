// Small pieces of feedback that many controllers share: short synthesised
// cues, the tick of a countdown's last seconds, and the celebration of a
// solved level. Each is silent or invisible where the engine has no sound or
// no picture; none waits or delays anything.
#pragma once

#include <string>

#include "platform/scene.h"

namespace game {

/// Plays the engine's sound `clip` once, without a source object. A cue
/// started again cuts its previous play short.
void PlayCue(knack::World& world, const std::string& clip, float volume = 0.6f);

/// Ticks once each time the time left goes from `before` to `after` seconds
/// past a whole second of the countdown's last `lastSeconds` (5, 4, ... 1).
void CountdownTick(knack::World& world, float before, float after, float lastSeconds = 5);

/// A solved level for the eyes: a confetti burst over the view and a
/// "Solved!" flash, both gone with the scene. Once per scene.
void Celebrate(knack::World& world);

}  // namespace game
