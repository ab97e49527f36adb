#include "game/components/settle_on_drop.h"

#include <cmath>

#include "game/components/drag_and_drop.h"
#include "platform/declare.h"

namespace game {

void SettleOnDrop::EveryFrame() {
    auto* drag = object().Get<DragAndDrop>();
    auto* box = object().Get<knack::BoxCollider>();
    if (!drag || !box) return;
    bool carried = drag->Selected();
    if (wasCarried_ && !carried) Settle(*box);
    wasCarried_ = carried;
}

bool SettleOnDrop::SolidAt(knack::Vec2 p) const {
    knack::PhysicsService* physics = world().physics();
    if (!physics) return false;
    for (knack::Object* o : physics->ObjectsAt(p)) {
        if (o == &object() || o->Tag() == "Player") continue;
        auto* c = o->Get<knack::Collider>();
        if (c && !c->isTrigger) return true;
    }
    return false;
}

void SettleOnDrop::Settle(const knack::BoxCollider& box) {
    // The word's extent as it lies now: "r" turns it by quarter turns.
    float turn = transform().EulerAngles().z * 3.14159265f / 180;
    bool upright = std::abs(std::sin(turn)) > 0.7f;
    knack::Vec3 scale = transform().LossyScale();
    float w = (upright ? box.size.y : box.size.x) * std::abs(upright ? scale.y : scale.x);
    float h = (upright ? box.size.x : box.size.y) * std::abs(upright ? scale.x : scale.y);
    knack::Vec3 at = transform().Position();
    float bottom = at.y - h / 2;
    // Down from the underside in small steps, at a few places along it. A
    // place where the word already lies in something (a wall it was pushed
    // into) tells nothing about what is below it and is left out.
    constexpr float kStep = 0.02f;
    constexpr int kPlaces = 7;
    float xs[kPlaces];
    bool free[kPlaces];
    for (int i = 0; i < kPlaces; ++i) {
        xs[i] = at.x - w / 2 + 0.05f + (w - 0.1f) * static_cast<float>(i) / (kPlaces - 1);
        free[i] = !SolidAt({xs[i], bottom + kStep});
    }
    for (float down = kStep; down < gap; down += kStep) {
        for (int i = 0; i < kPlaces; ++i) {
            if (free[i] && SolidAt({xs[i], bottom - down})) {
                transform().SetPosition({at.x, at.y - (down - kStep), at.z});
                return;
            }
        }
    }
}

namespace {
const auto kDeclared = knack::Declare<SettleOnDrop>("SettleOnDrop").Field("gap", &SettleOnDrop::gap);
}  // namespace

}  // namespace game
