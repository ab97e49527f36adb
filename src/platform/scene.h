// Scenes, objects, components, handles, routines and timed calls: the heart
// of what the game sees of the engine.
//
// A scene owns its objects; an object owns its components. Components receive
// the engine's callbacks in the order documented in docs/engine.md and reach
// the engine through `world()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/coroutine.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/transform.h"

namespace knack {

class Component;
class Object;
class World;
class Store;

// ---------------------------------------------------------------------------
// Handles

/// The identity of a live object or component: a slot of the life table and
/// the slot's generation when the target took it. The target's end moves the
/// slot to the next generation, so every id of it stops matching; a zeroed id
/// is null. Cheap to copy and compare.
struct LifeId {
    uint32_t slot = 0;
    uint32_t generation = 0;  ///< 0: the null id
    bool operator==(const LifeId&) const = default;
    /// Both halves in one number (a key for maps).
    uint64_t Key() const { return (uint64_t{slot} << 32) | generation; }
};

/// The generations of every slot, shared by all worlds of the process. Slots
/// of ended targets are reused with the next generation. Used from the game's
/// thread only.
class LifeTable {
public:
    /// True while the target of `id` has not ended.
    static bool Alive(LifeId id) { return id.generation != 0 && generations_[id.slot] == id.generation; }

private:
    friend class Object;
    friend class Component;
    friend class World;
    /// A fresh id for a new object or component.
    static LifeId Begin();
    /// Ends the target of `id` (does nothing when it has already ended).
    static void End(LifeId id);
    // A plain array so that it needs no construction or destruction: targets
    // may begin and end during static initialisation and at exit.
    static inline uint32_t* generations_ = nullptr;
};

/// A non-owning reference to an object or component that reads as empty once
/// its target is removed. Never dangles. It holds the target's address and
/// its LifeId; reading it compares the id's generation with the table's.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}  // NOLINT: an empty handle
    /// A handle to `target` (which may be null).
    Handle(T* target);  // NOLINT: taking a handle is implicit, as with pointers

    /// The target, or null when it is gone or was never set.
    T* get() const { return LifeTable::Alive(id_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    /// The target's id (null for an empty handle; kept after the target ends).
    LifeId Id() const { return id_; }

private:
    T* ptr_ = nullptr;
    LifeId id_;
};

/// A reference to an object.
using ObjRef = Handle<Object>;
/// A reference to a component of class T (or a subclass).
template <class T>
using Ref = Handle<T>;

// ---------------------------------------------------------------------------
// Contacts and pointer events

/// A contact between two colliders, reported to the components of both.
struct Contact {
    Object* other = nullptr;      ///< the other object (valid during the callback)
    std::string otherTag;         ///< the other object's tag
    Vec2 point{};                 ///< a world point of the contact, when known
};

// ---------------------------------------------------------------------------
// Routines

/// A resumable routine: a C++20 coroutine a component starts on itself with
/// `StartRoutine`. It runs at once up to its first wait; the engine resumes it
/// once per frame after each wait. It ends with its object, and also when its
/// object is switched off.
class Routine {
public:
    enum class WaitKind : uint8_t { None, GameSeconds, RealSeconds, Frame };
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double wakeAt = 0;         // seconds on the clock of `wait`
        double seconds = 0;        // length of the requested wait
        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using HandleType = coro::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();
    /// Gives up ownership of the coroutine (the scheduler takes it).
    HandleType Release() { return std::exchange(h_, {}); }

private:
    explicit Routine(HandleType h) : h_(h) {}
    HandleType h_;
};

/// co_await WaitSeconds{s}: resume after s seconds of game time.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = Routine::WaitKind::GameSeconds;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

/// co_await WaitRealSeconds{s}: resume after s seconds of real time.
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = Routine::WaitKind::RealSeconds;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

/// co_await NextFrame{}: resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept { h.promise().wait = Routine::WaitKind::Frame; }
    void await_resume() const noexcept {}
};

// ---------------------------------------------------------------------------
// Events bound in scene files

/// The argument a scene binding passes to an operation.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

/// An argument-less event (a button press, a scene event) that calls the
/// operations bound to it in the scene and the handlers code adds at run time.
class Event {
public:
    /// Calls every binding, then every handler, in the order they were added.
    void Invoke() const;
    /// Adds a run-time handler under `key` (any text that names it for removal).
    void Add(std::string key, std::function<void()> handler);
    /// Removes the run-time handlers added under `key`; true when one was found.
    bool Remove(const std::string& key);
    /// Adds a binding to a component's operation by name (what scene files do).
    /// Returns false when the component has no such operation.
    bool Bind(Component* target, const std::string& op, OpArg arg = {});
    bool Empty() const { return bindings_.empty() && handlers_.empty(); }
    size_t Size() const { return bindings_.size() + handlers_.size(); }

private:
    struct Binding {
        Handle<Component> target;
        std::string op;
        OpArg arg;
    };
    std::vector<Binding> bindings_;
    std::vector<std::pair<std::string, std::function<void()>>> handlers_;
};

// ---------------------------------------------------------------------------
// Components

/// A unit of behaviour attached to an object. Override only the callbacks you
/// need; every default does nothing. See docs/engine.md for their order.
class Component {
public:
    Component() = default;
    /// Copies a component's field values (used when an object is copied); the
    /// copy belongs to no object until the engine attaches it.
    Component(const Component& other) : enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    /// Once, when the object first exists switched on (after every field of
    /// the scene is set).
    virtual void Created() {}
    /// Once, before the component's first per-frame callback.
    virtual void BeforeFirstFrame() {}
    /// Every frame while the component is on and its object is switched on.
    virtual void EveryFrame();
    /// Every fixed step of 0.02 s of game time, before the physics step.
    virtual void EveryFixedStep();
    /// The component or its object was switched on / off.
    virtual void SwitchedOn() {}
    virtual void SwitchedOff() {}
    /// Contacts of this object's colliders, delivered after the physics step.
    virtual void TriggerBegan(const Contact&) {}
    virtual void TriggerEnded(const Contact&) {}
    virtual void CollisionBegan(const Contact&) {}
    virtual void CollisionEnded(const Contact&) {}
    /// The primary pointer went down / up over this object's collider or
    /// control rectangle, or is dragged after going down on it.
    virtual void PointerPressed() {}
    virtual void PointerReleased() {}
    virtual void PointerDragged() {}
    /// The object is being removed (its own removal or a scene load).
    virtual void Removed() {}

    Object& object() const { return *object_; }
    World& world() const;
    Transform& transform() const;

    /// Switches this component on or off (per-frame callbacks stop while off).
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    /// On, and its object switched on.
    bool ActiveAndEnabled() const;

    // Shortcuts to the engine's services.
    Log& log() const;
    Store& store() const;
    const InputState& input() const;
    const Clock& time() const;
    Random& random() const;

    /// Starts a routine on this component; it runs at once up to its first
    /// wait. Does nothing when the object is switched off.
    void StartRoutine(Routine routine);
    /// Ends every routine of this component.
    void StopRoutines();

    /// Calls the operation `op` of this component after `delay` seconds of
    /// game time, then every `period` seconds when `period` > 0.
    void CallLater(const std::string& op, float delay, float period = 0);
    /// Cancels the pending calls of `op` (all of them when `op` is empty).
    void CancelCalls(const std::string& op = "");
    bool IsCallPending(const std::string& op) const;

    /// Calls the operation `op` (as declared for this class) with `arg`.
    /// Returns false when the class declares no such operation.
    bool CallOperation(const std::string& op, const OpArg& arg = {});

    /// The class name this component was declared under ("LevelLoader").
    const std::string& ClassName() const;
    /// This component's identity, as its handles hold it.
    LifeId Life() const { return life_; }

private:
    friend class Object;
    friend class World;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    // Cleared by the default EveryFrame / EveryFixedStep the first time it
    // runs: a class that does not override it has nothing to do there, and
    // the walks skip it from then on.
    bool everyFrame_ = true;
    bool everyFixedStep_ = true;
    LifeId life_ = LifeTable::Begin();
};

// ---------------------------------------------------------------------------
// Objects

/// An object of a scene: an id, a tag, a switched-on flag, a transform, a
/// parent and children, and its components.
class Object {
public:
    Object(World& world, std::string id);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Id() const { return id_; }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    /// Switches the object (and so its children) on or off. Switching off ends
    /// the routines of its components and of its children's.
    void SetActive(bool on);
    bool ActiveSelf() const { return active_; }
    /// On, and every parent on.
    bool ActiveInHierarchy() const;
    /// True once removal has been asked for; it goes at the end of the frame.
    bool PendingRemoval() const { return removing_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    Object* Parent() const { return parent_; }
    const std::vector<Object*>& Children() const { return children_; }
    /// Re-parents, keeping the world position.
    void SetParent(Object* parent);

    /// The first component of class T (or a subclass), or null.
    template <class T>
    T* Get() const {
        for (auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    /// Every component of class T.
    template <class T>
    std::vector<T*> GetAll() const {
        std::vector<T*> out;
        for (auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    /// The first component of class T on this object or any descendant.
    template <class T>
    T* GetInChildren() const {
        if (T* t = Get<T>()) return t;
        for (Object* c : children_) {
            if (T* t = c->GetInChildren<T>()) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    /// Adds a component of class T at run time.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Attaches a component (the scene loader and copies use this).
    Component* Attach(std::unique_ptr<Component> component);

    World& world() const { return *world_; }
    /// This object's identity, as its handles hold it.
    LifeId Life() const { return life_; }
    /// True once the object has been marked to survive scene loads.
    bool Survives() const { return survives_; }

private:
    friend class World;
    World* world_;
    std::string id_;
    std::string tag_;
    bool active_ = true;
    bool removing_ = false;
    bool survives_ = false;
    bool live_ = false;  // adopted by the world (not a copy or scene being built)
    // Whether it has a Camera component, as found when it had cameraSeenAt_
    // components (components are never taken off); asked by MainCamera only.
    mutable bool holdsCamera_ = false;
    mutable size_t cameraSeenAt_ = 0;
    Transform transform_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    LifeId life_ = LifeTable::Begin();
};

template <class T>
Handle<T>::Handle(T* target) : ptr_(target) {
    if (target) id_ = target->Life();
}

}  // namespace knack

namespace knack {

class PhysicsService;
class AudioService;
class Scheduler;
struct SdkServices;

/// The game's view of the engine: the loaded scene, its objects and the
/// services. One World exists while the game runs.
class World {
public:
    World(Log& log, Store& store, const InputState& input, const Clock& clock, Random& random);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- Scenes -----------------------------------------------------------
    /// Asks for a scene load by name; it takes effect after the current frame.
    /// The first request of a frame wins; later ones are ignored.
    void LoadScene(const std::string& name);
    /// Asks for a scene load by position in the build list.
    void LoadScene(int buildIndex);
    /// The active scene's position in the build list (-1 if it is not in it).
    int ActiveSceneIndex() const;
    const std::string& ActiveSceneName() const { return activeScene_; }
    /// True while the scene of that name is the loaded one.
    bool IsSceneLoaded(const std::string& name) const { return activeScene_ == name; }
    /// The scene names in build order.
    const std::vector<std::string>& BuildList() const { return buildList_; }
    /// True when a scene load has been asked for this frame.
    bool LoadPending() const { return !pendingLoad_.empty(); }
    /// Promises a load of `name` that comes a little later: until a scene is
    /// next loaded, loads of any other scene are ignored. A level left through
    /// its hint button shows a short moment first, and a restart the level
    /// asks for in between (the arena's third hit, a fall) must not undo it.
    void PromiseLoad(const std::string& name) { promisedLoad_ = name; }

    // --- Objects ----------------------------------------------------------
    /// The first switched-on object with this tag, or null.
    Object* FindWithTag(const std::string& tag) const;
    /// Every switched-on object with this tag.
    std::vector<Object*> FindAllWithTag(const std::string& tag) const;
    /// The object with this id (switched on or off), or null.
    Object* FindById(const std::string& id) const;
    /// Every live component of class T on switched-on objects, in every loaded
    /// scene and among the survivors.
    template <class T>
    std::vector<T*> FindAll() const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (o->removing_ || !o->ActiveInHierarchy()) continue;
            for (auto& c : o->components_) {
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
            }
        }
        return out;
    }
    /// Every live object, in creation order.
    std::vector<Object*> Objects() const;

    /// Creates an empty object at run time (at the world origin).
    Object* CreateObject(std::string id, Object* parent = nullptr);
    /// Copies `original` with its children and components at a world position
    /// and rotation; the copy is switched on as the original is.
    Object* Copy(const Object& original, Vec3 position, Quat rotation);
    /// Removes an object and its children at the end of this frame, or after
    /// `delay` seconds of game time.
    void Remove(Object* object, float delay = 0);
    /// Marks an object (and its children) to survive scene loads.
    void KeepAcrossLoads(Object* object);

    // --- Camera -----------------------------------------------------------
    /// The main camera's view: the first object with a Camera component, or
    /// the default view when the scene has none.
    CameraView MainCamera() const;
    /// A number that moves whenever objects join or leave a world, go into
    /// removal, are switched on or off, move under another parent or get a
    /// component, and whenever a component is switched on or off: what is
    /// worked out from those alone stays valid while it stays.
    static uint64_t LayoutVersion();

    // --- Services ---------------------------------------------------------
    Log& log() const { return log_; }
    Store& store() const { return store_; }
    const InputState& input() const { return input_; }
    const Clock& time() const { return clock_; }
    Random& random() const { return random_; }
    /// The physics world (null until the engine provides one).
    PhysicsService* physics() const { return physics_; }
    /// The sound output (null when there is none, e.g. headless).
    AudioService* audio() const { return audio_; }
    /// The stand-ins for the phone SDKs (null until the engine provides them).
    SdkServices* sdk() const { return sdk_; }

private:
    friend class Object;
    friend class Component;
    // The engine's frame loop and loader reach what follows through
    // WorldDriver (engine/world_driver.h); components never do.
    friend class WorldDriver;

    Scheduler& scheduler() const { return *scheduler_; }
    void SetBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    void SetPhysics(PhysicsService* p) { physics_ = p; }
    void SetAudio(AudioService* a) { audio_ = a; }
    void SetSdk(SdkServices* s) { sdk_ = s; }
    /// The scene name asked for this frame ("" when none).
    const std::string& PendingLoad() const { return pendingLoad_; }
    void ClearPendingLoad() { pendingLoad_.clear(); }
    /// Adds a fully built object (the loader's and Copy's way in). Its
    /// components get their Created callback when `announce` is true.
    Object* Adopt(std::unique_ptr<Object> object);
    /// Sends Created (and SwitchedOn) to the components of `objects` that are
    /// switched on: called once a batch of objects is wired.
    void Announce(const std::vector<Object*>& objects);
    /// Removes every object not marked to survive; the new scene's name
    /// becomes the active one.
    void UnloadScene(const std::string& nextScene);
    /// Runs the frame steps the engine drives (see docs/engine.md).
    void RunFixedStepCallbacks();
    void RunFrameCallbacks();
    /// Returns whether objects left the world.
    bool RunRemovals();

    /// The components the start, frame and fixed-step walks call, gathered
    /// in one pass and reused while the layout version stays: no object
    /// joined or left the world, was switched, moved under another parent
    /// or given a component, and no component was switched. A start walk
    /// that started something makes them gather again.
    struct Walks {
        uint64_t version = 0;  // of the layout when gathered; 0: gather again
        std::vector<Component*> start, frame, fixed;
    };
    void GatherWalks(uint64_t version);
    /// Calls fn for each component of `list` that `want` picks (asked again
    /// before each call; a component switched off since `gatheredOn` is
    /// skipped). It is safe for fn to create or remove objects. Returns
    /// whether `want` turned down a listed component.
    template <class Want, class Fn>
    static bool RunWalk(const std::vector<Component*>& list, uint64_t gatheredOn, Want want, Fn fn);
    void SetActiveRecursive(Object& o, bool wasActive);

    Log& log_;
    Store& store_;
    const InputState& input_;
    const Clock& clock_;
    Random& random_;
    std::unique_ptr<Scheduler> scheduler_;
    PhysicsService* physics_ = nullptr;
    AudioService* audio_ = nullptr;
    SdkServices* sdk_ = nullptr;

    std::vector<std::unique_ptr<Object>> objects_;
    Walks walks_;
    uint64_t startWalkVersion_ = 0;  // the layout the last start walk began on
    bool removalsMarked_ = false;    // an object was marked for removal since the last RunRemovals
    std::vector<std::pair<Handle<Object>, double>> delayedRemovals_;  // object, game time
    std::vector<std::string> buildList_;
    std::string activeScene_;
    std::string pendingLoad_;
    std::string promisedLoad_;  ///< the only scene that may load until the next load
};

}  // namespace knack
