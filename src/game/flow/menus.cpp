// Classes: MenuScript, UILoader, RestartScript, UIManager, ClosePanel,
//   CloseWhenRestart (described in menus.h).
#include "game/flow/menus.h"

#include "game/hints_ads/admanager.h"
#include "platform/declare.h"

namespace game {

// Leaving a level this way does not mark it solved, since JourneyRecorder counts only a move to a
// later level or to "LAST".
void MenuScript::Menu() { world().LoadScene("Menu"); }

void UILoader::Menu() { world().LoadScene("Menu"); }

void RestartScript::Restart() {
    // Without an ad manager there is no ad; the level still restarts.
    if (Admanager* ads = Admanager::instance.get()) ads->ShowFullScreenAd();
    // Reloading the active scene leaves its name unchanged, so JourneyRecorder sees no move and
    // records nothing for a restart.
    world().LoadScene(world().ActiveSceneIndex());
}

void UIManager::SettingsOpen() {
    if (settingsPanel) settingsPanel->SetActive(true);
}

void UIManager::SettingsClose() {
    if (settingsPanel) settingsPanel->SetActive(false);
}

// Hides the settings at the start even if the scene has the panel switched on.
void UIManager::BeforeFirstFrame() { SettingsClose(); }

// The toggles are polled, not bound: each frame their state is written to the music source and
// rain objects, so a change made to those elsewhere lasts only until the next frame here.
void UIManager::EveryFrame() {
    if (musicSource && musicToggle) musicSource->SetEnabled(musicToggle->isOn);
    // Without a rain toggle the particles keep the state they have.
    if (!rainToggle) return;
    for (size_t i = 0; i < particles.size() && i < 3; ++i) {
        if (particles[i]) particles[i]->SetActive(rainToggle->isOn);
    }
}

void ClosePanel::BeforeFirstFrame() { StartRoutine(ShowForAWhile()); }

// Runs as a routine so the five-second wait does not hold up the frame; the panel is tested again
// afterwards because it may have gone in the meantime.
knack::Routine ClosePanel::ShowForAWhile() {
    if (levelPanel) levelPanel->SetActive(true);
    co_await knack::WaitSeconds{5};
    if (levelPanel) levelPanel->SetActive(false);
}

namespace {
const auto kMenuScript = knack::Declare<MenuScript>("MenuScript").Op("Menu", &MenuScript::Menu);
const auto kUILoader = knack::Declare<UILoader>("UILoader").Op("Menu", &UILoader::Menu);
const auto kRestartScript = knack::Declare<RestartScript>("RestartScript").Op("Restart", &RestartScript::Restart);
const auto kUIManager = knack::Declare<UIManager>("UIManager")
    .Field("settingsPanel", &UIManager::settingsPanel)
    .Field("musicToggle", &UIManager::musicToggle)
    .Field("rainToggle", &UIManager::rainToggle)
    .Field("musicSource", &UIManager::musicSource)
    .Field("particles", &UIManager::particles)
    .Op("SettingsOpen", &UIManager::SettingsOpen)
    .Op("SettingsClose", &UIManager::SettingsClose)
    .Check([](const UIManager& m) -> std::string {
        // EveryFrame stops at the end of a shorter list anyway; entries past the third pass this
        // check but are never switched.
        if (m.particles.size() < 3) {
            return "particles must list at least three rain objects (the rain toggle switches the first three)";
        }
        return "";
    });
const auto kClosePanel = knack::Declare<ClosePanel>("ClosePanel").Field("levelPanel", &ClosePanel::levelPanel);
const auto kCloseWhenRestart = knack::Declare<CloseWhenRestart>("CloseWhenRestart");
}  // namespace

}  // namespace game
