// Helpers shared by the tests: temporary folders, running the game as a
// process, and an in-process engine on the real scene files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/status.h"
#include "platform/audio.h"

namespace testing_support {

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    /// Writes `text` to `name` inside the folder and returns the full path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

/// The result of running the game binary.
struct RunResult {
    /// The process's exit code; a run killed by signal N reads as 128 + N.
    knack::ExitCode exitCode = knack::ExitCode::Ok;
    std::string out;   ///< standard output (the log)
    std::string err;   ///< standard error
    std::vector<std::string> Lines() const;
};

/// Runs the game with `args` (the binary path is added) and waits for it.
/// A `fileSizeLimit` above 0 makes every regular file the game writes stop
/// growing at that many bytes, the write failing as on a full disk
/// (RLIMIT_FSIZE; its captured standard output and error too).
RunResult RunGame(const std::vector<std::string>& args, uint64_t fileSizeLimit = 0);

/// Starts a headless engine with `options` (the log is kept in memory only);
/// null, with a test failure, when it refuses to start. Name only what the
/// test needs: StartEngine({.scene = "3", .storeDir = dir, .sdkSets = {...}}).
std::unique_ptr<knack::Engine> StartEngine(knack::Options options);
/// Starts a headless engine that should refuse, and returns why it did
/// (empty, with a test failure, when it started).
std::string RefusalOf(knack::Options options);

/// An engine on the real scenes, headless, with a private store and the log
/// kept in memory only.
std::unique_ptr<knack::Engine> MakeEngine(const std::string& storeDir, const std::string& scene = "Menu",
                                          const std::string& replayFile = "");

/// A scenes folder for fixture scenes: every scene of the build list exists
/// (empty unless given), so the engine accepts it.
std::string MakeScenesDir(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& scenes);

/// The object of the active scene with that id; a missing one throws, naming
/// the id and the scene, so the test fails there with the reason.
knack::Object& Obj(knack::Engine& e, const std::string& id);

/// A scene of three emoji turned by odd angles, one tinted and see-through,
/// one flipped, on a camera, with `last` (one more object) after them: the
/// pictures the renderer turns and keeps.
std::string TurnedEmojiScene(const std::string& last);

/// An engine on a fixture scenes folder, headless, log kept in memory.
std::unique_ptr<knack::Engine> MakeFixtureEngine(const std::string& scenesDir, const std::string& storeDir,
                                                 const std::string& scene);

/// A fixture scene "t" made of `objects` (object entries of a scene file,
/// comma-separated), running headless with a private store.
struct SceneFixture {
    explicit SceneFixture(const std::string& objects, double dt = 1.0 / 60);
    TempDir dir;
    std::unique_ptr<knack::Engine> engine;
    knack::Object* Find(const std::string& id) const { return engine->world().FindById(id); }
    /// Runs one frame with `fn` applied to the input after the devices are read.
    void FrameWith(const std::function<void(knack::InputState&)>& fn);
};

/// A parameterised case's name for test names: letters and digits kept, every
/// other run of characters one '_' ("5 key down @" reads "5_key_down_").
std::string TestName(std::string_view text);

/// The path of a replay file in tests/replays/.
std::string ReplayPath(const std::string& name);

/// Runs one frame of `e` with `fn` applied to its input after the devices are read.
void FrameWith(knack::Engine& e, const std::function<void(knack::InputState&)>& fn);

/// Runs frames until `scene` is active or `maxFrames` pass; true when reached.
bool RunUntilScene(knack::Engine& e, const std::string& scene, int maxFrames = 600);
/// Runs exactly `n` frames.
void RunFrames(knack::Engine& e, int n);

/// Sound output that remembers which clip started in which frame; install it
/// with knack::WorldDriver(world).SetAudio(&sounds).
class HeardSounds : public knack::AudioService {
public:
    explicit HeardSounds(const knack::Clock& clock) : clock_(clock) {}
    struct Heard {
        uint64_t frame;
        std::string clip;
    };
    std::vector<Heard> heard;
    void Play(const void*, const std::string& clip, float, bool) override { heard.push_back({clock_.frame, clip}); }
    void Stop(const void*) override {}
    bool IsPlaying(const void*) const override { return false; }
    bool HasClip(const std::string&) const override { return true; }
    /// How many times `clip` started.
    long Count(const std::string& clip) const;

private:
    const knack::Clock& clock_;
};

}  // namespace testing_support
