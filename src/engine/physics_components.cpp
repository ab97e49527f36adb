// The physics components on the engine's bodies (see physics_world.cpp for
// the world that steps them):
//   RigidBody        the body's kind, mass, drag, frozen axes, velocity,
//                    forces and impulses;
//   Collider         what every collider has: trigger, offset, friction, bounciness,
//                    density, shapes switched on and off with it;
//   BoxCollider      a rectangle;
//   CircleCollider   a circle;
//   PolygonCollider  a convex polygon of at most 8 points;
//   EdgeCollider     a line of segments that grows one segment per point;
// and their declarations for scene files.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/physics_body.h"
#include "platform/declare.h"
#include "platform/physics.h"

namespace knack {

namespace physics {

std::string PolygonProblem(const std::vector<Vec2>& pts) {
    std::vector<Vec2> distinct;
    for (Vec2 p : pts) {
        bool dup = std::any_of(distinct.begin(), distinct.end(),
                               [&](Vec2 q) { return Vec2::Distance(p, q) < kWeld; });
        if (!dup) distinct.push_back(p);
    }
    if (distinct.size() < 3) return "a polygon collider needs at least 3 distinct points";
    if (pts.size() > static_cast<size_t>(b2_maxPolygonVertices)) {
        return "a polygon collider has at most " + std::to_string(b2_maxPolygonVertices) +
               " points; split the shape into several colliders";
    }
    // Twice the largest triangle area: zero when every point lies on one line.
    float best = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
        for (size_t j = i + 1; j < distinct.size(); ++j) {
            for (size_t k = j + 1; k < distinct.size(); ++k) {
                Vec2 a = distinct[j] - distinct[i], b = distinct[k] - distinct[i];
                best = std::max(best, std::fabs(a.x * b.y - a.y * b.x));
            }
        }
    }
    if (best < b2_linearSlop * b2_linearSlop) return "the points of a polygon collider lie on one line";
    return "";
}

void UpdateMass(BodyEntry& e) {
    e.massDirty = false;
    RigidBody* rb = e.rb.get();
    b2Body* b = e.body;
    if (b->GetType() != b2_dynamicBody) return;
    b->ResetMassData();
    if (!rb || rb->mass <= 0) return;
    b2MassData md;
    b->GetMassData(&md);
    if (md.mass > 0) {
        md.I *= rb->mass / md.mass;
    } else {
        md.I = 0;
    }
    md.mass = rb->mass;
    b->SetMassData(&md);
}

void ApplySettings(BodyEntry& e) {
    RigidBody* rb = e.rb.get();
    b2Body* b = e.body;
    b2BodyType type = TypeOf(rb);
    if (b->GetType() != type) b->SetType(type);
    if (rb) {
        b->SetGravityScale(rb->gravityScale);
        b->SetLinearDamping(rb->linearDrag);
        b->SetAngularDamping(rb->angularDrag);
        b->SetFixedRotation(rb->freezeRotation);
    }
    UpdateMass(e);
}

}  // namespace physics

using namespace physics;

namespace {

b2Body* BodyOf(const detail::PhysicsLink& l) { return l.entry ? l.entry->body : nullptr; }

/// Adds a fixture of `shape` to the body of `link`, pointing at its entry
/// (the link of collider `c`).
void AddFixture(detail::PhysicsLink& link, const Collider& c, const b2Shape& shape, float density) {
    b2FixtureDef def;
    def.shape = &shape;
    // Box2D reworks the body's mass over all its shapes when a shape with
    // a density arrives; the density is set afterwards and the mass
    // settled once (SettleMass).
    def.density = 0;
    def.friction = c.friction;
    def.restitution = c.bounciness;
    def.isSensor = c.isTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(link.entry);
    b2Fixture* fixture = link.entry->body->CreateFixture(&def);
    fixture->SetDensity(density);
    link.entry->massDirty = true;
    link.fixtures.push_back(fixture);
}

}  // namespace

// ---------------------------------------------------------------------------
// RigidBody

Vec2 RigidBody::Velocity() const {
    b2Body* b = BodyOf(link_);
    return b ? V2(b->GetLinearVelocity()) : velocity_;
}

void RigidBody::SetVelocity(Vec2 v) {
    if (!Usable(v)) v = V2(Bounded(v));
    velocity_ = v;
    // Box2D wakes a body given a speed; one held still (a kinematic body
    // whose code sets no speed every step) may fall asleep and leave the
    // step's islands: asleep it has no speed, so nothing it does changes.
    if (b2Body* b = BodyOf(link_)) b->SetLinearVelocity(B2(v));
}

float RigidBody::AngularVelocity() const {
    b2Body* b = BodyOf(link_);
    return b ? b->GetAngularVelocity() * kDegPerRad : angular_;
}

void RigidBody::SetAngularVelocity(float degreesPerSecond) {
    angular_ = degreesPerSecond;
    if (b2Body* b = BodyOf(link_)) b->SetAngularVelocity(degreesPerSecond / kDegPerRad);
}

void RigidBody::AddForce(Vec2 force) {
    if (b2Body* b = BodyOf(link_)) b->ApplyForceToCenter(B2(force), true);
}

void RigidBody::AddImpulse(Vec2 impulse) {
    if (link_.entry) SettleMass(*link_.entry);
    if (b2Body* b = BodyOf(link_)) {
        b->ApplyLinearImpulseToCenter(B2(impulse), true);
    } else if (mass > 0) {
        velocity_ += impulse / mass;
    }
}

void RigidBody::SetGravityScale(float scale) {
    gravityScale = scale;
    // A body at rest sleeps, and Box2D would leave it hanging asleep where
    // gravity now pulls it: a change of gravity wakes it.
    if (b2Body* b = BodyOf(link_); b && b->GetGravityScale() != scale) {
        b->SetGravityScale(scale);
        b->SetAwake(true);
    }
}

void RigidBody::SetKinematic(bool on) {
    bodyType = on ? BodyType::Kinematic : BodyType::Dynamic;
    if (link_.entry) ApplySettings(*link_.entry);
}

void RigidBody::SetConstraints(bool x, bool y, bool rotation) {
    freezeX = x;
    freezeY = y;
    freezeRotation = rotation;
    if (link_.entry) {
        link_.entry->frozenPos = link_.entry->body->GetPosition();
        ApplySettings(*link_.entry);
    }
}

float RigidBody::Mass() const {
    if (link_.entry) SettleMass(*link_.entry);
    b2Body* b = BodyOf(link_);
    return b ? b->GetMass() : mass;
}

void RigidBody::SwitchedOn() {
    PhysicsService* p = world().physics();
    if (!p) return;
    BodyEntry& e = p->EntryFor(object());
    link_.entry = &e;
    e.rb = this;
    ApplySettings(e);
    e.body->SetEnabled(true);
    e.body->SetLinearVelocity(B2(velocity_));
    e.body->SetAngularVelocity(angular_ / kDegPerRad);
}

void RigidBody::SwitchedOff() {
    b2Body* b = BodyOf(link_);
    if (!b) return;
    velocity_ = V2(b->GetLinearVelocity());
    angular_ = b->GetAngularVelocity() * kDegPerRad;
    if (!object().ActiveInHierarchy()) {
        b->SetEnabled(false);
    } else {
        // Switched off on its own: the colliders stay, as a static body.
        ApplySettings(*link_.entry);
    }
}

void RigidBody::Removed() {
    if (PhysicsService* p = world().physics()) p->ForgetObject(object());
    link_.entry = nullptr;
}

// ---------------------------------------------------------------------------
// Colliders

void Collider::SwitchedOn() {
    PhysicsService* p = world().physics();
    if (!p) return;
    BodyEntry& e = p->EntryFor(object());
    // A collider points at the entry exactly while the entry lists it (the
    // entry's end clears every listed collider's link).
    if (link_.entry != &e) e.colliders.emplace_back(this);
    link_.entry = &e;
    // The first collider looks for a body that is already switched on; one
    // switched on later links itself. Once per entry, not per collider: an
    // object may carry thousands of colliders.
    if (!e.rb && !e.bodySought) {
        e.bodySought = true;
        if (auto* rb = object().Get<RigidBody>(); rb && rb->Enabled()) e.rb = rb;
    }
    if (object().ActiveInHierarchy()) e.body->SetEnabled(true);
    BuildShapes();
    e.massDirty = true;
}

void Collider::SwitchedOff() {
    DropShapes();
    if (link_.entry && !object().ActiveInHierarchy()) link_.entry->body->SetEnabled(false);
}

void Collider::Removed() {
    if (PhysicsService* p = world().physics()) p->ForgetObject(object());
    ForgetShapes();
}

void Collider::DropShapes() {
    b2Body* b = BodyOf(link_);
    if (b) {
        for (void* f : link_.fixtures) b->DestroyFixture(static_cast<b2Fixture*>(f));
        link_.entry->massDirty = true;
    }
    link_.fixtures.clear();
}

void BoxCollider::BuildShapes() {
    if (!link_.entry) return;
    Vec2 s = Scale2(object());
    float hx = size.x * s.x / 2, hy = size.y * s.y / 2;
    if (hx < b2_linearSlop || hy < b2_linearSlop) return;  // squashed to nothing by its scale
    if (!Usable(hx) || !Usable(hy) || !Usable(Vec2{offset.x * s.x, offset.y * s.y})) return;  // blown past what Box2D can hold
    b2PolygonShape shape;
    shape.SetAsBox(hx, hy, b2Vec2(offset.x * s.x, offset.y * s.y), angle / kDegPerRad);
    AddFixture(link_, *this, shape, density);
}

void CircleCollider::BuildShapes() {
    if (!link_.entry) return;
    Vec2 s = Scale2(object());
    float r = radius * std::max(s.x, s.y);
    if (r < b2_linearSlop || !Usable(r) || !Usable(Vec2{offset.x * s.x, offset.y * s.y})) return;
    b2CircleShape shape;
    shape.m_radius = r;
    shape.m_p = b2Vec2(offset.x * s.x, offset.y * s.y);
    AddFixture(link_, *this, shape, density);
}

void PolygonCollider::BuildShapes() {
    if (!link_.entry) return;
    Vec2 s = Scale2(object());
    std::vector<Vec2> scaled;
    for (Vec2 p : points) scaled.push_back({(p.x + offset.x) * s.x, (p.y + offset.y) * s.y});
    if (!std::all_of(scaled.begin(), scaled.end(), [](Vec2 p) { return Usable(p); })) return;
    if (!PolygonProblem(scaled).empty()) return;
    std::vector<b2Vec2> v;
    for (Vec2 p : scaled) v.push_back(B2(p));
    b2PolygonShape shape;
    shape.Set(v.data(), static_cast<int32>(v.size()));
    AddFixture(link_, *this, shape, density);
}

void EdgeCollider::SetPoints(std::vector<Vec2> p) {
    points = std::move(p);
    if (!link_.entry) return;
    DropShapes();
    BuildShapes();
}

void EdgeCollider::AddPoint(Vec2 p) {
    points.push_back(p);
    if (link_.entry) BuildSegment(points.size() - 1);
}

void EdgeCollider::BuildShapes() {
    if (!link_.entry) return;
    for (size_t i = 1; i < points.size(); ++i) BuildSegment(i);
}

void EdgeCollider::BuildSegment(size_t i) {
    if (!link_.entry || i == 0 || i >= points.size()) return;
    Vec2 s = Scale2(object());
    Vec2 a{(points[i - 1].x + offset.x) * s.x, (points[i - 1].y + offset.y) * s.y};
    Vec2 b{(points[i].x + offset.x) * s.x, (points[i].y + offset.y) * s.y};
    // A segment without length has no surface to collide with.
    if (!Usable(a) || !Usable(b) || !(Vec2::Distance(a, b) >= b2_linearSlop)) return;
    b2EdgeShape shape;
    shape.SetTwoSided(B2(a), B2(b));
    if (edgeRadius > 0) shape.m_radius = edgeRadius;
    // Edges have no area, hence no mass: density 0 keeps the body's mass as set.
    AddFixture(link_, *this, shape, 0);
}

// ---------------------------------------------------------------------------
// Declarations

namespace {

// Every collider shares these; the density is declared only by the colliders
// with an area (an edge has no mass).
const auto kCollider = Declare<Collider>()
    .Field("isTrigger", &Collider::isTrigger)
    .Field("offset", &Collider::offset)
    .Field("friction", &Collider::friction)
    .Field("bounciness", &Collider::bounciness)
    .Check([](const Collider& c) -> std::string {
        if (c.friction < 0) return "friction must be 0 or more";
        if (c.density < 0) return "density must be 0 or more";
        if (c.bounciness < 0) return "bounciness must be 0 or more";
        return "";
    });

const auto kRigidBody = Declare<RigidBody>("RigidBody")
    .Field("bodyType", &RigidBody::bodyType,
           {{"dynamic", BodyType::Dynamic}, {"kinematic", BodyType::Kinematic}, {"static", BodyType::Static}})
    .Field("mass", &RigidBody::mass)
    .Field("gravityScale", &RigidBody::gravityScale)
    .Field("linearDrag", &RigidBody::linearDrag)
    .Field("angularDrag", &RigidBody::angularDrag)
    .Field("freezeX", &RigidBody::freezeX)
    .Field("freezeY", &RigidBody::freezeY)
    .Field("freezeRotation", &RigidBody::freezeRotation)
    .Check([](const RigidBody& rb) -> std::string {
        if (!(rb.mass >= 0)) return "mass must be 0 or more (0: from the colliders' density)";
        if (rb.linearDrag < 0 || rb.angularDrag < 0) return "drag must be 0 or more";
        return "";
    });

const auto kBox = Declare<BoxCollider>("BoxCollider").Base<Collider>()
    .Field("density", &BoxCollider::density)
    .Field("size", &BoxCollider::size)
    .Field("angle", &BoxCollider::angle)
    .Check([](const BoxCollider& c) -> std::string {
        if (!(c.size.x > 0) || !(c.size.y > 0)) {
            return "a box collider needs a size above 0 on both axes, as in \"size\": [1, 1]";
        }
        return "";
    });

const auto kCircle = Declare<CircleCollider>("CircleCollider").Base<Collider>()
    .Field("density", &CircleCollider::density)
    .Field("radius", &CircleCollider::radius)
    .Check([](const CircleCollider& c) -> std::string {
        if (!(c.radius > 0)) return "a circle collider needs a radius above 0";
        return "";
    });

const auto kPolygon = Declare<PolygonCollider>("PolygonCollider").Base<Collider>()
    .Field("density", &PolygonCollider::density)
    .Field("points", &PolygonCollider::points)
    .Check([](const PolygonCollider& c) { return PolygonProblem(c.points); });

const auto kEdge = Declare<EdgeCollider>("EdgeCollider").Base<Collider>()
    .Field("points", &EdgeCollider::points)
    .Field("edgeRadius", &EdgeCollider::edgeRadius)
    .Check([](const EdgeCollider& c) -> std::string {
        if (c.points.size() == 1) return "an edge collider needs no points or at least 2";
        if (c.edgeRadius < 0) return "edgeRadius must be 0 or more";
        return "";
    });

}  // namespace

}  // namespace knack
