// The engine's record of one object's body, and the conversions and rules
// that the physics world (physics_world.cpp) and the physics components
// (physics_components.cpp) share.
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/physics.h"

namespace knack {

/// One object's body. Fixtures point here (not at components), so a contact
/// that ends while a body is destroyed never reads a removed component.
struct BodyEntry {
    ObjRef object;
    b2Body* body = nullptr;
    Handle<RigidBody> rb;
    std::vector<Handle<Collider>> colliders;
    std::string tag;          // the object's tag when last seen
    b2Vec2 syncedPos{0, 0};   // where the object was when body and object last agreed
    float syncedAngle = 0;    // radians
    b2Vec2 frozenPos{0, 0};   // the kept coordinates of frozen axes
    Vec2 seenPos{0, 0};             // the object's world position when last compared
    Quat seenRotation{0, 0, 0, 0};  // its world rotation then, whose angle seenAngle is (none yet)
    float seenAngle = 0;            // radians
    bool massDirty = false;   // shapes came or went since the mass was last worked out
    bool bodySought = false;  // a collider has looked for the object's RigidBody
    bool child = false;       // the object has a parent (the entry is on the world's list of those)
    size_t slot = 0;          // its place in the world's dense list of live entries
};

namespace physics {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDegPerRad = 180.0f / kPi;

inline float ZAngle(Quat rotation) {
    Vec3 r = rotation * Vec3{1, 0, 0};
    return std::atan2(r.y, r.x);
}
inline float ZAngle(const Transform& t) { return ZAngle(t.Rotation()); }

/// World position and rotation; most bodies' objects are roots, whose local
/// place is their world place.
inline Vec2 WorldPos(const Transform& t) { return t.Parent() ? t.Position().xy() : t.LocalPosition().xy(); }
inline Quat WorldRotation(const Transform& t) { return t.Parent() ? t.Rotation() : t.LocalRotation(); }

inline b2Vec2 B2(Vec2 v) { return {v.x, v.y}; }

/// The loader keeps scene numbers within a million, but parents' scales
/// multiply and code may compute anything: whatever reaches Box2D stays
/// within this, where its single-precision solver still works.
inline constexpr float kMaxExtent = 1e7f;

inline bool Usable(float v) { return std::fabs(v) <= kMaxExtent; }  // false for NaN and infinities too
inline bool Usable(Vec2 v) { return Usable(v.x) && Usable(v.y); }

/// A position or velocity for Box2D: NaN reads as 0, the rest is clamped.
inline b2Vec2 Bounded(Vec2 v) {
    auto one = [](float f) { return f != f ? 0.0f : std::clamp(f, -kMaxExtent, kMaxExtent); };
    return {one(v.x), one(v.y)};
}
inline float BoundedAngle(float radians) { return std::isfinite(radians) ? radians : 0.0f; }
inline Vec2 V2(b2Vec2 v) { return {v.x, v.y}; }

inline b2BodyType TypeOf(const RigidBody* rb) {
    if (!rb || !rb->Enabled()) return b2_staticBody;
    if (rb->bodyType == BodyType::Kinematic) return b2_kinematicBody;
    if (rb->bodyType == BodyType::Static) return b2_staticBody;
    return b2_dynamicBody;
}

/// Points closer than this count as one (Box2D's own welding distance).
inline constexpr float kWeld = 0.5f * b2_linearSlop;


inline Vec2 Scale2(const Object& o) {
    Vec3 s = o.transform().LossyScale();
    return {std::fabs(s.x), std::fabs(s.y)};
}

/// "" when the corners make a usable convex polygon, else why not.
Status PolygonProblem(const std::vector<Vec2>& pts);

/// Box2D derives mass from density; a RigidBody's own mass overrides it,
/// keeping the shapes' centre and scaling the turning inertia with it.
void UpdateMass(BodyEntry& e);

/// Works the mass out again if shapes came or went. Adding or removing a
/// shape only marks it: reworking it at once costs a pass over every shape,
/// which made an object with many colliders quadratic to build.
inline void SettleMass(BodyEntry& e) {
    if (e.massDirty) UpdateMass(e);
}

/// Applies a RigidBody's settings (or the static default) to the body.
void ApplySettings(BodyEntry& e);

}  // namespace physics

}  // namespace knack
