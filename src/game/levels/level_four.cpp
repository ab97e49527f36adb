/*
 * Keeps the survive button locked until a collision with an object tagged "freeze", then lets its
 * press play the shot and start the completion routine. The collision, the frame update and the
 * press each ask Lost(), so a target that has been hit keeps the win out of reach whichever comes
 * first. References are fetched where they are used, and a missing one skips only its own effect.
 */
#include "game/levels/level_four.h"

#include "game/components/drag_and_drop.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"

namespace game {

void LevelFour::BeforeFirstFrame() {
    if (knack::Object* p = particles.get()) p->SetActive(false);
    if (knack::Button* b = survive.get()) b->interactable = false;
    if (knack::Label* l = oneTwo.get()) l->text = "";
    if (knack::AudioSource* s = complete.get()) s->SetEnabled(false);
}

void LevelFour::CollisionBegan(const knack::Contact& c) {
    if (c.otherTag != "freeze") return;
    if (knack::Object* crosshair = aim.get()) {
        if (auto* drag = crosshair->Get<DragAndDrop>()) drag->SetEnabled(false);
    }
    // The sound was switched off before the first frame; it is enabled here, ahead of Shoot, which
    // hands it to CompleteLevel.
    if (knack::AudioSource* s = complete.get()) s->SetEnabled(true);
    // A touch that comes after the target was hit leaves the button locked.
    if (knack::Button* b = survive.get()) b->interactable = !Lost();
    if (knack::Label* l = oneTwo.get()) l->text = "1/2";
}

void LevelFour::EveryFrame() {
    // A shot character cannot survive any more: the button shows it.
    if (Lost()) {
        if (knack::Button* b = survive.get()) b->interactable = false;
    }
}

bool LevelFour::Lost() const {
    Blood* victim = target.get();
    // Without a target this is false, so the level can still be won.
    return victim && victim->Hit();
}

void LevelFour::Shoot() {
    // A shot character has lost; surviving afterwards would report the loss
    // as a win while the restart is already on its way.
    if (Lost()) {
        if (knack::Button* b = survive.get()) b->interactable = false;
        return;
    }
    if (knack::AudioSource* s = gunShot.get()) s->Play();
    if (knack::Object* p = particles.get()) p->SetActive(true);
    if (knack::Label* l = oneTwo.get()) l->text = "2/2";
    StartRoutine(CompleteLevel(*this, complete, nullptr, Completion{Feedback::Play, 1.0f, "5"}));
}

namespace {
const auto kDeclared = knack::Declare<LevelFour>("LevelFour")
    .Field("aim", &LevelFour::aim)
    .Field("complete", &LevelFour::complete)
    .Field("gunShot", &LevelFour::gunShot)
    .Field("particles", &LevelFour::particles)
    .Field("freezer", &LevelFour::freezer)
    .Field("survive", &LevelFour::survive)
    .Field("oneTwo", &LevelFour::oneTwo)
    .Field("target", &LevelFour::target)
    .Op("Shoot", &LevelFour::Shoot);
}  // namespace

}  // namespace game
