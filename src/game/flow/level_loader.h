// The menu's level loader: labels the start button, starts the game at the
// saved level, and, surviving every scene load, records in "level" each level
// scene it sees loaded. Exactly one loader records: every visit of the menu
// brings a new one, which takes over from (and removes) the one before, so a
// level entered after twenty menu visits is saved once, not twenty-one times.
// Classes: LevelLoader, StartOverControl.
#pragma once

#include <array>
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

class LevelLoader : public knack::Component {
public:
    knack::Ref<knack::Label> begin;         ///< the start button's caption
    knack::Ref<knack::Button> beginButton;  ///< the start button (its press is bound to Begin)

    /// Loads the scene of the saved level; the argument is not used.
    void Begin(int lvl);
    /// Resets the progress to 0, saves, and loads "Menu".
    void StartOver();
    /// What StartOver does, for a control in a scene that holds no loader
    /// (the end scene): resets through `from`'s store and world.
    static void ResetProgress(knack::Component& from);

    void Created() override;
    void BeforeFirstFrame() override;
    void EveryFrame() override;

private:
    /// Records each level scene that is loaded and not yet handled.
    void HandleLoadedScenes();

    /// Scenes "1" to "20" and "LAST" this loader has already handled.
    std::array<bool, 21> handled_{};
    std::string seenScene_;  ///< the active scene when last looked at
    std::string authoredCaption_;  ///< the start caption as the scene has it ("Play")
    /// Labels the start button by the progress stored now: "Continue" from 2 on.
    void ShowProgress();
};

/// The start-over control of a scene without a loader (the end scene): its
/// press resets the progress and returns to the menu, like the menu's own
/// start-over button, without bringing a second recording loader.
class StartOverControl : public knack::Component {
public:
    void StartOver() { LevelLoader::ResetProgress(*this); }
};

}  // namespace game
