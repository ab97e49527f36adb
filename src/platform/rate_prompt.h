// The rate-the-app prompt: a component that, once initialised with the start
// count, shows its panel (stars, rate now, later) when the reminder count is
// reached and the game is not rated. It shares "remindRating" and
// "isAppRated" with the game. The K key deletes every key of the store.
//
// It never opens over another panel (the settings, the level list): it waits
// until none is shown. And it takes no press the player did not aim at it: a
// press that began before the panel appeared, or in its first 0.3 s (a click
// meant for the button under it), does nothing.
#pragma once

#include <map>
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
    /// True while the counts ask for the panel: shown, or waiting for another
    /// panel to close.
    bool Wanted() const { return wanted_; }
    /// How long after the panel appears a press begun on it starts to count.
    static constexpr double kSettleSeconds = 0.3;
    int Stars() const { return stars_; }
    /// The root object of the panel (built when the component is created).
    Object* PanelObject() const { return panel_.get(); }

    void Created() override;
    void EveryFrame() override;

private:
    void Build();
    void ShowStars();
    /// Shows the panel now (when no other panel is shown) and notes when.
    void ShowIfClear();
    /// A shown panel of the scene other than this prompt's own (a notice,
    /// which lets presses through, is none).
    bool OtherPanelShown() const;
    /// Whether the press being released now may act on the panel: it began
    /// while the panel was shown, at least kSettleSeconds after it appeared.
    /// A press made by code (no pointer or finger released) always may.
    bool PressCounts() const;
    /// When the pointer and each finger last went down (game time).
    void NotePressStarts();

    ObjRef panel_;
    std::vector<Handle<Label>> starLabels_;
    int stars_ = 0;
    bool wanted_ = false;
    double shownAt_ = 0;
    double pointerDownAt_ = -1e9;          // before anything this prompt saw
    std::map<int, double> fingerDownAt_;   // by finger id
};

}  // namespace knack
