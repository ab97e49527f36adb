// Small controls of the menus and levels: back to the menu, restart behind a
// full-screen ad, the settings panel with its music and rain toggles, and a
// level panel shown for the first five seconds.
// Classes: MenuScript, UILoader, RestartScript, UIManager, ClosePanel,
//   CloseWhenRestart.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// A back-to-menu button.
class MenuScript : public knack::Component {
public:
    void Menu();
};

/// A back-to-menu button (the same as MenuScript).
class UILoader : public knack::Component {
public:
    void Menu();
};

/// The restart button of a level.
class RestartScript : public knack::Component {
public:
    /// Shows the full-screen ad, then reloads the active scene at once.
    void Restart();
};

/// The settings panel: music and rain toggles.
class UIManager : public knack::Component {
public:
    knack::ObjRef settingsPanel;
    knack::Ref<knack::Toggle> musicToggle;
    knack::Ref<knack::Toggle> rainToggle;
    knack::Ref<knack::AudioSource> musicSource;
    std::vector<knack::ObjRef> particles;  ///< the rain objects; the first three are switched

    void SettingsOpen();
    void SettingsClose();

    void BeforeFirstFrame() override;
    void EveryFrame() override;
};

/// Shows `levelPanel` for the first five seconds of its scene.
class ClosePanel : public knack::Component {
public:
    knack::ObjRef levelPanel;
    void BeforeFirstFrame() override;

private:
    knack::Routine ShowForAWhile();
};

/// No behaviour; scenes may carry it.
class CloseWhenRestart : public knack::Component {};

}  // namespace game
