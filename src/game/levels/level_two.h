// Level 2: the character crosses the gap to the door on drawn lines before
// a 60-second countdown restarts the level.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

class LevelTwo : public knack::Component {
public:
    knack::Ref<knack::AudioSource> completed;  ///< the completion sound
    knack::Ref<knack::Label> timer;            ///< the countdown label
    float time = 60;                           ///< seconds left before the level restarts

    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;

    /// The label's text for `secondsLeft`: whole seconds, rounded to nearest.
    static std::string TimerText(float secondsLeft);
};

}  // namespace game
