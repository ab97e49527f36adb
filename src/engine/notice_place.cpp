#include "engine/notice_place.h"

#include <algorithm>
#include <limits>

#include "platform/ui.h"

namespace knack {

namespace {

float Overlap(const Rect& a, const Rect& b) {
    float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

/// What covering a control costs: a hidden button is worst, hidden words
/// next, and the back of a panel least (a panel over the whole view leaves
/// no free place, and its controls still matter).
float WeightOf(const UiElement& e) {
    if (dynamic_cast<const Button*>(&e) || dynamic_cast<const Toggle*>(&e) || dynamic_cast<const InputField*>(&e)) {
        return 4;
    }
    if (const auto* l = dynamic_cast<const Label*>(&e)) return l->text.empty() ? 0 : 2;
    if (const auto* p = dynamic_cast<const Panel*>(&e)) return p->catchesPointer && p->color.a > 0 ? 1 : 0;
    return 1;
}

constexpr float kMargin = 24;  // pixels kept from the view's edges
constexpr float kStep = 8;     // pixels between the places tried

}  // namespace

float CoveredBy(World& world, const Rect& r, const std::string& ignoreId) {
    float cost = 0;
    for (Object* o : world.Objects()) {
        if (!o->ActiveInHierarchy() || (!ignoreId.empty() && o->Id() == ignoreId)) continue;
        for (UiElement* e : o->GetAll<UiElement>()) {
            if (!e->Enabled()) continue;
            if (float a = Overlap(r, e->rect); a > 0) cost += a * WeightOf(*e);
        }
    }
    return cost;
}

Rect NoticePlace(World& world, float w, float h) {
    const float xs[] = {(kViewWidth - w) / 2, kMargin, kViewWidth - kMargin - w};
    Rect best{xs[0], kMargin, w, h};
    float bestCost = std::numeric_limits<float>::max();
    for (float y = kMargin; y + h <= kViewHeight - kMargin; y += kStep) {
        for (float x : xs) {
            Rect r{x, y, w, h};
            float cost = CoveredBy(world, r);
            if (cost == 0) return r;
            if (cost < bestCost) {
                bestCost = cost;
                best = r;
            }
        }
    }
    return best;
}

}  // namespace knack
