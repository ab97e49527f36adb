// The engine: owns the services and the world, loads scenes and runs the
// frame loop in the order documented in docs/engine.md.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "engine/backend.h"
#include "engine/input_gate.h"
#include "engine/options.h"
#include "engine/output_file.h"
#include "engine/physics_world.h"
#include "engine/recorder.h"
#include "engine/replay.h"
#include "engine/scene_loader.h"
#include "engine/status.h"
#include "engine/ui_events.h"
#include "engine/world_driver.h"
#include "sdk/sdk_services.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace knack {

class Engine {
public:
    /// How long the notice of a refused save stays on screen, in game seconds.
    static constexpr float kSaveNoticeSeconds = 5.0f;

    explicit Engine(Options options);
    ~Engine();

    /// Opens the store, reads the build list and loads the first scene, as
    /// a list of steps; fails with the first failing step's one-line message.
    Status Start();
    /// Start one step at a time, for a caller that lets other work run
    /// between the steps (the browser's page, which must not be held for
    /// the whole start): runs the next step of Start's list and sets `done`
    /// after the last one. A failed step fails as Start would; the start
    /// does not go on after it.
    Status StartNext(bool& done);
    /// Runs one frame. Returns false when the run is over (quit, --frames,
    /// --until-scene, or an error during play, which `error()` then holds).
    bool Frame();
    /// Start, then frames until the run is over; writes the requested
    /// outputs. Returns the process exit code.
    ExitCode Run();
    /// Ends a run whose frames were driven from outside (the browser's
    /// animation frames): saves what changed and says how it ended.
    ExitCode Finish();
    /// Saves unsaved store writes (on quit and when sent to the background).
    void SaveStore();
    /// The run is over (Run or Finish returned) and the process ends now,
    /// without tearing the engine down: the backend writes what must outlive
    /// it (the window's placement). The store and the outputs were saved and
    /// closed by then.
    void Leave();
    /// The web build: how the page's copy of the saved data to IndexedDB
    /// ended (Store::NoteBrowserCopy); a refusal is told to the player as a
    /// refused save is.
    void NoteBrowserCopy(bool kept, const std::string& reason) {
        if (store_) store_->NoteBrowserCopy(kept, reason);
    }

    /// Sets the backend (the desktop one); the headless one is the default.
    void SetBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }
    /// Writes the observable state (scene, objects, controls) as JSON.
    std::string DumpState() const;

    World& world() { return *world_; }
    Store& store() { return *store_; }
    Log& log() { return log_; }
    /// The devices' input of this frame (or the replay's): what the recorder
    /// writes and what tests feed. The game reads what the input gate passes
    /// on of it (`world().input()`).
    InputState& input() { return input_; }
    /// True when this frame was paused under an ad.
    bool paused() const { return paused_; }
    Clock& clock() { return clock_; }
    const Options& options() const { return options_; }
    /// The run's seed of the random numbers, once started: --seed, else the
    /// replay's seed line, else the clock in a window, else 1.
    uint64_t seed() const { return options_.seed; }
    /// Seconds of game time a headless replay without --frames runs on after
    /// its last event (docs/replay.md): long enough for any level's waits
    /// after the last input (the arena's 30 s), short enough to end.
    static constexpr double kReplayGraceSeconds = 60;
    /// The frame count after which the run stops: --frames, else for a
    /// headless replay its last event's frame plus the grace, else none (-1).
    long FrameLimit() const;
    /// The error that ended the run during play (ok while there is none).
    const Status& error() const { return error_; }
    /// Called after each frame's input is read (the recorder listens here).
    void SetInputObserver(std::function<void(uint64_t frame, const InputState&)> fn) { inputObserver_ = std::move(fn); }

private:
    using StartStep = Status (Engine::*)();
    /// Start's steps for this run's options, in order.
    std::span<const StartStep> StartSteps() const;
    // Start's steps, in the order StartSteps lists them; each fails with the
    // message the run is refused with.
    Status CheckDeclarations();
    Status CheckOutputs();
    Status OpenStore();
    Status OpenLog();
    Status ApplySets();
    /// The backend (headless unless one was set), the world and its physics.
    Status MakeWorld();
    Status MakeSdk();
    Status ReadBuildList();
    Status LoadReplay();
    /// Settles the seed and builds the first scene, not yet in the world.
    Status BuildFirstScene();
    Status OpenRecording();
    Status EnterFirstScene();

    /// Writes the screenshot and the state dump when asked for, and closes
    /// the log file; says on standard error which output failed (the
    /// recording's close is `recorded`).
    ExitCode WriteOutputs(const Status& recorded);
    /// What the run reads, and the files it writes (CheckOutputsApart).
    std::vector<RunInput> Inputs() const;
    std::vector<RunOutput> Outputs() const;
    /// Builds and swaps in a scene; on a refused file logs the message and
    /// keeps the current scene. Returns false when refused.
    bool LoadNow(const std::string& name);
    /// The engine's side of the world (adopting objects, the frame steps).
    WorldDriver drive() const { return WorldDriver(*world_); }
    /// Reseeds the random numbers for a scene being loaded (see docs/engine.md).
    void SeedForScene(const std::string& name);
    /// Settles the run's seed (see `seed()`).
    void ChooseSeed();

    Options options_;
    size_t startStepsRun_ = 0;  // StartNext's place in StartSteps
    Log log_;
    Clock clock_;
    Random random_;
    InputState input_;      // the devices' (or the replay's)
    InputState gameInput_;  // what the game reads of it
    InputGate gate_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<PhysicsSimulation> physics_;
    std::unique_ptr<SdkServices> sdk_;
    std::unique_ptr<Replay> replay_;
    Recorder recorder_;  // --record
    UiEvents ui_;
    std::function<void(uint64_t, const InputState&)> inputObserver_;
    double accumulator_ = 0;
    double lastNow_ = 0;
    bool skipNextDelta_ = true;
    bool quit_ = false;
    bool paused_ = false;
    bool reachedScene_ = false;
    Status error_;
    std::string saveNotice_;  // a refused save to tell the player, once this frame's load is done
    std::map<std::string, uint64_t> sceneLoads_;  // loads of each scene so far
    std::optional<BuiltScene> firstScene_;        // built by Start, until it enters the world
    /// Writes the store while the window's first frame is presented (see
    /// Frame); joined before anything else reads or changes the store.
    std::thread backgroundSave_;
    void StartBackgroundSave();
    void FinishBackgroundSave();
};

/// The folder of the game's own scene files.
std::string DefaultScenesDir();

}  // namespace knack
