// 2D physics: rigid bodies, colliders, triggers and contacts. The engine runs
// it at the fixed step of 0.02 s; contacts are delivered after each step.
// Classes: RigidBody, Collider (the base, not placed by itself), BoxCollider,
//   CircleCollider, PolygonCollider, EdgeCollider.
//
// An object with one or more colliders has one body. Its kind comes from the
// object's RigidBody (dynamic by default); an object with colliders and no
// RigidBody has a static body. The body follows its object: when code moves
// an object (dragging, a direct shift), the body is placed there before the
// next step; after each step the object takes the body's position and turn.
// Switching an object off takes its body out of the world until it is on again.
//
// World units are the scenes' (the camera shows 10 units of height); gravity
// is 9.81 units per second squared downwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace knack {

/// The gravity of a new physics world, in world units per second squared.
inline constexpr Vec2 kDefaultGravity{0, -9.81f};

struct BodyEntry;  // the engine's record of one object's body
class RigidBody;
class Collider;

/// What the game may ask of the physics world (`world().physics()`). The
/// engine steps it; its components reach it through the private hooks below.
class PhysicsService {
public:
    virtual ~PhysicsService() = default;
    /// The world's gravity in world units per second squared.
    virtual Vec2 Gravity() const = 0;
    virtual void SetGravity(Vec2 g) = 0;
    /// The objects whose colliders contain the world point `p` (tests, tools).
    virtual std::vector<Object*> ObjectsAt(Vec2 p) = 0;

private:
    friend class RigidBody;
    friend class Collider;
    /// The body record of `o`, made (with a body of the right kind) when missing.
    virtual BodyEntry& EntryFor(Object& o) = 0;
    /// Destroys the body of `o` and unlinks its components (o is being removed).
    virtual void ForgetObject(Object& o) = 0;
};

namespace detail {
/// The links of a physics component to its body and shapes, kept by the
/// engine. A copy of a component (World::Copy) starts without any: it gets
/// its own body.
struct PhysicsLink {
    BodyEntry* entry = nullptr;
    std::vector<void*> fixtures;
    PhysicsLink() = default;
    PhysicsLink(const PhysicsLink&) {}
    PhysicsLink& operator=(const PhysicsLink&) { return *this; }
};
}  // namespace detail

/// How a body moves: dynamic (forces, gravity and contacts), kinematic (only
/// its velocity and code) or static (never).
enum class BodyType : uint8_t { Dynamic, Kinematic, Static };

/// The body of its object: dynamic (moved by forces, gravity and contacts),
/// kinematic (moved only by its velocity and by code) or static.
class RigidBody : public Component {
public:
    BodyType bodyType = BodyType::Dynamic;  ///< scene files: "dynamic", "kinematic" or "static"
    float mass = 1;                    ///< kilograms; 0 lets the colliders' density decide
    float gravityScale = 1;            ///< factor on the world's gravity
    float linearDrag = 0;              ///< damping of the velocity, per second
    float angularDrag = 0.05f;         ///< damping of the turning speed, per second
    bool freezeX = false;              ///< keep the x position (and no x velocity)
    bool freezeY = false;              ///< keep the y position (and no y velocity)
    bool freezeRotation = false;       ///< never turn

    /// Velocity in world units per second.
    Vec2 Velocity() const;
    void SetVelocity(Vec2 v);
    /// Turning speed in degrees per second, counter-clockwise.
    float AngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    /// A force in newtons, applied over the next physics step (forces added
    /// between two steps add up; they are cleared after each step).
    void AddForce(Vec2 force);
    /// An instant change of momentum, in newton seconds.
    void AddImpulse(Vec2 impulse);
    void SetGravityScale(float scale);
    /// The kinematic switch: on makes the body kinematic, off dynamic.
    void SetKinematic(bool on);
    bool IsKinematic() const { return bodyType == BodyType::Kinematic; }
    /// Freezes or frees the x position, the y position and the rotation.
    void SetConstraints(bool x, bool y, bool rotation);
    /// The body's mass in kilograms as the world uses it.
    float Mass() const;

    void SwitchedOn() override;
    void SwitchedOff() override;
    void Removed() override;

private:
    friend class PhysicsWorld;
    detail::PhysicsLink link_;  // no entry while there is no body
    Vec2 velocity_{};  // kept while there is no body
    float angular_ = 0;
};

/// Common part of every collider: a trigger reports overlaps and does not push.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec2 offset{};           ///< centre in the object's local units
    float friction = 0.4f;
    float bounciness = 0;
    float density = 1;       ///< kilograms per square unit (when the body's mass is 0)

    void SwitchedOn() override;
    void SwitchedOff() override;
    void Removed() override;

private:
    friend class PhysicsWorld;
    friend class BoxCollider;
    friend class CircleCollider;
    friend class PolygonCollider;
    friend class EdgeCollider;
    /// Builds this collider's shapes on the body (none when off).
    virtual void BuildShapes() = 0;
    /// Takes this collider's shapes off the body.
    void DropShapes();
    /// The body was destroyed with its shapes.
    void ForgetShapes() { link_.fixtures.clear(); link_.entry = nullptr; }

    detail::PhysicsLink link_;  // the body and the shapes on it
};

/// A rectangle of `size` local units around the offset.
class BoxCollider : public Collider {
public:
    Vec2 size{1, 1};
    float angle = 0;  ///< degrees, relative to the object

private:
    void BuildShapes() override;
};

class CircleCollider : public Collider {
public:
    float radius = 0.5f;

private:
    void BuildShapes() override;
};

/// A convex polygon of at most 8 corners in local units (a concave list is
/// taken as its convex hull).
class PolygonCollider : public Collider {
public:
    std::vector<Vec2> points;

private:
    void BuildShapes() override;
};

/// An open chain of segments through a list of points, in local units.
/// Adding one point adds one segment; the earlier segments stay as they are,
/// so the cost of a point does not depend on the length of the chain.
class EdgeCollider : public Collider {
public:
    std::vector<Vec2> points;  ///< the scene's points; read with Points()
    float edgeRadius = 0;      ///< thickness around the segments (0: a thin edge)

    const std::vector<Vec2>& Points() const { return points; }
    int PointCount() const { return static_cast<int>(points.size()); }
    /// Replaces the whole list (rebuilds every segment).
    void SetPoints(std::vector<Vec2> p);
    /// Appends one point (builds one segment).
    void AddPoint(Vec2 p);
    /// The number of segments that have a shape (a segment without length has none).
    size_t ShapeCount() const { return link_.fixtures.size(); }

private:
    void BuildShapes() override;
    /// Builds the segment from point i-1 to point i.
    void BuildSegment(size_t i);
};

}  // namespace knack
