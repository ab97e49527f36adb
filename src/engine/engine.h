// The engine: owns the services and the world, loads scenes and runs the
// frame loop in the order documented in docs/engine.md.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/backend.h"
#include "engine/options.h"
#include "engine/replay.h"
#include "engine/scene_loader.h"
#include "engine/ui_events.h"
#include "sdk/sdk_services.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace knack {

class Engine {
public:
    explicit Engine(Options options);
    ~Engine();

    /// Opens the store, reads the build list and loads the first scene.
    /// Returns false with a one-line message in `error` when it cannot.
    bool Start(std::string& error);
    /// Runs one frame. Returns false when the run is over (quit, --frames,
    /// --until-scene, or a replay error, which sets `error`).
    bool Frame();
    /// Start, then frames until the run is over; writes the requested
    /// outputs. Returns the process exit code.
    int Run();
    /// Saves unsaved store writes (on quit and when sent to the background).
    void SaveStore();

    /// Sets the backend (the desktop one); the headless one is the default.
    void SetBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }
    /// Writes the observable state (scene, objects, controls) as JSON.
    std::string DumpState() const;

    World& world() { return *world_; }
    Store& store() { return *store_; }
    Log& log() { return log_; }
    InputState& input() { return input_; }
    Clock& clock() { return clock_; }
    const Options& options() const { return options_; }
    const std::string& error() const { return error_; }
    /// Called after each frame's input is read (the recorder listens here).
    void SetInputObserver(std::function<void(uint64_t frame, const InputState&)> fn) { inputObserver_ = std::move(fn); }

private:
    /// Builds and swaps in a scene; on a refused file logs the message and
    /// keeps the current scene. Returns false when refused.
    bool LoadNow(const std::string& name);
    /// Reseeds the random numbers for a scene being loaded (see docs/engine.md).
    void SeedForScene(const std::string& name);

    Options options_;
    Log log_;
    Clock clock_;
    Random random_;
    InputState input_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<PhysicsService> physics_;
    std::unique_ptr<SdkServices> sdk_;
    std::unique_ptr<Replay> replay_;
    UiEvents ui_;
    std::function<void(uint64_t, const InputState&)> inputObserver_;
    double accumulator_ = 0;
    double lastNow_ = 0;
    bool skipNextDelta_ = true;
    bool quit_ = false;
    bool reachedScene_ = false;
    std::string error_;
    std::map<std::string, uint64_t> sceneLoads_;  // loads of each scene so far
};

/// The folder of the game's own scene files.
std::string DefaultScenesDir();

}  // namespace knack
