#include "game/levels/flower_box_levels.h"

#include <charconv>

#include "game/components/drag_and_drop.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "platform/number_text.h"

namespace game {

namespace {

/// The shortest text that reads back as the same float ("50", "63.5").
std::string ShortFloat(float v) { return knack::ShortestText(v); }

}  // namespace

// --- LevelSevenController ---------------------------------------------------------

void LevelSevenController::BeforeFirstFrame() {
    if (completed) completed->SetEnabled(false);
}

void LevelSevenController::EveryFrame() {
    RatePanelRule(*this, "7", time, ratePanel);
}

void LevelSevenController::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "flower") return;
    if (flower) {
        if (auto* drag = flower->Get<DragAndDrop>()) drag->SetEnabled(false);
    }
    StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::SwitchOn, 2, "8"}));
}

// --- LevelSeventeen -------------------------------------------------------------------

float LevelSeventeen::Pinch(const knack::Touch& a, const knack::Touch& b) {
    knack::Vec2 prevA = a.position - a.deltaPosition;
    knack::Vec2 prevB = b.position - b.deltaPosition;
    return knack::Vec2::Distance(a.position, b.position) - knack::Vec2::Distance(prevA, prevB);
}

void LevelSeventeen::EveryFrame() {
    const auto& touches = input().Touches();
    if (touches.size() != 2) return;
    float pinch = Pinch(touches[0], touches[1]);
    if (pinch >= kPinch) {
        StartRoutine(Slide());
        log().Line("Pinch: " + ShortFloat(pinch));
    }
}

knack::Routine LevelSeventeen::Slide() {
    if (moveRight) moveRight->SetBool("MoveRightBool", true);
    if (moveLeft) moveLeft->SetBool("MoveLeftBool", true);
    co_await knack::WaitSeconds{0.25};
    if (!iceCube) co_return;
    if (auto* sprite = iceCube->Get<knack::Sprite>()) sprite->color = knack::Color{1, 1, 1, 0.8f};
    if (auto* body = iceCube->Get<knack::RigidBody>()) body->SetKinematic(false);
}

void LevelSeventeen::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "basket") return;
    if (iceCube) iceCube->SetActive(false);
    if (ding) {
        if (complete) complete->Play();
        ding = false;
    }
    StartRoutine(Win());
}

knack::Routine LevelSeventeen::Win() {
    co_await knack::WaitSeconds{2};
    world().LoadScene("18");
}

namespace {
const auto kSeven = knack::Declare<LevelSevenController>("LevelSevenController")
    .Field("flower", &LevelSevenController::flower)
    .Field("completed", &LevelSevenController::completed)
    .Field("ratePanel", &LevelSevenController::ratePanel);

const auto kSeventeen = knack::Declare<LevelSeventeen>("LevelSeventeen")
    .Field("moveRight", &LevelSeventeen::moveRight)
    .Field("moveLeft", &LevelSeventeen::moveLeft)
    .Field("iceCube", &LevelSeventeen::iceCube)
    .Field("complete", &LevelSeventeen::complete)
    .Check([](const LevelSeventeen& l) -> std::string {
        // Hiding the ice would end the win routine if it ran on the ice itself.
        if (l.iceCube && l.iceCube.get() == &l.object()) {
            return "put LevelSeventeen on the object the ice falls into, not on iceCube: hiding the ice would end its win";
        }
        return "";
    });

const auto kEighteen = knack::Declare<LevelEighteen>("LevelEighteen");
}  // namespace

}  // namespace game
