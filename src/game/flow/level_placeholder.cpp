/*
 * Starts the shared completion routine on this component with its own sound and wait; Play
 * feedback never touches the guard, hence nullptr.
 */
#include "game/flow/level_placeholder.h"

#include "platform/declare.h"

namespace game {

void LevelPlaceholder::Finish() {
    StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::Play, wait, ""}));
}

namespace {
const auto kDeclared = knack::Declare<LevelPlaceholder>("LevelPlaceholder")
    .Field("completed", &LevelPlaceholder::completed)
    .Field("wait", &LevelPlaceholder::wait)
    .Op("Finish", &LevelPlaceholder::Finish);
}  // namespace

}  // namespace game
