// The end scene's words: how the journey went. With every riddle solved the
// authored lines stay; otherwise it says how many riddles were solved and
// skipped, and, when levels still wait (solving level 15 leads straight
// here), how many, with a button that plays the first of them.
#pragma once

#include <string>
#include <vector>

#include "game/flow/journey.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

class EndSummary : public knack::Component {
public:
    knack::Ref<knack::Label> headline;         ///< "You finished the game!" as authored
    knack::Ref<knack::Label> summary;          ///< the line under it
    knack::ObjRef playNext;                    ///< the button that plays the first waiting level
    knack::Ref<knack::Label> playNextCaption;  ///< its caption: "Play level 16"
    /// Controls authored where the play button goes; they move down by
    /// `room` pixels when it is shown, so nothing leaves a gap when it is not.
    std::vector<knack::ObjRef> below;
    float room = 108;

    /// Plays the first level that is neither solved nor skipped, if any.
    void PlayNext();

    void BeforeFirstFrame() override;

    /// The summary line for a journey that is not all solved.
    static std::string SummaryOf(const Journey& j);

private:
    int next_ = 0;  ///< the level PlayNext plays; 0: none waits
};

}  // namespace game
