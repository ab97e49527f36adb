// The rate-the-app prompt: a component that, once initialised with the start
// count, shows its panel (stars, rate now, later) when the reminder count is
// reached and the game is not rated. It shares "remindRating" and
// "isAppRated" with the game. The K key deletes every key of the store.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace knack {

/// The prompt's configuration.
struct RatePromptSettings {
    int remindAfter = 3;          ///< starts before the first prompt, and between reminders
    std::string storeLink;        ///< where "rate now" sends a happy player
    std::string feedbackMail;     ///< where an unhappy player's feedback goes
};

/// The settings of the running game (defaults without one).
const RatePromptSettings& RatePromptSettingsOf(World& world);

class RatePrompt : public Component {
public:
    /// Reads the shared keys, logs one line, shows or hides the panel.
    void Init(int gameOpenCounter);
    /// Picks 1 to 5 stars.
    void Star(int stars);
    /// Marks the game rated and hides the panel.
    void RateNow();
    /// Asks again after the configured number of further starts.
    void Later();

    bool PanelShown() const;
    int Stars() const { return stars_; }
    /// The root object of the panel (built when the component is created).
    Object* PanelObject() const { return panel_.get(); }

    void Created() override;
    void EveryFrame() override;

private:
    void Build();
    void ShowStars();
    ObjRef panel_;
    std::vector<Handle<Label>> starLabels_;
    int stars_ = 0;
};

}  // namespace knack
