// Level 10: survive a 60-second rain of swords that fall from seven places.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// Counts down 60 s on its label and drops a copy of the sword template from
/// a random one of the first seven spawn places about every 1.5 s; the level
/// is finished once the count reaches zero.
class LevelTen : public knack::Component {
public:
    static constexpr int kPlaces = 7;  ///< spawn places used (index 0 to 6)

    std::vector<knack::ObjRef> spawnPosition;  ///< where swords appear; at least 7
    knack::ObjRef sword;                       ///< the sword template (switched off, with a RigidBody)
    float timer = 0;                           ///< seconds since the last sword
    float mainTimer = 60;                      ///< seconds left to survive
    knack::Ref<knack::Label> mainTimerText;    ///< the countdown label
    knack::Ref<knack::AudioSource> complete;   ///< the completion sound

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// The label's text for `secondsLeft` ("Time Left: 60").
    static std::string TimerText(float secondsLeft);

private:
    void DropSword();
    bool fallen = false;
    bool completeBool = true;
    long shownWhole_ = LONG_MIN;  ///< the whole seconds timerText_ shows (none yet)
    std::string timerText_;
};

}  // namespace game
