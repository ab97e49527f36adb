// Level 1: the character reaches the door on the ledge by steps made of
// dragged words.
#pragma once

#include "platform/audio.h"
#include "platform/scene.h"

namespace game {

class LevelOne : public knack::Component {
public:
    knack::Ref<knack::AudioSource> completed;  ///< the completion sound

    void TriggerBegan(const knack::Contact& c) override;
};

}  // namespace game
