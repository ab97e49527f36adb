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
    if (time >= 10.0f && controller.store().Get("isAppRated", 0) == 0 && ratePanel) ratePanel->SetActive(true);
}

namespace {
const auto kDeclared = knack::Declare<GameManager>("GameManager")
    .Field("rateGame", &GameManager::rateGame)
    .Op("Init", &GameManager::Init);
}  // namespace

}  // namespace game
