#include "engine/engine.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>
#include <system_error>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/browser.h"
#include "engine/fnv1a.h"
#include "engine/output_file.h"
#include "engine/physics_world.h"
#include "engine/scheduler.h"
#include "engine/text_file.h"
#include "engine/window.h"
#include "platform/declare.h"
#include "platform/number_text.h"
#include "sdk/sdk_services.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace knack {

std::string DefaultScenesDir() {
    // An installed game keeps its scenes beside the executable; a build tree
    // reads them from the source folder.
    if (char* base = SDL_GetBasePath()) {
        std::filesystem::path beside = std::filesystem::path(base) / "scenes";
        SDL_free(base);
        if (std::filesystem::exists(beside / "build.json")) return beside.string();
    }
    return std::string(KNACK_SOURCE_DIR) + "/scenes";
}

namespace {

std::filesystem::path StoreFolder(const Options& o) {
    if (!o.storeDir.empty()) return o.storeDir;
    // SDL's per-user folder; on a phone it is the folder the platform backs up.
    if (char* pref = SDL_GetPrefPath("KnackGames", "TrickPuzzle")) {
        std::filesystem::path p(pref);
        SDL_free(pref);
        return p;
    }
    return std::filesystem::path(".") / "save";
}

}  // namespace

Engine::Engine(Options options) : options_(std::move(options)), random_(options_.seed) {}

Engine::~Engine() {
    FinishBackgroundSave();
    // The world's components may still call into the store, the physics and
    // the SDKs, so the world goes first.
    world_.reset();
    sdk_.reset();
    physics_.reset();
}

void Engine::SaveStore() {
    FinishBackgroundSave();
    // A refused save is told to the player through the refusal listener.
    if (store_ && store_->Dirty()) (void)store_->Save();
}

void Engine::StartBackgroundSave() {
    // A page has one thread, and its backend saves after every frame anyway.
    if (InBrowser() || !store_ || !store_->Dirty() || backgroundSave_.joinable()) return;
    try {
        // A refusal is told the way a save on the frame's own thread tells it
        // (the listener's notice, the log): until it is joined, nothing else
        // uses the store, the notice or the log.
        backgroundSave_ = std::thread([this] { (void)store_->Save(); });
    } catch (const std::system_error&) {
        // No thread to be had: the store is saved as it was, at the quit.
    }
}

void Engine::FinishBackgroundSave() {
    if (backgroundSave_.joinable()) backgroundSave_.join();
}

void Engine::Leave() {
    if (backend_) backend_->Leave();
}

std::vector<RunInput> Engine::Inputs() const {
    std::vector<RunInput> in;
    if (!options_.replay.empty()) in.push_back({"--replay " + options_.replay, options_.replay, {}});
    if (!options_.sdkConfig.empty()) in.push_back({"--sdk-config " + options_.sdkConfig, options_.sdkConfig, {}});
    // The saved data: the file, its unfinished save, the kept damaged copies
    // and the window's place, there already or not yet.
    in.push_back({"the saved data", StoreFolder(options_), [](const std::string& name) {
                      return name.rfind("store.txt", 0) == 0 || name.rfind("window.txt", 0) == 0;
                  }});
    const std::filesystem::path scenes = options_.scenesDir.empty() ? DefaultScenesDir() : options_.scenesDir;
    auto json = [](const std::string& name) { return std::filesystem::path(name).extension() == ".json"; };
    in.push_back({"a scene file", scenes, json});
    in.push_back({"a scene file", scenes / "prefabs", json});
    return in;
}

std::vector<RunOutput> Engine::Outputs() const {
    std::vector<RunOutput> out;
    auto add = [&](const char* option, const std::string& path) {
        if (!path.empty()) out.push_back({option, path});
    };
    add("--log", options_.logFile);
    // --print-store writes only the log.
    if (options_.printStore) return out;
    add("--record", options_.record);
    add("--dump-state", options_.dumpState);
    add("--screenshot", options_.screenshot);
    return out;
}

std::span<const Engine::StartStep> Engine::StartSteps() const {
    // Printing the store reads it, and writes only --log and --set.
    static constexpr StartStep kPrintStore[] = {&Engine::CheckDeclarations, &Engine::CheckOutputs, &Engine::OpenStore,
                                                &Engine::OpenLog, &Engine::ApplySets};
    static constexpr StartStep kPlay[] = {
        // Everything the run reads...
        &Engine::CheckDeclarations, &Engine::CheckOutputs, &Engine::OpenStore, &Engine::MakeWorld, &Engine::MakeSdk,
        &Engine::ReadBuildList, &Engine::LoadReplay, &Engine::BuildFirstScene,
        // ...before any output is opened: a refused run changes nothing.
        &Engine::OpenLog, &Engine::OpenRecording, &Engine::ApplySets, &Engine::EnterFirstScene,
    };
    return options_.printStore ? std::span<const StartStep>(kPrintStore) : std::span<const StartStep>(kPlay);
}

Status Engine::Start() {
    for (StartStep step : StartSteps()) {
        if (Status st = (this->*step)(); !st) return st;
    }
    return Status::Ok();
}

Status Engine::StartNext(bool& done) {
    const std::span<const StartStep> steps = StartSteps();
    done = startStepsRun_ >= steps.size();
    if (done) return Status::Ok();
    Status st = (this->*steps[startStepsRun_])();
    // A refused step ends the start where it stands.
    startStepsRun_ = st ? startStepsRun_ + 1 : steps.size();
    done = startStepsRun_ >= steps.size();
    return st;
}

Status Engine::CheckDeclarations() {
    // Two classes declared under one name: scenes would get one or the other.
    if (Status st = Registry::Instance().Problem(); !st) return st;
    return Status::Ok();
}

Status Engine::CheckOutputs() {
    // No output may replace an input or another output.
    return CheckOutputsApart(Inputs(), Outputs());
}

Status Engine::OpenStore() {
    store_ = std::make_unique<Store>(StoreFolder(options_), &log_);
    // A store that cannot save (its folder is not one, another instance owns
    // it, or its file cannot be read) would lose this run's progress, or
    // replace a good save: stop. Printing the store of a running game only
    // reads, which is safe.
    if (Status usable = store_->Usable();
        !usable && !(options_.printStore && options_.sets.empty() && store_->OwnedElsewhere())) {
        return usable;
    }
    // A save the disk refuses during play keeps the old file and lets the
    // game go on; the player is told on screen (see Frame).
    store_->SetRefusalListener([this](const std::string& reason) { saveNotice_ = "Progress can't be saved: " + reason; });
    return Status::Ok();
}

Status Engine::OpenLog() {
    if (options_.logFile.empty()) return Status::Ok();
    return log_.OpenFile(options_.logFile);
}

Status Engine::ApplySets() {
    // --set is written only once everything else of the run has been
    // checked: a refused run leaves the store as it was.
    if (options_.sets.empty()) return Status::Ok();
    for (const auto& [k, v] : options_.sets) store_->Set(k, v);
    if (store_->Save()) return Status::Ok();
    return Status::Fail("cannot save the store in " + store_->FilePath().parent_path().string());
}

Status Engine::MakeWorld() {
    if (!backend_) backend_ = MakeHeadlessBackend(options_.dt, !options_.screenshot.empty());
    // The backend knows when its machine may end the game without warning
    // (a quit, a phone sent to the background, a browser tab closed).
    backend_->SetSaveHandler([this] { SaveStore(); });
    world_ = std::make_unique<World>(log_, *store_, gameInput_, clock_, random_);
    physics_ = MakePhysics(*world_);
    drive().SetPhysics(physics_.get());
    return Status::Ok();
}

Status Engine::MakeSdk() {
    Result<std::unique_ptr<SdkServices>> sdk = MakeSdkServices(options_, *world_);
    if (!sdk) return sdk.status();
    sdk_ = std::move(*sdk);
    drive().SetSdk(sdk_.get());
    backend_->Attach(*world_);
    return Status::Ok();
}

Status Engine::ReadBuildList() {
    loader_ = std::make_unique<SceneLoader>(options_.scenesDir.empty() ? DefaultScenesDir() : options_.scenesDir);
    Result<std::vector<std::string>> build = loader_->ReadBuildList();
    if (!build) return build.status();
    drive().SetBuildList(*build);
    if (!options_.untilScene.empty() && std::find(build->begin(), build->end(), options_.untilScene) == build->end()) {
        // Without this the run would never end when --frames is not given.
        return Status::Fail("--until-scene: no scene \"" + Clipped(options_.untilScene) + "\" in the build list");
    }
    return Status::Ok();
}

Status Engine::LoadReplay() {
    if (options_.replay.empty()) return Status::Ok();
    replay_ = std::make_unique<Replay>();
    return replay_->Load(options_.replay);
}

Status Engine::BuildFirstScene() {
    ChooseSeed();
    Result<BuiltScene> first = loader_->Build(options_.scene, *world_);
    if (!first) return first.status();
    firstScene_ = std::move(*first);
    return Status::Ok();
}

Status Engine::OpenRecording() {
    if (options_.record.empty()) return Status::Ok();
    if (Status st = recorder_.Open(options_.record); !st) return st;
    // --record is written with the run's seed.
    recorder_.WriteSeed(options_.seed);
    return Status::Ok();
}

Status Engine::EnterFirstScene() {
    drive().UnloadScene(options_.scene);
    SeedForScene(options_.scene);
    std::vector<Object*> adopted;
    for (auto& o : firstScene_->objects) adopted.push_back(drive().Adopt(std::move(o)));
    firstScene_.reset();
    drive().Announce(adopted);
    if (options_.untilScene == options_.scene) reachedScene_ = true;
    lastNow_ = backend_->Now();
    return Status::Ok();
}

bool Engine::LoadNow(const std::string& name) {
    Result<BuiltScene> built = loader_->Build(name, *world_);
    if (!built) {
        // The game stays where it was.
        log_.Line(built.message());
        return false;
    }
    drive().UnloadScene(name);
    SeedForScene(name);
    if (physics_) physics_->Sweep();
    std::vector<Object*> adopted;
    for (auto& o : built->objects) adopted.push_back(drive().Adopt(std::move(o)));
    drive().Announce(adopted);
    backend_->SceneLoaded();
    gate_.ClaimHeldKeys(input_);
    skipNextDelta_ = true;
    if (name == options_.untilScene) reachedScene_ = true;
    return true;
}

void Engine::ChooseSeed() {
    if (options_.seedGiven) return;
    if (replay_ && replay_->Seed()) {
        options_.seed = *replay_->Seed();  // the recorded session's own numbers
    } else if (!replay_ && backend_->Windowed()) {
        // A person's run draws new numbers at every launch (level 20's number
        // is not learnt once for all); --record writes the seed down, so the
        // session still replays exactly. Headless runs and replays without a
        // seed line keep the default, so tests and old replays stay as they are.
        auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        auto mono = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        uint64_t z = wall ^ (mono << 17) ^ (mono >> 13);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;  // splitmix64's finaliser spreads the clock's low bits
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        options_.seed = z ^ (z >> 31);
    }
}

void Engine::SeedForScene(const std::string& name) {
    // A scene's random numbers depend on the run's seed, the scene's name and
    // how often it was loaded before, never on the road to it: a replay of
    // one level then plays alike from --scene and inside a playthrough, and
    // a restart still draws new numbers.
    auto mix = [](uint64_t z) {  // splitmix64's finaliser
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    uint64_t h = Fnv1a64(name);  // stable everywhere
    random_.Seed(mix(mix(options_.seed ^ h) + sceneLoads_[name]++));
}

bool Engine::Frame() {
    // --until-scene stops at the end of the first whole frame in that scene,
    // so its components have started and the survivors have seen it.
    bool inTarget = reachedScene_;

    // The store written while the last frame was presented is on disk
    // before this frame reads or changes it.
    FinishBackgroundSave();

    // 1. Input.
    input_.BeginFrame();
    backend_->ReadInput(input_, *world_, quit_);
    if (replay_) {
        error_ = replay_->Apply(clock_.frame, input_, *world_);
        if (!error_) return false;
    }
    recorder_.Observe(clock_.frame, input_);
    if (inputObserver_) inputObserver_(clock_.frame, input_);
    double now = backend_->Now();
    // A page that stopped the frame loop (a hidden tab) resumes where it
    // stood: the time in between is not played.
    if (TakeBrowserResumed()) lastNow_ = now;
    double real = now - lastNow_;
    lastNow_ = now;
    double dt = backend_->FixedTime() ? options_.dt : std::min(real, 1.0 / 3.0);
    if (!backend_->FixedTime() && skipNextDelta_) dt = std::min(dt, options_.dt);
    if (backend_->FixedTime()) real = options_.dt;
    skipNextDelta_ = false;
    clock_.realDelta = static_cast<float>(real);
    clock_.realTime += real;
    // A full-screen ad or a video that covered the game as this frame began
    // pauses it for the whole frame, the frame it closes in included: game
    // time, fixed steps, controls and frame callbacks stand still and the
    // input is the ad's. Only real time goes on, and with it the routines
    // that wait in real time (the video poller).
    paused_ = sdk_ && sdk_->StepCover(input_, clock_);
    if (paused_) dt = 0;
    clock_.deltaTime = static_cast<float>(dt);
    clock_.gameTime += dt;
    // The SDK stand-ins deliver their callbacks on this thread, after the
    // clock has moved on: a wait started in a callback counts from this
    // frame's time and lasts its whole length.
    if (sdk_) sdk_->Deliver(clock_);
    gate_.Pass(input_, paused_, gameInput_);

    if (!paused_) {
        // 2. Fixed steps of game time.
        accumulator_ += dt;
        while (accumulator_ + 1e-9 >= Clock::kFixedStep) {
            accumulator_ -= Clock::kFixedStep;
            clock_.inFixedStep = true;
            drive().RunFixedStepCallbacks();
            if (physics_) physics_->Step(Clock::kFixedStep);
            clock_.inFixedStep = false;
        }

        // 3. Pointer over colliders, then the controls.
        if (physics_) physics_->ReportPointer(gameInput_, world_->MainCamera());
        ui_.Run(*world_, gameInput_);

        // 4. Before-first-frame, then every-frame callbacks.
        drive().RunFrameCallbacks();
    } else {
        // A press that began before the ad came is not finished by a release
        // after it.
        ui_.CancelPresses();
        // What the ad covered appears again when it goes.
        ui_.ForgetShownPanels();
    }

    // 5. Routines and timed calls (only real-time waits while paused).
    drive().scheduler().RunDue(paused_);

    // 6. Removals, then at most one scene load.
    // Bodies can lose their objects only when objects leave the world.
    if (drive().RunRemovals() && physics_) physics_->Sweep();
    if (world_->LoadPending()) {
        std::string next = drive().PendingLoad();
        drive().ClearPendingLoad();
        LoadNow(next);
    }

    // A save refused in this frame (by a level entered, a wipe, a quit to
    // the menu) is told in the scene the player now sees.
    if (!saveNotice_.empty()) {
        ShowNotice(*world_, saveNotice_, kSaveNoticeSeconds);
        saveNotice_.clear();
    }

    // 7. Draw and present. A window's first present is a long wait (its
    // pixels are made and sent to the display for the first time): what the
    // start changed in the store (the launch count) is written meanwhile, on
    // a thread of its own, rather than at the quit.
    if (clock_.frame == 0 && backend_->Windowed()) StartBackgroundSave();
    backend_->Present(*world_);
    ++clock_.frame;

    if (quit_) return false;
    // A scene loaded under an ad starts once the ad has gone: until then its
    // components have not run.
    if (!options_.untilScene.empty() && inTarget && !paused_ && world_->ActiveSceneName() == options_.untilScene) {
        return false;
    }
    if (long limit = FrameLimit(); limit >= 0 && clock_.frame >= static_cast<uint64_t>(limit)) return false;
    return true;
}

long Engine::FrameLimit() const {
    if (options_.frames >= 0) return options_.frames;
    // A headless replay would otherwise run on at full speed for ever once
    // its input is over. In a window a person watches and closes it.
    if (!replay_ || !backend_ || backend_->Windowed()) return -1;
    constexpr auto kMax = static_cast<double>(std::numeric_limits<long>::max());
    double limit = static_cast<double>(replay_->LastFrame()) + 1 + std::ceil(kReplayGraceSeconds / options_.dt);
    return limit >= kMax ? std::numeric_limits<long>::max() : static_cast<long>(limit);
}

ExitCode Engine::Run() {
    if (Status st = Start(); !st) {
        std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
        return ExitCode::Refused;
    }
    if (options_.printStore) {
        // Keys may hold any bytes: a line break in one would print as a line
        // of its own ("level=20"), so they are escaped as messages are.
        for (const auto& [k, v] : store_->Entries()) std::printf("%s=%d\n", Printable(k).c_str(), v);
        if (Status st = log_.CloseFile(); !st) {
            std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
            return ExitCode::OutputError;
        }
        return ExitCode::Ok;
    }
    MarkStartStep("started");
    bool go = options_.frames != 0;
    while (go) go = Frame();
    MarkStartStep("quit");
    ExitCode code = Finish();
    MarkStartStep("finished");
    return code;
}

ExitCode Engine::Finish() {
    Status recorded = recorder_.Close();
    // A run stopped by an error (a replay line that names no object) writes
    // nothing more at its end; what the game saved while playing stays.
    if (error_) SaveStore();

    ExitCode code = ExitCode::Ok;
    if (!error_) {
        std::fprintf(stderr, "%s\n", Printable(error_.message()).c_str());
        code = ExitCode::RunError;
    } else if (!options_.untilScene.empty() && !reachedScene_) {
        // Without --frames a headless replay's end stops a run short of its
        // scene; with no limit at all the window was closed.
        long limit = FrameLimit();
        std::string within = limit >= 0 ? "within " + std::to_string(limit) + " frames" : "before the window closed";
        std::string why = options_.frames >= 0 || limit < 0 ? "" : "the replay's last event is on frame " +
                                                                       std::to_string(replay_->LastFrame()) + ", the run ends " +
                                                                       ShortestText(kReplayGraceSeconds) + " s after it; ";
        std::fprintf(stderr, "scene \"%s\" was not reached %s (%sthe active scene is \"%s\")\n",
                     Clipped(options_.untilScene).c_str(), within.c_str(), why.c_str(),
                     Clipped(world_->ActiveSceneName()).c_str());
        code = ExitCode::NotReached;
    }
    // An earlier failure is the one the exit code names.
    ExitCode written = WriteOutputs(recorded);
    return code == ExitCode::Ok ? written : code;
}

ExitCode Engine::WriteOutputs(const Status& recorded) {
    ExitCode code = ExitCode::Ok;
    auto check = [&](const Status& st) {
        if (st) return;
        std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
        code = ExitCode::OutputError;
    };
    check(recorded);
    if (!options_.screenshot.empty()) check(backend_->Screenshot(*world_, options_.screenshot));
    if (!options_.dumpState.empty()) check(WriteWholeFile(options_.dumpState, DumpState() + "\n", "the state dump"));
    // Last, so it holds every line of the run.
    check(log_.CloseFile());
    return code;
}

std::string Engine::DumpState() const {
    using nlohmann::json;
    json doc;
    doc["scene"] = world_->ActiveSceneName();
    doc["buildIndex"] = world_->ActiveSceneIndex();
    doc["frame"] = clock_.frame;
    doc["gameTime"] = clock_.gameTime;
    json objects = json::array();
    json controls = json::array();
    for (Object* o : world_->Objects()) {
        Vec3 p = o->transform().Position();
        json jo{{"id", o->Id()}, {"active", o->ActiveInHierarchy()}, {"position", {p.x, p.y}}};
        if (!o->Tag().empty()) jo["tag"] = o->Tag();
        objects.push_back(jo);
        for (const auto& c : o->Components()) {
            json jc;
            if (auto* l = dynamic_cast<Label*>(c.get())) {
                jc = {{"type", "Label"}, {"text", l->text}};
            } else if (auto* b = dynamic_cast<Button*>(c.get())) {
                jc = {{"type", "Button"}, {"interactable", b->interactable}};
            } else if (auto* t = dynamic_cast<Toggle*>(c.get())) {
                jc = {{"type", "Toggle"}, {"isOn", t->isOn}, {"interactable", t->interactable}};
            } else if (auto* f = dynamic_cast<InputField*>(c.get())) {
                jc = {{"type", "InputField"}, {"text", f->text}, {"interactable", f->interactable}};
            } else {
                continue;
            }
            jc["id"] = o->Id();
            jc["visible"] = o->ActiveInHierarchy() && c->Enabled();
            controls.push_back(jc);
        }
    }
    doc["objects"] = objects;
    doc["controls"] = controls;
    json store = json::object();
    for (const auto& [k, v] : store_->Entries()) store[k] = v;
    doc["store"] = store;
    // Store keys may hold any bytes; invalid UTF-8 is written as U+FFFD
    // rather than failing the whole dump.
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace knack
