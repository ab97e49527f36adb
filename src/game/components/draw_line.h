// Free-hand lines: a press starts a new line at the pointer, holding the
// button adds a point whenever the pointer is more than 0.1 units from the
// last one. Each line is a copy of the line template: visible (its line
// renderer) and solid (its edge collider, with the same points).
#pragma once

#include <vector>

#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace game {

class DrawLine : public knack::Component {
public:
    knack::ObjRef linePrefab;                    ///< template: a line renderer and an edge collider
    knack::ObjRef currentLine;                   ///< the line made last
    knack::Ref<knack::LineRenderer> lineRenderer;
    knack::Ref<knack::EdgeCollider> edgeCollider;
    std::vector<knack::Vec2> fingerPositions;    ///< points of the line being drawn, world units

    /// Starts a new line of two equal points at the pointer.
    void CreateLine();
    /// Appends one point to the current line.
    void UpdateLine(knack::Vec2 newFingerPos);

    void EveryFrame() override;

private:
    knack::Vec2 PointerWorld() const;
};

}  // namespace game
