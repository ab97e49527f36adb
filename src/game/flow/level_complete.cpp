#include "game/flow/level_complete.h"

#include "game/flow/feedback.h"

namespace game {

void GiveFeedback(knack::AudioSource* sound, Feedback feedback, bool* guard) {
    switch (feedback) {
        case Feedback::Play:
            if (sound) sound->Play();
            break;
        case Feedback::PlayOnce:
            if (guard && *guard) {
                if (sound) sound->Play();
                *guard = false;
            }
            break;
        case Feedback::SwitchOn:
            if (sound) sound->SetEnabled(true);
            break;
        case Feedback::None:
            break;
    }
}

void LoadNextScene(knack::World& world, const std::string& next) {
    if (next.empty()) {
        world.LoadScene(world.ActiveSceneIndex() + 1);
    } else {
        world.LoadScene(next);
    }
}

knack::Routine CompleteLevel(knack::Component& controller, knack::Ref<knack::AudioSource> sound, bool* guard,
                             Completion how) {
    GiveFeedback(sound.get(), how.feedback, guard);
    // Seen as well as heard, within the wait the level already has: what the
    // solve changed in the scene, and the celebration beside it.
    ShowSolvedLooks(controller.world());
    Celebrate(controller.world());
    co_await knack::WaitSeconds{how.wait};
    LoadNextScene(controller.world(), how.next);
}

}  // namespace game
