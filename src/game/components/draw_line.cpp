#include "game/components/draw_line.h"

#include "platform/declare.h"

namespace game {

using knack::Vec2;
using knack::Vec3;

Vec2 DrawLine::PointerWorld() const {
    return world().MainCamera().ScreenToWorld(input().PointerPosition()).xy();
}

void DrawLine::CreateLine() {
    knack::Object* prefab = linePrefab.get();
    if (!prefab) return;
    knack::Object* line = world().Copy(*prefab, {0, 0, 0}, knack::Quat{});
    // The template may be kept switched off in the scene; its lines are on.
    if (!line->ActiveSelf()) line->SetActive(true);
    currentLine = line;
    lineRenderer = line->Get<knack::LineRenderer>();
    edgeCollider = line->Get<knack::EdgeCollider>();
    fingerPositions.clear();
    fingerPositions.push_back(PointerWorld());
    fingerPositions.push_back(PointerWorld());
    if (knack::LineRenderer* r = lineRenderer.get()) {
        if (r->points.size() < 2) r->points.resize(2);
        r->points[0] = Vec3(fingerPositions[0]);
        r->points[1] = Vec3(fingerPositions[1]);
    }
    if (knack::EdgeCollider* e = edgeCollider.get()) e->SetPoints(fingerPositions);
}

void DrawLine::UpdateLine(Vec2 newFingerPos) {
    fingerPositions.push_back(newFingerPos);
    if (knack::LineRenderer* r = lineRenderer.get()) r->AddPoint(Vec3(newFingerPos));
    // One more segment on the collider, not a copy of the whole list: the
    // collider's points stay equal to fingerPositions at a cost per point
    // that does not grow with the line.
    if (knack::EdgeCollider* e = edgeCollider.get()) e->AddPoint(newFingerPos);
}

void DrawLine::EveryFrame() {
    const knack::InputState& in = input();
    if (in.PointerWentDown()) CreateLine();
    if (in.PointerHeld() && !fingerPositions.empty()) {
        Vec2 p = PointerWorld();
        if (Vec2::Distance(p, fingerPositions.back()) > 0.1f) UpdateLine(p);
    }
}

namespace {
const auto kDeclared = knack::Declare<DrawLine>("DrawLine")
    .Field("linePrefab", &DrawLine::linePrefab)
    .Field("currentLine", &DrawLine::currentLine)
    .Field("lineRenderer", &DrawLine::lineRenderer)
    .Field("edgeCollider", &DrawLine::edgeCollider)
    .Field("fingerPositions", &DrawLine::fingerPositions)
    .Op("CreateLine", &DrawLine::CreateLine);
}  // namespace

}  // namespace game
