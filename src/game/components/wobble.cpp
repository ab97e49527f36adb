#include "game/components/wobble.h"

#include <cmath>

#include "game/components/drag_and_drop.h"
#include "platform/declare.h"

namespace game {

float Wobble::TurnAt(double t) const {
    if (t < delay || every <= 0 || length <= 0) return 0;
    double into = std::fmod(t - delay, static_cast<double>(every));
    if (into >= length) return 0;
    // Two swings that die away, back at rest when the rock ends.
    double phase = into / length;
    constexpr double kTwoPi = 6.283185307179586;
    return static_cast<float>(angle * std::sin(2 * kTwoPi * phase) * (1 - phase));
}

void Wobble::EveryFrame() {
    for (DragAndDrop* d : world().FindAll<DragAndDrop>()) {
        if (d->Selected()) done_ = true;
    }
    if (done_) {
        // At rest for good: the object leaves the per-frame walk.
        transform().SetLocalRotation(knack::Quat{});
        Component::EveryFrame();
        return;
    }
    elapsed_ += time().Delta();
    transform().SetLocalRotation(knack::Quat::Euler({0, 0, TurnAt(elapsed_)}));
}

namespace {
const auto kDeclared = knack::Declare<Wobble>("Wobble")
    .Field("angle", &Wobble::angle)
    .Field("delay", &Wobble::delay)
    .Field("every", &Wobble::every)
    .Field("length", &Wobble::length);
}  // namespace

}  // namespace game
