/*
 * Pushes an object out while it is pressed and lets it settle back afterwards. HeldByOneFinger
 * turns touches or the pointer into one held state, EveryFrame moves out_ between 0 and 1 from it,
 * and the eased result is applied as a change in position.
 */
#include "game/components/nudge.h"

#include <algorithm>

#include "platform/declare.h"
#include "platform/physics.h"

namespace game {

bool Nudge::Over(knack::Vec2 p) const {
    knack::Vec2 at = world().MainCamera().ScreenToWorld(p).xy();
    knack::PhysicsService* physics = world().physics();
    if (!physics) return false;
    for (knack::Object* o : physics->ObjectsAt(at)) {
        if (o == &object()) return true;
    }
    return false;
}

bool Nudge::HeldByOneFinger() {
    const knack::InputState& in = input();
    const auto& touches = in.Touches();
    if (touches.size() >= 2) {
        finger_ = -1;
        pointer_ = false;
        return false;
    }
    if (touches.size() == 1) {
        pointer_ = false;
        const knack::Touch& t = touches[0];
        if (t.phase == knack::TouchPhase::Began && Over(t.position)) {
            finger_ = t.fingerId;
            rising_ = true;
        }
        // Another finger or an ended touch drops the hold. A touch that began elsewhere and slides
        // onto the object never matches finger_, so it takes no hold.
        if (t.fingerId != finger_ || t.phase == knack::TouchPhase::Ended) finger_ = -1;
        return finger_ >= 0;
    }
    // No touch: the primary pointer alone.
    finger_ = -1;
    if (in.PointerWentDown() && Over(in.PointerPosition())) {
        pointer_ = true;
        rising_ = true;
    }
    if (!in.PointerHeld()) pointer_ = false;
    return pointer_;
}

void Nudge::EveryFrame() {
    const bool held = HeldByOneFinger();
    const float dt = time().Delta();
    // rising_ keeps a short tap moving outwards until out_ reaches 1.
    if (held || rising_) {
        // A time of zero jumps straight to the end and avoids a division by zero.
        out_ = outTime > 0 ? std::min(1.0f, out_ + dt / outTime) : 1.0f;
        if (out_ >= 1) rising_ = false;
    } else {
        out_ = backTime > 0 ? std::max(0.0f, out_ - dt / backTime) : 0.0f;
    }
    // Eased both ways, so it starts and stops softly.
    const float eased = out_ * out_ * (3 - 2 * out_);
    // At out_ 0.25 the eased value is 0.0625 * 2.5 = 0.156, so a reach of 0.2 gives about 0.031
    // units.
    const knack::Vec2 offset = reach * eased;
    // Only the difference from the last offset is added, which leaves movement from elsewhere
    // intact.
    if (!(offset == shown_)) transform().Translate(knack::Vec3{offset - shown_}, false);
    shown_ = offset;
}

namespace {
const auto kDeclared = knack::Declare<Nudge>("Nudge")
    .Field("reach", &Nudge::reach)
    .Field("outTime", &Nudge::outTime)
    .Field("backTime", &Nudge::backTime);
}  // namespace

}  // namespace game
