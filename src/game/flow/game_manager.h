// Counts the game's starts and hands the count to the rate prompt; plus the
// rate-panel rule of the levels that ask for a rating.
#pragma once

#include <string>

#include "platform/rate_prompt.h"
#include "platform/scene.h"

namespace game {

class GameManager : public knack::Component {
public:
    knack::Ref<knack::RatePrompt> rateGame;  ///< the prompt to initialise

    /// Adds one to "gameOpenCounter" (not saved here) and initialises the prompt.
    void Init();
    void BeforeFirstFrame() override { Init(); }
};

/// The rate-panel rule, run every frame by the controllers of "5", "7",
/// "12" and "16": while `scene` is loaded, `time` grows by the frame time;
/// from 10 s on, while "isAppRated" reads 0, `ratePanel` is shown on every
/// frame (so it comes back at once if something hides it); once the game is
/// rated a shown panel is hidden. The panel's close control folds it
/// (RateStrip) without hiding it.
void RatePanelRule(knack::Component& controller, const std::string& scene, float& time, const knack::ObjRef& ratePanel);

}  // namespace game
