// The hint panel of a level: the hint button unlocks when a video can be
// shown, its first press shows the level's hint (or skips the hint-less
// levels at once), and its second press skips the level.
#pragma once

#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

class HintScript : public knack::Component {
public:
    /// The hint component of the loaded level; empty once it is gone.
    static knack::Ref<HintScript> instance;

    knack::Ref<knack::Label> hintText;        ///< rich-text label inside the panel
    knack::ObjRef hintPanel;                  ///< the panel, shown and hidden as a whole
    knack::Ref<knack::Button> hintButton;     ///< the hint button
    knack::Ref<knack::Label> hintButtonText;  ///< its caption; receives "SKIP"
    knack::ObjRef closeHint;                  ///< the close control

    void OpenHint();
    void AvailableAd();
    void FailAd();
    void SkipButton();
    void OpenLevel5Hint();
    void OpenLevel7Hint();
    void OpenLevel12Hint();
    void OpenLevel16Hint();
    void CloseLevel5Hint();
    void CloseLevel7Hint();

    void Created() override;
    void BeforeFirstFrame() override;

    /// The hint of a scene: its text, "" for the hint-less levels that skip,
    /// or null when the scene has no row.
    static const char* HintFor(const std::string& scene);

    /// Seconds the "Solved!" or "Skipped" moment of a level left by its first
    /// press lasts before the next scene.
    static constexpr float kLeaveMoment = 1.0f;
    /// True in the levels without a hint, whose first press skips.
    bool SkipsAtOnce() const;

private:
    knack::Routine Skip();
    knack::Routine LeaveLevel(bool solved);
    void PromiseNextScene();
    /// What the button says when no notice is on it: "SKIP" once a press
    /// skips, "HINT" before.
    const char* RestingCaption() const;
    knack::Routine AdFail();
    knack::Routine WaitOpen5();
    knack::Routine WaitOpen7();
    knack::Routine WaitOpen12();
    knack::Routine WaitOpen16();
    knack::Routine WaitOpen(int level);
    void SetButtonHandler(const std::string& remove, const std::string& add);

    bool skipping_ = false;  ///< OpenHint has run: a press now skips
};

}  // namespace game
