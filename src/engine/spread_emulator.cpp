#include "engine/spread_emulator.h"

#include <algorithm>

namespace knack {

namespace {

/// The lowest finger number no touch of `in` uses (an ended one included:
/// its number is free again only in the next frame).
int FreeFinger(const InputState& in) {
    for (int id = 0;; ++id) {
        bool used = false;
        for (const Touch& t : in.Touches()) used = used || t.fingerId == id;
        if (!used) return id;
    }
}

}  // namespace

std::array<Vec2, 2> SpreadEmulator::Place(Vec2 start, Vec2 mouse, float viewPerPoint) {
    const float points = Vec2::Distance(mouse, start) / (viewPerPoint > 0 ? viewPerPoint : 1);
    const float widest = kViewWidth - 2 * kEdge;
    const float gap = std::min(kStartGap + kGrowth * points, widest);
    // A pair that would leave the view moves over instead, so the fingers
    // keep spreading at the same rate while one of them is at an edge.
    const float cx = std::clamp(start.x, kEdge + gap / 2, kViewWidth - kEdge - gap / 2);
    const float cy = std::clamp(start.y, kEdge, kViewHeight - kEdge);
    return {Vec2{cx - gap / 2, cy}, Vec2{cx + gap / 2, cy}};
}

void SpreadEmulator::Press(InputState& in, Vec2 at) {
    if (active_) return;
    active_ = true;
    start_ = at;
    at_ = Place(start_, at, viewPerPoint_);
    ids_[0] = FreeFinger(in);
    in.TouchDown(ids_[0], at_[0]);
    ids_[1] = FreeFinger(in);
    in.TouchDown(ids_[1], at_[1]);
}

void SpreadEmulator::Move(InputState& in, Vec2 at) {
    if (!active_) return;
    at_ = Place(start_, at, viewPerPoint_);
    in.TouchMove(ids_[0], at_[0]);
    in.TouchMove(ids_[1], at_[1]);
}

void SpreadEmulator::Release(InputState& in, Vec2 at) {
    if (!active_) return;
    at_ = Place(start_, at, viewPerPoint_);
    in.TouchUp(ids_[0], at_[0]);
    in.TouchUp(ids_[1], at_[1]);
    active_ = false;
    ids_ = {-1, -1};
}

}  // namespace knack
