// Classes: LevelSevenController, LevelSeventeen, LevelEighteen (described in
//   flower_box_levels.h).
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

float LevelSeventeen::SpreadOver(const std::vector<Distance>& history, double window) {
    if (history.empty()) return 0;
    // Frame times add up with rounding: a hair's slack keeps an entry that
    // lies exactly one window back from reading as just after it.
    constexpr double kSlack = 1e-6;
    const Distance& now = history.back();
    const double from = now.at - window;
    size_t i = 0;
    while (i + 1 < history.size() && history[i + 1].at <= from + kSlack) ++i;
    float before = history[i].pixels;
    if (history[i].at < from - kSlack && i + 1 < history.size()) {
        const Distance& a = history[i];
        const Distance& b = history[i + 1];
        before = a.pixels + static_cast<float>((from - a.at) / (b.at - a.at)) * (b.pixels - a.pixels);
    }
    return now.pixels - before;
}

void LevelSeventeen::EveryFrame() {
    const auto& touches = input().Touches();
    if (touches.size() != 2) {
        distances.clear();
        return;
    }
    const knack::Touch& a = touches[0];
    const knack::Touch& b = touches[1];
    const double now = time().realTime;
    if (distances.empty() || pair[0] != a.fingerId || pair[1] != b.fingerId) {
        // A new pair: where the fingers were a frame ago comes from their
        // movement in this frame.
        distances.clear();
        pair[0] = a.fingerId;
        pair[1] = b.fingerId;
        float before = knack::Vec2::Distance(a.position - a.deltaPosition, b.position - b.deltaPosition);
        distances.push_back({now - time().realDelta, before});
    }
    distances.push_back({now, knack::Vec2::Distance(a.position, b.position)});
    float pinch = SpreadOver(distances, kWindow);
    // Only the entry just before the window's start is still needed.
    while (distances.size() > 2 && distances[1].at <= now - kWindow) distances.erase(distances.begin());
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
