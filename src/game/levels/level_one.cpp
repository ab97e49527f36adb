/*
 * Starts the completion routine when something tagged "door" enters the trigger: the sound, then
 * scene "2" with a delay of 0.5.
 */
#include "game/levels/level_one.h"

#include "game/flow/level_complete.h"
#include "platform/declare.h"

namespace game {

void LevelOne::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "door") return;
    StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::Play, 0.5f, "2"}));
}

namespace {
const auto kDeclared = knack::Declare<LevelOne>("LevelOne").Field("completed", &LevelOne::completed);
}  // namespace

}  // namespace game
