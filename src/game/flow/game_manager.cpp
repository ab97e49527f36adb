#include "game/flow/game_manager.h"

#include "platform/declare.h"
#include "platform/store.h"

namespace game {

void GameManager::Init() {
    int count = store().Get("gameOpenCounter", 0) + 1;
    store().Set("gameOpenCounter", count);
    if (rateGame) rateGame->Init(count);
}

void RatePanelRule(knack::Component& controller, const std::string& scene, float& time, const knack::ObjRef& ratePanel) {
    if (!controller.world().IsSceneLoaded(scene)) return;
    time += controller.time().Delta();
    bool rated = controller.store().Get("isAppRated", 0) != 0;
    if (time >= 10.0f && !rated && ratePanel) ratePanel->SetActive(true);
    // The panel's own close control only folds it (game/flow/rate_strip.h):
    // once the player has rated, a shown panel goes for good.
    if (rated && ratePanel && ratePanel->ActiveSelf()) ratePanel->SetActive(false);
}

namespace {
const auto kDeclared = knack::Declare<GameManager>("GameManager")
    .Field("rateGame", &GameManager::rateGame)
    .Op("Init", &GameManager::Init);
}  // namespace

}  // namespace game
