// The level-complete sequence that every level controller finishes with:
// completion feedback at once, a wait of game time, then the next scene.
// It never writes the store; the level loader records the new scene itself.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/scene.h"

namespace game {

/// The completion feedback a controller gives.
enum class Feedback {
    Play,      ///< play the completion sound
    PlayOnce,  ///< play it only while the guard is true, then clear the guard
    SwitchOn,  ///< switch the completion source on (it plays when switched on)
    None,      ///< the controller gave its feedback itself
};

/// How one controller finishes its level.
struct Completion {
    Feedback feedback = Feedback::Play;
    float wait = 0.5f;   ///< seconds of game time between feedback and load
    std::string next;    ///< scene to load by name; empty: the next scene by build
};

/// Gives the feedback at once: plays, plays once (clearing `*guard`), or
/// switches the source on. A missing source is skipped.
void GiveFeedback(knack::AudioSource* sound, Feedback feedback, bool* guard);

/// Loads the scene that follows: `next` by name, or the active scene's build
/// index plus 1 when `next` is empty.
void LoadNextScene(knack::World& world, const std::string& next);

/// The whole sequence as a routine to start on the controller:
///   controller.StartRoutine(CompleteLevel(controller, completed, &ding, {...}));
/// `guard` may be null unless the feedback is PlayOnce.
knack::Routine CompleteLevel(knack::Component& controller, knack::Ref<knack::AudioSource> sound, bool* guard,
                             Completion how);

}  // namespace game
