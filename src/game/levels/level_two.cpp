/*
 * Counts down each frame and reloads the active scene at zero, while a trigger contact tagged
 * "door" starts the completion routine for scene "3".
 */
#include "game/levels/level_two.h"

#include "game/flow/feedback.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/number_text.h"

namespace game {

std::string LevelTwo::TimerText(float secondsLeft) {
    return "Restart in: " + knack::WholeSecondsText(secondsLeft);
}

void LevelTwo::EveryFrame() {
    float before = time;
    // The member time hides the inherited time(), hence the qualified call.
    time -= knack::Component::time().Delta();
    CountdownTick(world(), before, time);
    if (knack::Label* label = timer.get()) label->text = TimerText(time);
    // before > 0 limits the beep to the frame that crosses zero: 0.01 to -0.01 plays it, -0.01 to
    // -0.03 does not.
    if (time <= 0 && before > 0) PlayCue(world(), "beep");  // time is up: the level starts again
    if (time <= 0) world().LoadScene(world().ActiveSceneIndex());
}

void LevelTwo::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "door") return;
    StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::Play, 0.5f, "3"}));
}

namespace {
const auto kDeclared = knack::Declare<LevelTwo>("LevelTwo")
    .Field("completed", &LevelTwo::completed)
    .Field("timer", &LevelTwo::timer)
    .Field("time", &LevelTwo::time);
}  // namespace

}  // namespace game
