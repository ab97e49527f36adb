// The menu's level loader: labels the start button, starts the game at the
// saved level, and, surviving every scene load, records in "level" each level
// scene it sees loaded.
#pragma once

#include <array>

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

    void BeforeFirstFrame() override;
    void EveryFrame() override;

private:
    /// Scenes "1" to "20" and "LAST" this loader has already handled.
    std::array<bool, 21> handled_{};
};

}  // namespace game
