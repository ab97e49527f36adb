// Classes: FixScript, CollisionBasket, LevelFifteen (described in
//   fix_basket_levels.h).
#include "game/levels/fix_basket_levels.h"

#include <string>

#include "game/components/drag_and_drop.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/physics.h"

namespace game {

namespace {

/// Freezes the object's body in place and stops it following the pointer.
void LockInPlace(knack::Object& o) {
    if (auto* body = o.Get<knack::RigidBody>()) body->SetConstraints(true, true, true);
    if (auto* drag = o.Get<DragAndDrop>()) drag->SetEnabled(false);
}

constexpr size_t kItems = 8;  // seven fruits and the words

}  // namespace

// --- FixScript ---------------------------------------------------------------

void FixScript::BeforeFirstFrame() {
    if (completed) completed->SetEnabled(false);
}

void FixScript::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "Fix") return;
    LockInPlace(object());
    StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::SwitchOn, 0.25f, "4"}));
}

// --- CollisionBasket -----------------------------------------------------------

void CollisionBasket::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "basket") return;
    StartRoutine(LevelComplete());
}

knack::Routine CollisionBasket::LevelComplete() {
    if (ding) {
        ding = false;
        ++LevelFifteen::inside;
        log().Line(std::to_string(LevelFifteen::inside));
        if (complete) complete->Play();
    }
    co_await knack::WaitSeconds{1};
    // Hiding the item ends any later routine of it that still waits, so this
    // runs once per item.
    log().Line("TOUCHED");
    LockInPlace(object());
    object().SetActive(false);
}

// --- LevelFifteen ---------------------------------------------------------------

int LevelFifteen::inside = 0;

void LevelFifteen::SetDragging(size_t first, size_t last, bool on) {
    for (size_t i = first; i <= last && i < fruits.size(); ++i) {
        if (!fruits[i]) continue;
        if (auto* drag = fruits[i]->Get<DragAndDrop>()) drag->SetEnabled(on);
    }
}

void LevelFifteen::BeforeFirstFrame() {
    inside = 0;
    SetDragging(0, 0, true);
    SetDragging(1, kItems - 1, false);
}

void LevelFifteen::EveryFrame() {
    if (inside == 1) SetDragging(1, 6, true);
    if (inside == 7) StartRoutine(OpenTheWords());
    if (inside == 8) StartRoutine(LevelCompleted());
}

knack::Routine LevelFifteen::OpenTheWords() {
    co_await knack::WaitSeconds{3};
    SetDragging(7, 7, true);
}

knack::Routine LevelFifteen::LevelCompleted() {
    co_await knack::WaitSeconds{1};
    world().LoadScene("15");
}

namespace {
const auto kFix = knack::Declare<FixScript>("FixScript").Field("completed", &FixScript::completed);

const auto kBasket = knack::Declare<CollisionBasket>("CollisionBasket").Field("complete", &CollisionBasket::complete);

const auto kFifteen = knack::Declare<LevelFifteen>("LevelFifteen")
    .Field("fruits", &LevelFifteen::fruits)
    .Check([](const LevelFifteen& l) -> std::string {
        // The order is read by position: a shorter list would leave a step
        // of the riddle without its item.
        if (l.fruits.size() != kItems) {
            return "fruits needs 8 items (the first fruit, the six others, then the words); it has " +
                   std::to_string(l.fruits.size());
        }
        for (size_t i = 0; i < l.fruits.size(); ++i) {
            if (!l.fruits[i] || !l.fruits[i]->Get<DragAndDrop>() || !l.fruits[i]->Get<CollisionBasket>()) {
                return "fruits[" + std::to_string(i) + "] must be an object with DragAndDrop and CollisionBasket";
            }
        }
        return "";
    });
}  // namespace

}  // namespace game
