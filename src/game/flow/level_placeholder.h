// Stands in for a level whose riddle is not built yet: a "Next" control
// finishes it with the shared level-complete sequence, so the whole road from
// the menu to the end scene can be played.
#pragma once

#include "game/flow/level_complete.h"

namespace game {

class LevelPlaceholder : public knack::Component {
public:
    knack::Ref<knack::AudioSource> completed;  ///< completion sound
    float wait = 0.5f;                         ///< seconds before the next scene

    /// Plays the sound, waits, and loads the next scene by build.
    void Finish();
};

}  // namespace game
