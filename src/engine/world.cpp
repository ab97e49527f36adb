#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/scene_loader.h"
#include "engine/scheduler.h"
#include "engine/text_file.h"
#include "platform/camera.h"
#include "platform/declare.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace knack {

// ---------------------------------------------------------------------------
// The layout: which objects and components take part

namespace {
/// Bumped by everything that can change which object MainCamera finds and
/// which components the frame walks call: objects joining or leaving a
/// world, going into removal, switched on or off, moved under another
/// parent, given a component; components switched on or off.
std::atomic<uint64_t> layoutVersion{1};
void LayoutChanged() { layoutVersion.fetch_add(1, std::memory_order_relaxed); }

/// The last answer of MainCamera on this thread.
struct CameraLookup {
    const World* world = nullptr;
    uint64_t version = 0;
    size_t objects = 0;
    const Object* holder = nullptr;
    const Camera* camera = nullptr;
};
thread_local CameraLookup lastCamera;

}  // namespace

// ---------------------------------------------------------------------------
// LifeTable

namespace {
/// The slots in use and the free ones; made on first use and never destroyed,
/// so that targets ending at exit still find it.
struct LifeSlots {
    size_t size = 0;
    size_t capacity = 0;
    std::vector<uint32_t> free;
};
LifeSlots& Slots() {
    static LifeSlots* slots = new LifeSlots;
    return *slots;
}
}  // namespace

LifeId LifeTable::Begin() {
    LifeSlots& s = Slots();
    if (!s.free.empty()) {
        uint32_t slot = s.free.back();
        s.free.pop_back();
        return LifeId{slot, generations_[slot]};
    }
    if (s.size == s.capacity) {
        s.capacity = std::max<size_t>(1024, s.capacity * 2);
        auto* grown = static_cast<uint32_t*>(std::realloc(generations_, s.capacity * sizeof(uint32_t)));
        if (!grown) throw std::bad_alloc();
        generations_ = grown;
    }
    uint32_t slot = static_cast<uint32_t>(s.size++);
    generations_[slot] = 1;
    return LifeId{slot, 1};
}

void LifeTable::End(LifeId id) {
    if (!Alive(id)) return;
    uint32_t& g = generations_[id.slot];
    g = g == UINT32_MAX ? 1 : g + 1;  // 0 stays the null id
    Slots().free.push_back(id.slot);
}

// ---------------------------------------------------------------------------
// Event

void Event::Invoke() const {
    // Copies, because a handler may add to or remove from this event.
    auto bindings = bindings_;
    auto handlers = handlers_;
    for (const Binding& b : bindings) {
        if (Component* c = b.target.get()) c->CallOperation(b.op, b.arg);
    }
    for (const auto& [key, fn] : handlers) fn();
}

void Event::Add(std::string key, std::function<void()> handler) {
    handlers_.emplace_back(std::move(key), std::move(handler));
}

bool Event::Remove(const std::string& key) {
    return std::erase_if(handlers_, [&](const auto& h) { return h.first == key; }) > 0;
}

bool Event::Bind(Component* target, const std::string& op, OpArg arg) {
    if (!target) return false;
    const ClassDecl* decl = Registry::Instance().Find(std::type_index(typeid(*target)));
    if (!decl || !decl->FindOp(op)) return false;
    bindings_.push_back(Binding{Handle<Component>(target), op, std::move(arg)});
    return true;
}

// ---------------------------------------------------------------------------
// Component

Component::~Component() { LifeTable::End(life_); }

World& Component::world() const { return object_->world(); }
Transform& Component::transform() const { return object_->transform(); }
Log& Component::log() const { return world().log(); }
Store& Component::store() const { return world().store(); }
const InputState& Component::input() const { return world().input(); }
const Clock& Component::time() const { return world().time(); }
Random& Component::random() const { return world().random(); }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    LayoutChanged();
    if (!object_ || !object_->ActiveInHierarchy() || !created_) return;
    if (on) {
        SwitchedOn();
    } else {
        SwitchedOff();
    }
}

bool Component::ActiveAndEnabled() const {
    return enabled_ && object_ && object_->ActiveInHierarchy() && !object_->PendingRemoval();
}

void Component::StartRoutine(Routine routine) {
    if (!object_ || !object_->ActiveInHierarchy()) return;
    world().scheduler().Start(*this, std::move(routine));
}

void Component::StopRoutines() { world().scheduler().StopRoutines(*this); }

void Component::CallLater(const std::string& op, float delay, float period) {
    // A call to an operation the class does not have would wait and never
    // run: say so now, with the nearest name, as the scene loader does.
    const ClassDecl* decl = Registry::Instance().Find(std::type_index(typeid(*this)));
    if (decl && !decl->FindOp(op)) {
        std::vector<std::string> names;
        for (const ClassDecl* d = decl; d; d = d->Base()) {
            for (const OpDecl& o : d->ops) names.push_back(o.name);
        }
        std::string best = NearestName(op, names);
        log().Line("CallLater: " + decl->name + " has no operation '" + Clipped(op) + "'; " +
                   (best.empty() ? "the call is dropped" : "did you mean '" + best + "'? The call is dropped"));
        return;
    }
    world().scheduler().AddCall(*this, op, delay, period);
}

void Component::CancelCalls(const std::string& op) { world().scheduler().CancelCalls(*this, op); }

bool Component::IsCallPending(const std::string& op) const { return world().scheduler().CallPending(*this, op); }

bool Component::CallOperation(const std::string& op, const OpArg& arg) {
    const ClassDecl* decl = Registry::Instance().Find(std::type_index(typeid(*this)));
    const OpDecl* o = decl ? decl->FindOp(op) : nullptr;
    if (!o) return false;
    o->call(*this, arg);
    return true;
}

const std::string& Component::ClassName() const { return Registry::Instance().NameOf(*this); }

// ---------------------------------------------------------------------------
// Object

Object::Object(World& world, std::string id) : world_(&world), id_(std::move(id)) {}

Object::~Object() { LifeTable::End(life_); }

bool Object::ActiveInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_) {
        if (!o->active_) return false;
    }
    return true;
}

void Object::SetActive(bool on) {
    if (on == active_) return;
    bool was = ActiveInHierarchy();
    active_ = on;
    LayoutChanged();
    world_->SetActiveRecursive(*this, was);
}

void Object::SetParent(Object* parent) {
    Vec3 pos = transform_.Position();
    Quat rot = transform_.Rotation();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    LayoutChanged();
    transform_.SetParentTransform(parent ? &parent->transform_ : nullptr);
    if (parent) parent->children_.push_back(this);
    transform_.SetPosition(pos);
    transform_.SetRotation(rot);
}

Component* Object::Attach(std::unique_ptr<Component> component) {
    component->object_ = this;
    components_.push_back(std::move(component));
    LayoutChanged();
    Component* c = components_.back().get();
    // A component added at run time to a live, switched-on object is created
    // at once; the loader announces its objects itself once they are wired.
    if (live_ && ActiveInHierarchy() && !removing_) world_->Announce({this});
    return c;
}

// ---------------------------------------------------------------------------
// World

World::World(Log& log, Store& store, const InputState& input, const Clock& clock, Random& random)
    : log_(log), store_(store), input_(input), clock_(clock), random_(random),
      scheduler_(std::make_unique<Scheduler>(clock)) {}

World::~World() {
    // Routines refer to components: end them before the objects go.
    scheduler_.reset();
    objects_.clear();
    LayoutChanged();
}

void World::LoadScene(const std::string& name) {
    if (!promisedLoad_.empty() && name != promisedLoad_) return;
    if (pendingLoad_.empty()) pendingLoad_ = name;
}

void World::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        log_.Line("Scene with build index " + std::to_string(buildIndex) +
                  " is not in the build list; the load is ignored.");
        return;
    }
    LoadScene(buildList_[static_cast<size_t>(buildIndex)]);
}

int World::ActiveSceneIndex() const {
    auto it = std::find(buildList_.begin(), buildList_.end(), activeScene_);
    return it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
}

Object* World::FindWithTag(const std::string& tag) const {
    for (const auto& o : objects_) {
        if (!o->removing_ && o->tag_ == tag && o->ActiveInHierarchy()) return o.get();
    }
    return nullptr;
}

std::vector<Object*> World::FindAllWithTag(const std::string& tag) const {
    std::vector<Object*> out;
    for (const auto& o : objects_) {
        if (!o->removing_ && o->tag_ == tag && o->ActiveInHierarchy()) out.push_back(o.get());
    }
    return out;
}

Object* World::FindById(const std::string& id) const {
    for (const auto& o : objects_) {
        if (!o->removing_ && o->id_ == id) return o.get();
    }
    return nullptr;
}

std::vector<Object*> World::Objects() const {
    std::vector<Object*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_) {
        if (!o->removing_) out.push_back(o.get());
    }
    return out;
}

Object* World::CreateObject(std::string id, Object* parent) {
    auto o = std::make_unique<Object>(*this, std::move(id));
    Object* raw = Adopt(std::move(o));
    if (parent) raw->SetParent(parent);
    return raw;
}

namespace {
std::unique_ptr<Object> CopyTree(World& world, const Object& src, std::vector<Object*>& made) {
    auto copy = std::make_unique<Object>(world, src.Id());
    copy->SetTag(src.Tag());
    copy->SetActive(src.ActiveSelf());
    copy->transform().SetLocalPosition(src.transform().LocalPosition());
    copy->transform().SetLocalRotation(src.transform().LocalRotation());
    copy->transform().SetLocalScale(src.transform().LocalScale());
    for (const auto& c : src.Components()) {
        const Component& component = *c;
        const ClassDecl* decl = Registry::Instance().Find(std::type_index(typeid(component)));
        if (decl) copy->Attach(decl->copy(*c));
    }
    made.push_back(copy.get());
    return copy;
}
}  // namespace

Object* World::Copy(const Object& original, Vec3 position, Quat rotation) {
    std::vector<Object*> made;
    // Breadth-first, so that parents are adopted before their children.
    std::vector<std::pair<const Object*, Object*>> queue;  // source, copy's parent
    Object* root = nullptr;
    queue.emplace_back(&original, nullptr);
    for (size_t i = 0; i < queue.size(); ++i) {
        auto [src, parent] = queue[i];
        Object* copy = Adopt(CopyTree(*this, *src, made));
        if (parent) {
            copy->parent_ = parent;
            copy->transform_.SetParentTransform(&parent->transform_);
            parent->children_.push_back(copy);
            LayoutChanged();
        }
        if (!root) root = copy;
        for (Object* child : src->Children()) {
            if (!child->removing_) queue.emplace_back(child, copy);
        }
    }
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    Announce(made);
    return root;
}

void World::Remove(Object* object, float delay) {
    if (!object) return;
    if (delay > 0) {
        delayedRemovals_.emplace_back(ObjRef(object), clock_.gameTime + delay);
        return;
    }
    object->removing_ = true;
    removalsMarked_ = true;
    LayoutChanged();
    for (Object* c : object->children_) Remove(c, 0);
}

void World::KeepAcrossLoads(Object* object) {
    // Only a root survives on its own; a child goes with its parent.
    while (object && object->parent_) object = object->parent_;
    if (object) object->survives_ = true;
}

uint64_t World::LayoutVersion() { return layoutVersion.load(std::memory_order_relaxed); }

CameraView World::MainCamera() const {
    // Which object holds the camera changes rarely; where it stands may
    // change every call, so only the lookup is kept.
    CameraLookup& last = lastCamera;
    uint64_t version = layoutVersion.load(std::memory_order_relaxed);
    if (last.world != this || last.version != version || last.objects != objects_.size()) {
        last = CameraLookup{this, version, objects_.size(), nullptr, nullptr};
        for (const auto& o : objects_) {
            if (o->cameraSeenAt_ != o->components_.size()) {
                o->holdsCamera_ = o->Get<Camera>() != nullptr;
                o->cameraSeenAt_ = o->components_.size();
            }
            if (!o->holdsCamera_ || o->removing_ || !o->ActiveInHierarchy()) continue;
            if (auto* cam = o->Get<Camera>()) {
                last.holder = o.get();
                last.camera = cam;
                break;
            }
        }
    }
    if (!last.holder) return CameraView{};
    CameraView v;
    v.position = last.holder->transform().Position();
    v.halfHeight = last.camera->halfHeight;
    return v;
}

Object* World::Adopt(std::unique_ptr<Object> object) {
    object->live_ = true;
    objects_.push_back(std::move(object));
    LayoutChanged();
    return objects_.back().get();
}

void World::Announce(const std::vector<Object*>& objects) {
    for (Object* o : objects) {
        if (o->removing_ || !o->ActiveInHierarchy()) continue;
        // Index walk: Created may attach further components.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->created_) continue;
            c->created_ = true;
            c->Created();
            if (c->enabled_ && o->ActiveInHierarchy()) c->SwitchedOn();
        }
    }
}

void World::SetActiveRecursive(Object& root, bool wasActive) {
    bool now = root.ActiveInHierarchy();
    if (now == wasActive) return;
    std::vector<Object*> tree{&root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (Object* c : tree[i]->children_) {
            if (c->active_) tree.push_back(c);
        }
    }
    if (now) {
        for (Object* o : tree) {
            for (size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (!c->created_) {
                    c->created_ = true;
                    c->Created();
                }
                if (c->enabled_) c->SwitchedOn();
            }
        }
    } else {
        for (Object* o : tree) {
            for (auto& c : o->components_) {
                scheduler_->StopRoutines(*c);
                if (c->created_ && c->enabled_) c->SwitchedOff();
            }
        }
    }
}

void World::GatherWalks(uint64_t version) {
    // One pass over the objects for all three walks; only switched-on
    // components of live, switched-on objects take part.
    walks_.start.clear();
    walks_.frame.clear();
    walks_.fixed.clear();
    for (const auto& o : objects_) {
        if (o->removing_ || !o->ActiveInHierarchy()) continue;
        for (auto& c : o->components_) {
            if (!c->enabled_) continue;
            if (!c->started_) {
                walks_.start.push_back(c.get());
                continue;
            }
            if (c->everyFrame_) walks_.frame.push_back(c.get());
            if (c->everyFixedStep_) walks_.fixed.push_back(c.get());
        }
    }
    walks_.version = version;
}

template <class Want, class Fn>
bool World::RunWalk(const std::vector<Component*>& list, uint64_t gatheredOn, Want want, Fn fn) {
    // Removal is deferred to the end of the frame, and objects leave the
    // world only there, which changes the layout: the pointers stay valid.
    // While the layout is the one gathered on, every component listed is
    // still switched on; once a call has changed it, each is asked again.
    // A component with nothing more to do is skipped. Objects made during
    // the walk take part from the next one. No walk of the same kind starts
    // while this one runs (only the engine's frame steps start them), so
    // the list is run as it is.
    bool dropped = false;
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        Component* c = list[i];
        if (layoutVersion.load(std::memory_order_relaxed) != gatheredOn && !c->ActiveAndEnabled()) continue;
        if (want(*c)) fn(*c);
        dropped = dropped || !want(*c);
    }
    return dropped;
}

void Component::EveryFrame() { everyFrame_ = false; }
void Component::EveryFixedStep() { everyFixedStep_ = false; }

namespace {
/// Drops what has nothing more to do from a kept list, so that a layout
/// that stays for long (a menu, a still level) walks only the components
/// with work. The pointers are still valid: nothing leaves the world
/// during a walk.
template <class Want>
void DropIdle(std::vector<Component*>& list, Want want) {
    std::erase_if(list, [&](Component* c) { return !want(*c); });
}
}  // namespace

void World::RunFixedStepCallbacks() {
    const uint64_t version = layoutVersion.load(std::memory_order_relaxed);
    if (walks_.version != version) GatherWalks(version);
    auto want = [](const Component& c) { return c.started_ && c.everyFixedStep_; };
    if (RunWalk(walks_.fixed, version, want, [](Component& c) { c.EveryFixedStep(); })) DropIdle(walks_.fixed, want);
}

void World::RunFrameCallbacks() {
    // A component can only become ready to start when the layout changes
    // (it joins, its object is switched on or moved, it is switched on), so
    // the start walk is needed only on a layout it has not seen.
    uint64_t version = layoutVersion.load(std::memory_order_relaxed);
    if (version != startWalkVersion_) {
        startWalkVersion_ = version;
        if (walks_.version != version) GatherWalks(version);
        bool started = false;
        RunWalk(walks_.start, version, [](const Component& c) { return !c.started_; },
                [&started](Component& c) {
                    c.started_ = true;
                    started = true;
                    c.BeforeFirstFrame();
                });
        // Started components take part in the per-frame walks from now on.
        if (started) walks_.version = 0;
        version = layoutVersion.load(std::memory_order_relaxed);
    }
    if (walks_.version != version) GatherWalks(version);
    auto want = [](const Component& c) { return c.started_ && c.everyFrame_; };
    if (RunWalk(walks_.frame, version, want, [](Component& c) { c.EveryFrame(); })) DropIdle(walks_.frame, want);
}

bool World::RunRemovals() {
    for (auto& [ref, at] : delayedRemovals_) {
        if (ref && clock_.gameTime + 1e-7 >= at) Remove(ref.get(), 0);
    }
    std::erase_if(delayedRemovals_, [](const auto& d) { return !d.first || d.first->removing_; });

    // Only Remove marks objects; most frames mark none.
    if (!removalsMarked_) return false;
    for (auto& o : objects_) {
        if (!o->removing_) continue;
        for (auto& c : o->components_) {
            if (c->created_) c->Removed();
        }
    }
    for (auto& o : objects_) {
        if (!o->removing_) continue;
        for (auto& c : o->components_) {
            scheduler_->Forget(*c);
            LifeTable::End(c->life_);
        }
        LifeTable::End(o->life_);
        if (o->parent_ && !o->parent_->removing_) std::erase(o->parent_->children_, o.get());
    }
    std::erase_if(objects_, [](const auto& o) { return o->removing_; });
    removalsMarked_ = false;
    LayoutChanged();
    return true;
}

void World::UnloadScene(const std::string& nextScene) {
    for (auto& o : objects_) {
        if (o->parent_ == nullptr && !o->survives_) Remove(o.get(), 0);
    }
    RunRemovals();
    activeScene_ = nextScene;
    promisedLoad_.clear();
}

}  // namespace knack
