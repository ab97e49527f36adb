// The engine's side of World: what the frame loop, the loader and the
// backends do to the world and components must not (adopting built objects,
// running the frame steps, wiring the services).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scheduler.h"
#include "platform/scene.h"

namespace knack {

class WorldDriver {
public:
    explicit WorldDriver(World& world) : w_(world) {}

    Scheduler& scheduler() const { return w_.scheduler(); }
    void SetBuildList(std::vector<std::string> names) const { w_.SetBuildList(std::move(names)); }
    void SetPhysics(PhysicsService* p) const { w_.SetPhysics(p); }
    void SetAudio(AudioService* a) const { w_.SetAudio(a); }
    void SetSdk(SdkServices* s) const { w_.SetSdk(s); }
    /// The scene name asked for this frame ("" when none).
    const std::string& PendingLoad() const { return w_.PendingLoad(); }
    void ClearPendingLoad() const { w_.ClearPendingLoad(); }
    /// Adds a fully built object (the loader's way in).
    Object* Adopt(std::unique_ptr<Object> object) const { return w_.Adopt(std::move(object)); }
    /// Sends Created (and SwitchedOn) to the switched-on components of `objects`.
    void Announce(const std::vector<Object*>& objects) const { w_.Announce(objects); }
    /// Removes every object not marked to survive; `nextScene` becomes the active one.
    void UnloadScene(const std::string& nextScene) const { w_.UnloadScene(nextScene); }
    /// The frame steps of docs/engine.md that run components' callbacks.
    void RunFixedStepCallbacks() const { w_.RunFixedStepCallbacks(); }
    void RunFrameCallbacks() const { w_.RunFrameCallbacks(); }
    bool RunRemovals() const { return w_.RunRemovals(); }

private:
    World& w_;
};

}  // namespace knack
