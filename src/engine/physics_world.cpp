// The physics world on Box2D 2.4: one b2Body per object with colliders (the
// components of platform/physics.h are in physics_components.cpp), bodies
// placed where code moved their objects, contacts queued in the listener and
// delivered after the step, and the pointer-over-collider reports.
#include "engine/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/physics_body.h"
#include "platform/physics.h"

namespace knack {

using namespace physics;

class PhysicsWorld final : public PhysicsSimulation, public b2ContactListener {
public:
    PhysicsWorld() : b2_(B2(kDefaultGravity)) { b2_.SetContactListener(this); }

    ~PhysicsWorld() override {
        for (auto& [obj, e] : entries_) {
            Unwatch(*e);
            Unlink(*e);
        }
    }

    // --- bodies -------------------------------------------------------------

    /// The entry of `o`, made (with a body of the right kind) when missing.
    BodyEntry& EntryFor(Object& o) override {
        auto it = entries_.find(o.Life().Key());
        if (it != entries_.end()) return *it->second;
        auto e = std::make_unique<BodyEntry>();
        e->object = &o;
        e->tag = o.Tag();
        const Transform& t = o.transform();
        b2BodyDef def;
        def.position = Bounded(t.Position().xy());
        def.angle = BoundedAngle(ZAngle(t));
        def.type = TypeOf(o.Get<RigidBody>());
        def.userData.pointer = reinterpret_cast<uintptr_t>(e.get());
        e->body = b2_.CreateBody(&def);
        e->syncedPos = def.position;
        e->syncedAngle = def.angle;
        e->frozenPos = def.position;
        BodyEntry& raw = *e;
        raw.slot = live_.size();
        live_.push_back(&raw);
        entries_[o.Life().Key()] = std::move(e);
        // From now on every write to the object's transform puts the entry
        // on the list of moved bodies; the first comparison places the body.
        detail::MoveWatch& watch = o.transform().watch_;
        watch.log = &moved_;
        watch.tag = &raw;
        watch.logged = false;
        watch.Note();
        return raw;
    }

    void DestroyEntry(BodyEntry* e) {
        if (!e) return;
        // Box2D reports the end of the body's contacts from inside DestroyBody;
        // the listener queues them with handles, delivered at the next step.
        b2_.DestroyBody(e->body);
        e->body = nullptr;
        Unwatch(*e);
        Unlink(*e);
        // The lists of moved and child bodies drop an entry without a body
        // when they are next walked; it is kept until then, so that leaving
        // costs the same however long they are.
        BodyEntry* last = live_.back();
        last->slot = e->slot;
        live_[e->slot] = last;
        live_.pop_back();
        auto it = entries_.find(e->object.Id().Key());
        left_.push_back(std::move(it->second));
        entries_.erase(it);
    }

    void ForgetObject(Object& o) override {
        auto it = entries_.find(o.Life().Key());
        if (it == entries_.end()) return;
        // The contacts that end as the body goes report the object's tag
        // as it is now, whether or not its handle still reads it.
        it->second->tag = o.Tag();
        DestroyEntry(it->second.get());
    }

    // --- frame ---------------------------------------------------------------

    void Step(float seconds) override {
        Deliver();
        SyncMoved(nullptr);
        // No list holds an entry without a body any more.
        std::erase_if(children_, [](const BodyEntry* e) { return !e->body; });
        left_.clear();
        // The entries are walked in their dense list, not in the map that
        // finds them by object: a step's two walks touch only the entries.
        for (BodyEntry* e : live_) BeforeStep(*e);
        b2_.Step(seconds, 8, 3);
        someAsleep_ = false;
        for (BodyEntry* e : live_) {
            b2Body* b = e->body;
            b2BodyType type = b->GetType();
            if (type == b2_staticBody) continue;
            // Only a step puts bodies to sleep (a switched-off one too keeps
            // its sleep for when it is on again).
            bool awake = b->IsAwake();
            if (type == b2_dynamicBody && !awake) someAsleep_ = true;
            if (!b->IsEnabled()) continue;
            Object* o = e->object.get();
            if (!o) continue;
            RigidBody* rb = e->rb.get();
            if (rb && (rb->freezeX || rb->freezeY)) {
                b2Vec2 p = b->GetPosition();
                b2Vec2 v = b->GetLinearVelocity();
                if (rb->freezeX) p.x = e->frozenPos.x, v.x = 0;
                if (rb->freezeY) p.y = e->frozenPos.y, v.y = 0;
                b->SetTransform(p, b->GetAngle());
                b->SetLinearVelocity(v);
            }
            // A body the step left where it was (asleep, or kinematic and
            // still) has its object where it is already.
            if (b->GetPosition() == e->syncedPos && (!awake || b->GetAngle() == e->syncedAngle)) continue;
            b2Vec2 p = b->GetPosition();
            Transform& t = o->transform();
            // The write-back's own writes leave body and object agreeing:
            // they do not put the entry on the list of moved bodies.
            detail::MoveWatch& watch = t.watch_;
            bool listed = watch.logged;
            watch.logged = true;
            t.SetPosition({p.x, p.y, t.Position().z});
            float angle = b->GetAngle();
            if (angle != e->syncedAngle) t.SetRotation(Quat::FromZ(angle * kDegPerRad));
            watch.logged = listed;
            // What the object reads back, so a later comparison sees no move by code.
            e->seenPos = WorldPos(t);
            e->syncedPos = B2(e->seenPos);
            if (angle != e->syncedAngle) {
                e->seenRotation = WorldRotation(t);
                e->seenAngle = e->syncedAngle = ZAngle(e->seenRotation);
            }
        }
        // The only writes since the sync were the write-back's, which left
        // every body and its object agreeing: the list of moved bodies
        // starts again empty. Code that runs from here on (the contacts
        // delivered now, anything after the step) puts what it moves on it.
        ClearMoved();
        Deliver();
    }

    void ReportPointer(const InputState& in, const CameraView& camera) override {
        if (!in.PointerWentDown() && !in.PointerHeld() && !in.PointerWentUp()) return;
        Vec2 p = camera.ScreenToWorld(in.PointerPosition()).xy();
        std::vector<ObjRef> hits;
        for (Object* o : Hits(p)) hits.emplace_back(o);
        auto send = [](const ObjRef& target, void (Component::*fn)()) {
            Object* o = target.get();
            if (!o || o->PendingRemoval()) return;
            std::vector<Component*> comps;
            for (const auto& c : o->Components()) comps.push_back(c.get());
            for (Component* c : comps) {
                if (c->ActiveAndEnabled()) (c->*fn)();
            }
        };
        if (in.PointerWentDown()) {
            pressed_ = hits;
            for (const ObjRef& h : hits) send(h, &Component::PointerPressed);
        }
        if (in.PointerHeld()) {
            for (const ObjRef& h : hits) send(h, &Component::PointerDragged);
        }
        if (in.PointerWentUp()) {
            auto pressed = std::move(pressed_);
            pressed_.clear();
            for (const ObjRef& h : pressed) send(h, &Component::PointerReleased);
        }
    }

    void Sweep() override {
        std::vector<BodyEntry*> dead;
        for (auto& [obj, e] : entries_) {
            if (!e->object) dead.push_back(e.get());
        }
        for (BodyEntry* e : dead) DestroyEntry(e);
    }

    Vec2 Gravity() const override { return V2(b2_.GetGravity()); }
    void SetGravity(Vec2 g) override { b2_.SetGravity(B2(g)); }

    std::vector<Object*> ObjectsAt(Vec2 p) override { return Hits(p); }

    /// The objects whose shapes hold `p`. The bodies of objects moved by code
    /// since the last step that could be at `p` are placed first, so that
    /// objects are hit where they are drawn.
    std::vector<Object*> Hits(Vec2 p) {
        b2AABB box;
        box.lowerBound = B2(p) - b2Vec2(0.001f, 0.001f);
        box.upperBound = B2(p) + b2Vec2(0.001f, 0.001f);
        SyncMoved(&box);
        struct Query : b2QueryCallback {
            b2Vec2 point;
            std::vector<Object*> out;
            bool ReportFixture(b2Fixture* f) override {
                if (!f->TestPoint(point)) return true;
                auto* e = reinterpret_cast<BodyEntry*>(f->GetUserData().pointer);
                Object* o = e ? e->object.get() : nullptr;
                if (o && o->ActiveInHierarchy() && !o->PendingRemoval() &&
                    std::find(out.begin(), out.end(), o) == out.end()) {
                    out.push_back(o);
                }
                return true;
            }
        } q;
        q.point = B2(p);
        b2_.QueryAABB(&q, box);
        return q.out;
    }

    // --- contacts ------------------------------------------------------------

    void BeginContact(b2Contact* c) override { Queue(c, true); }
    void EndContact(b2Contact* c) override { Queue(c, false); }

private:
    struct Pending {
        ObjRef a, b;
        std::string tagA, tagB;
        bool trigger = false;
        bool began = false;
        Vec2 point{};
    };

    static void Unlink(BodyEntry& e) {
        for (auto& h : e.colliders) {
            if (Collider* c = h.get()) c->ForgetShapes();
        }
        if (RigidBody* rb = e.rb.get()) rb->link_.entry = nullptr;
        e.colliders.clear();
    }

    void Queue(b2Contact* c, bool began) {
        auto* ea = reinterpret_cast<BodyEntry*>(c->GetFixtureA()->GetUserData().pointer);
        auto* eb = reinterpret_cast<BodyEntry*>(c->GetFixtureB()->GetUserData().pointer);
        if (!ea || !eb) return;
        Pending p;
        p.a = ea->object;
        p.b = eb->object;
        p.tagA = p.a ? p.a->Tag() : ea->tag;
        p.tagB = p.b ? p.b->Tag() : eb->tag;
        p.trigger = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
        p.began = began;
        if (began && !p.trigger && c->GetManifold()->pointCount > 0) {
            b2WorldManifold wm;
            c->GetWorldManifold(&wm);
            p.point = V2(wm.points[0]);
        }
        pending_.push_back(std::move(p));
    }

    /// Delivers the queued contacts to the components of both objects. A
    /// handler may remove objects (that waits for the end of the frame) but
    /// never reaches Box2D from inside its callbacks. Returns whether there
    /// was anything to deliver.
    bool Deliver() {
        if (pending_.empty()) return false;
        auto batch = std::move(pending_);
        pending_.clear();
        for (const Pending& p : batch) {
            Send(p.a, p.b, p.tagB, p);
            Send(p.b, p.a, p.tagA, p);
        }
        return true;
    }

    static void Send(const ObjRef& to, const ObjRef& other, const std::string& otherTag, const Pending& p) {
        Object* o = to.get();
        if (!o || o->PendingRemoval() || !o->ActiveInHierarchy()) return;
        Contact contact{other.get(), otherTag, p.point};
        std::vector<Handle<Component>> comps;
        for (const auto& c : o->Components()) comps.emplace_back(c.get());
        for (const auto& h : comps) {
            Component* c = h.get();
            if (!c || !c->ActiveAndEnabled()) continue;
            if (p.trigger) {
                p.began ? c->TriggerBegan(contact) : c->TriggerEnded(contact);
            } else {
                p.began ? c->CollisionBegan(contact) : c->CollisionEnded(contact);
            }
        }
    }

    /// Places the bodies of the objects that code moved since they were last
    /// compared: those on the list of moved bodies (their transforms were
    /// written) and every body of a child object (a parent's move carries
    /// it). With `onlyNear` (a hit test), a body that only slid and is far
    /// from that box, where it is and where it goes, stays on the list for
    /// the next sync. The cost is that of the moved and the child bodies,
    /// whatever the number of bodies.
    void SyncMoved(const b2AABB* onlyNear) {
        // Hit tests between two steps would each look at the bodies left on
        // the list again (N objects that each move and then ask make N
        // looks at up to N bodies): once they have looked at a few times
        // as many as are listed, the next one places them all.
        if (onlyNear) {
            looked_ += moved_.size();
            if (looked_ > 4 * moved_.size() + 64) onlyNear = nullptr;
        }
        if (!onlyNear) looked_ = 0;
        size_t kept = 0;
        for (void* tag : moved_) {
            auto* e = static_cast<BodyEntry*>(tag);
            Object* o = e->object.get();
            if (!o || !e->body) continue;  // gone, or its body is
            if (!SyncFromObject(*e, onlyNear, someAsleep_)) {
                moved_[kept++] = e;
                continue;
            }
            o->transform().watch_.logged = false;
            // Only a write puts a body's object under a parent or takes it out.
            bool child = o->transform().Parent() != nullptr;
            if (child != e->child) {
                e->child = child;
                if (child) {
                    children_.push_back(e);
                } else {
                    std::erase(children_, e);
                }
            }
        }
        moved_.resize(kept);
        for (BodyEntry* e : children_) {
            if (e->body) SyncFromObject(*e, onlyNear, someAsleep_);
        }
    }

    /// Empties the list of moved bodies (each of them agrees with its object).
    void ClearMoved() {
        for (void* tag : moved_) {
            if (Object* o = static_cast<BodyEntry*>(tag)->object.get()) o->transform().watch_.logged = false;
        }
        moved_.clear();
    }

    /// Stops watching the transform of the entry's object.
    void Unwatch(BodyEntry& e) {
        if (Object* o = e.object.get()) o->transform().watch_.Stop();
    }

    /// Compares the body with its object and places it where the object is;
    /// false when the body was left where it is (see SyncMoved). `someAsleep`:
    /// a dynamic body may be asleep.
    static bool SyncFromObject(BodyEntry& e, const b2AABB* onlyNear, bool someAsleep) {
        Object* o = e.object.get();
        if (!o) return true;
        // Most objects on the list are where they were at the last
        // comparison (or where the last step put them): nothing to work out.
        const Transform& t = o->transform();
        Vec2 seen = WorldPos(t);
        Quat rot = WorldRotation(t);
        if (seen == e.seenPos && rot == e.seenRotation) return true;
        return PlaceBody(e, seen, rot, onlyNear, someAsleep);
    }

    /// Puts the body where its object now is, at `seen` turned by `rot`
    /// (see SyncMoved for `onlyNear`); false when it was left where it is.
    [[gnu::noinline]] static bool PlaceBody(BodyEntry& e, Vec2 seen, Quat rot, const b2AABB* onlyNear,
                                            bool someAsleep) {
        // Most bodies keep their turn from step to step: the angle of an
        // unchanged rotation is not worked out again.
        float angle = rot == e.seenRotation ? e.seenAngle : BoundedAngle(ZAngle(rot));
        b2Vec2 pos = Bounded(seen);
        bool moved = !(pos == e.syncedPos && angle == e.syncedAngle);
        // Left where it is, the body is compared again at the next sync.
        if (moved && onlyNear && angle == e.syncedAngle && FarFrom(*e.body, pos - e.body->GetPosition(), *onlyNear)) {
            return false;
        }
        e.seenPos = seen;
        e.seenRotation = rot;
        e.seenAngle = angle;
        if (!moved) return true;
        // A static or kinematic body moved by code leaves, or comes to,
        // bodies that may be asleep on it: they are woken, so a character
        // whose step is dragged away falls at once instead of resting on
        // the air, and one that a word is dragged into is pushed aside.
        // A kinematic body itself may sleep on: placing it moves its shapes
        // in the broad-phase all the same, and the contacts of its awake
        // neighbours (the woken ones among them) are updated by the step. Kept
        // asleep, it costs the step nothing while code moves it.
        bool dynamic = e.body->GetType() == b2_dynamicBody;
        if (!dynamic) WakeTouching(*e.body);
        e.body->SetTransform(pos, angle);
        if (dynamic) {
            e.body->SetAwake(true);
        } else if (someAsleep) {
            WakeOverlapping(*e.body);  // only a sleeping body needs waking
        }
        e.syncedPos = pos;
        e.syncedAngle = angle;
        e.frozenPos = pos;
        return true;
    }

    static void WakeTouching(b2Body& b) {
        for (b2ContactEdge* c = b.GetContactList(); c; c = c->next) c->other->SetAwake(true);
    }

    /// Wakes the sleeping dynamic bodies whose broad-phase boxes overlap the
    /// shapes of `b` where it now is.
    static void WakeOverlapping(b2Body& b) {
        struct Waker : b2QueryCallback {
            bool ReportFixture(b2Fixture* f) override {
                b2Body* other = f->GetBody();
                if (other->GetType() == b2_dynamicBody && !other->IsAwake()) other->SetAwake(true);
                return true;
            }
        } waker;
        if (!b.IsEnabled()) return;
        b2Transform xf = b.GetTransform();
        for (b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext()) {
            for (int32 i = 0, n = f->GetShape()->GetChildCount(); i < n; ++i) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, xf, i);
                b.GetWorld()->QueryAABB(&waker, box);
            }
        }
    }

    /// Whether no shape of `b` overlaps `box`, neither where its broad-phase
    /// boxes are nor slid by `shift`. A body switched off has no shapes in
    /// the world.
    static bool FarFrom(b2Body& b, b2Vec2 shift, const b2AABB& box) {
        if (!b.IsEnabled()) return true;
        for (b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext()) {
            for (int32 i = 0, n = f->GetShape()->GetChildCount(); i < n; ++i) {
                b2AABB there = f->GetAABB(i);
                b2AABB slid{there.lowerBound + shift, there.upperBound + shift};
                if (b2TestOverlap(there, box) || b2TestOverlap(slid, box)) return false;
            }
        }
        return true;
    }

    /// Settles the mass and stops frozen axes' velocity; keeps the object's
    /// tag, which contacts ending after the object is gone still report.
    static void BeforeStep(BodyEntry& e) {
        if (Object* o = e.object.get(); o && e.tag != o->Tag()) e.tag = o->Tag();
        SettleMass(e);
        RigidBody* rb = e.rb.get();
        if (!rb || !(rb->freezeX || rb->freezeY) || !e.body->IsEnabled()) return;
        b2Vec2 v = e.body->GetLinearVelocity();
        if (rb->freezeX) v.x = 0;
        if (rb->freezeY) v.y = 0;
        e.body->SetLinearVelocity(v);
    }

    b2World b2_;
    // By the object's LifeId: a new object never finds a removed one's entry.
    std::unordered_map<uint64_t, std::unique_ptr<BodyEntry>> entries_;
    // The same entries in a dense list, each at its slot, for the walks of a step.
    std::vector<BodyEntry*> live_;
    std::vector<Pending> pending_;
    std::vector<ObjRef> pressed_;
    // The entries whose objects' transforms were written since they were
    // last compared (each object's watch tells whether its entry is listed).
    std::vector<void*> moved_;
    size_t looked_ = 0;  // entries hit tests looked at and left on the list
    bool someAsleep_ = true;  // a dynamic body may be asleep (since the last step)
    // The entries of child objects, compared at every sync.
    std::vector<BodyEntry*> children_;
    // Entries whose bodies were destroyed since the last step's sync.
    std::vector<std::unique_ptr<BodyEntry>> left_;
};

std::unique_ptr<PhysicsSimulation> MakePhysics(World&) { return std::make_unique<PhysicsWorld>(); }

}  // namespace knack
