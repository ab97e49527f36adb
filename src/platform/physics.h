// 2D physics: rigid bodies, colliders, triggers and contacts. The engine runs
// it at the fixed step of 0.02 s; contacts are delivered after each step.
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

/// What the frame loop and the game ask of the physics world.
class PhysicsService {
public:
    virtual ~PhysicsService() = default;
    /// Advances the world by one fixed step, then delivers the contacts that
    /// began or ended in it to the components of both objects.
    virtual void Step(float seconds) = 0;
    /// Reports the primary pointer going down, being held and going up over
    /// objects' colliders to their components: PointerPressed on the frame it
    /// goes down over a collider, PointerDragged on every frame it is held
    /// while over one (wherever it went down), PointerReleased on the frame it
    /// goes up, to the objects it went down on.
    virtual void ReportPointer(const InputState& input, const CameraView& camera) = 0;
    /// Forgets the bodies of removed objects (called after removals).
    virtual void Sweep() = 0;
    /// The world's gravity in world units per second squared.
    virtual Vec2 Gravity() const = 0;
    virtual void SetGravity(Vec2 g) = 0;
    /// The objects whose colliders contain the world point `p` (tests, tools).
    virtual std::vector<Object*> ObjectsAt(Vec2 p) = 0;
};

struct BodyEntry;  // the engine's record of one object's body

/// Engine-side links of a physics component to its body and shapes. A copy
/// of a component (World::Copy) starts without any: it gets its own body.
struct PhysicsLink {
    BodyEntry* entry = nullptr;
    std::vector<void*> fixtures;
    PhysicsLink() = default;
    PhysicsLink(const PhysicsLink&) {}
    PhysicsLink& operator=(const PhysicsLink&) { return *this; }
};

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

    PhysicsLink link_;  ///< engine side; no entry while there is no body

private:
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

    /// Engine side: builds this collider's shapes on the body (none when off).
    virtual void BuildShapes() = 0;
    /// Engine side: takes this collider's shapes off the body.
    void DropShapes();
    /// Engine side: the body was destroyed with its shapes.
    void ForgetShapes() { link_.fixtures.clear(); link_.entry = nullptr; }

    PhysicsLink link_;  ///< engine side: the body and the shapes on it
};

/// A rectangle of `size` local units around the offset.
class BoxCollider : public Collider {
public:
    Vec2 size{1, 1};
    float angle = 0;  ///< degrees, relative to the object
    void BuildShapes() override;
};

class CircleCollider : public Collider {
public:
    float radius = 0.5f;
    void BuildShapes() override;
};

/// A convex polygon of at most 8 corners in local units (a concave list is
/// taken as its convex hull).
class PolygonCollider : public Collider {
public:
    std::vector<Vec2> points;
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
    void BuildShapes() override;
    /// Engine side: builds the segment from point i-1 to point i.
    void BuildSegment(size_t i);
    /// Engine side: the number of segments that have a shape.
    size_t ShapeCount() const { return link_.fixtures.size(); }
};

}  // namespace knack
