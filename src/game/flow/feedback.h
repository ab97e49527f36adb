// Small pieces of feedback that many controllers share: short synthesised
// cues, the tick of a countdown's last seconds, the "Solved!" and "Skipped"
// moments of a level that is left, and the looks a level takes on once it is
// solved. Each is silent or invisible where the engine has no sound or no
// picture; none waits or delays anything.
#pragma once

#include <string>

#include "platform/scene.h"
#include "platform/transform.h"

namespace game {

/// Plays the engine's sound `clip` once, without a source object. A cue
/// started again cuts its previous play short.
void PlayCue(knack::World& world, const std::string& clip, float volume = 0.6f);

/// Ticks once each time the time left goes from `before` to `after` seconds
/// past a whole second of the countdown's last `lastSeconds` (5, 4, ... 1).
void CountdownTick(knack::World& world, float before, float after, float lastSeconds = 5);

/// A solved level for the eyes: a confetti burst and a "Solved!" flash, both
/// gone with the scene. Once per scene.
void Celebrate(knack::World& world);

/// A level left through the hint button's skip: a "Skipped" flash, gone with
/// the scene. Nothing is shown when the level already shows its outcome.
void ShowSkipped(knack::World& world);

/// The id of the object that holds the outcome flash of either kind.
inline constexpr const char* kOutcomeId = "celebration";

/// Where a flash of `w` x `h` game-view pixels covers least of what the scene
/// shows: its labels, fields, panels, buttons, emoji and written sprites
/// first, its plain shapes after them; among equally free places, the one
/// nearest the upper middle of the view. Never over the level frame's top bar.
knack::Rect FreeSpot(const knack::World& world, float w, float h);

/// What one object of a level looks like once the level is solved: another
/// glyph and, when given, another size. Put on the object whose sprite
/// changes (the lock that opens, the face that rights itself); the level's
/// completion shows it, and it stays so until the next scene loads.
class SolvedLook : public knack::Component {
public:
    std::string emoji;       ///< the solved glyph; "" keeps the sprite's own
    knack::Vec2 size{0, 0};  ///< the solved size in world units; 0 x 0 keeps it

    /// Gives the object's sprite the solved look (again, harmlessly).
    void Show();
    bool Shown() const { return shown_; }

private:
    bool shown_ = false;
};

/// Shows every solved look of the loaded level.
void ShowSolvedLooks(knack::World& world);

}  // namespace game
