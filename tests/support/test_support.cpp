/*
 * Gives tests two ways to run the game: as a child process whose output and exit code are
 * captured, or as an engine inside the test process, headless and with log echo off. In-process
 * engines come from StartEngine, except in RefusalOf, which expects the start to fail. Fixture
 * scenes are written below a TempDir, which has to outlive whatever still reads its paths. A
 * running engine is then stepped frame by frame, with input injected or a scene change awaited.
 */
#include "support/test_support.h"

#include <algorithm>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    // The process id and a random number keep directories apart when several tests run at once.
    path_ = std::filesystem::temp_directory_path() /
            ("knack-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    auto p = path_ / name;
    // A name may hold subdirectories, such as "scenes/build.json", so its parents are made first.
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p.string();
}

// Each run of other characters becomes a single underscore, also at either end: "a - b!" gives
// "a_b_". Different texts can therefore share a name, as "a-b" and "a b" do.
std::string TestName(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap) out += '_';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (gap) out += '_';
    return out.empty() ? "_" : out;
}

// A final newline adds no empty line, but blank lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> RunResult::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

namespace {
// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

RunResult RunGame(const std::vector<std::string>& args, uint64_t fileSizeLimit) {
    TempDir io;
    std::string outPath = (io.path() / "out").string(), errPath = (io.path() / "err").string();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Reopened in the child only, so the test's own output stays put; the program started by
        // execv inherits both redirections.
        std::FILE* o = std::freopen(outPath.c_str(), "w", stdout);
        std::FILE* e = std::freopen(errPath.c_str(), "w", stderr);
        (void)o;
        (void)e;
        // Zero means no limit. Both the ignored signal and the limit survive execv, and the limit
        // covers the captured output files too.
        if (fileSizeLimit > 0) {
            // The write past the limit fails with EFBIG instead of ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        std::string bin = PUZZLE_BINARY;
        argv.push_back(bin.data());
        // execv takes mutable char pointers, so they point into this copy, which must not be
        // resized once argv is filled.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        // Reached only when execv fails. _Exit skips the exit handlers and stream flushing
        // inherited from the test process.
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    // Death by signal is reported as 128 plus its number, as shells do: SIGSEGV, 11 on Linux,
    // gives 139.
    r.exitCode = static_cast<knack::ExitCode>(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    return r;
}

// A failed start marks the test as failed but does not stop it, so callers get null and must check
// for it.
std::unique_ptr<knack::Engine> StartEngine(knack::Options options) {
    options.headless = true;
    auto e = std::make_unique<knack::Engine>(options);
    e->log().SetEcho(false);
    if (knack::Status st = e->Start(); !st) {
        ADD_FAILURE() << "engine did not start: " << st.message();
        return nullptr;
    }
    return e;
}

std::string RefusalOf(knack::Options options) {
    options.headless = true;
    knack::Engine e(options);
    e.log().SetEcho(false);
    knack::Status st = e.Start();
    if (st) ADD_FAILURE() << "the engine started, but was expected to refuse";
    return st.message();
}

std::unique_ptr<knack::Engine> MakeEngine(const std::string& storeDir, const std::string& scene,
                                          const std::string& replayFile) {
    return StartEngine({.scene = scene, .replay = replayFile, .storeDir = storeDir});
}

knack::Object& Obj(knack::Engine& e, const std::string& id) {
    knack::Object* o = e.world().FindById(id);
    if (!o) throw std::runtime_error("no object '" + id + "' in scene " + e.world().ActiveSceneName());
    return *o;
}

// The text in `last` lands after a comma inside the array, so it must be at least one JSON object,
// without a trailing comma.
std::string TurnedEmojiScene(const std::string& last) {
    return R"({"objects": [
      {"id": "camera", "components": [{"type": "Camera", "halfHeight": 5, "background": "#203040"}]},
      {"id": "a", "position": [-4, 1], "rotation": [0, 0, 35], "components": [
        {"type": "Sprite", "shape": "emoji", "emoji": "🗡️", "size": [1.5, 1.5]}]},
      {"id": "b", "position": [0, 1], "rotation": [0, 0, -18.5], "components": [
        {"type": "Sprite", "shape": "emoji", "emoji": "🍩", "size": [1.3, 1.3], "color": "#ff8080c0"}]},
      {"id": "c", "position": [4, 1], "rotation": [0, 0, 90], "components": [
        {"type": "Sprite", "shape": "emoji", "emoji": "🧊", "size": [1.1, 1.1], "flipX": true}]},
      )" + last + "]}";
}

// Lists 22 scenes, Menu, 1 to 20 and LAST, each empty at first. The given scenes are written
// afterwards and so replace a placeholder of the same name. Their names carry the .json ending,
// and a new one such as "t.json" gets a file but no entry in build.json.
std::string MakeScenesDir(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& scenes) {
    std::vector<std::string> names{"Menu"};
    for (int i = 1; i <= 20; ++i) names.push_back(std::to_string(i));
    names.push_back("LAST");
    std::string list = "{\"scenes\": [";
    for (size_t i = 0; i < names.size(); ++i) list += (i ? ", \"" : "\"") + names[i] + "\"";
    list += "]}";
    dir.Write("scenes/build.json", list);
    for (const auto& n : names) dir.Write("scenes/" + n + ".json", "{\"objects\": []}");
    for (const auto& [name, text] : scenes) dir.Write("scenes/" + name, text);
    return (dir.path() / "scenes").string();
}

std::unique_ptr<knack::Engine> MakeFixtureEngine(const std::string& scenesDir, const std::string& storeDir,
                                                 const std::string& scene) {
    return StartEngine({.scene = scene, .storeDir = storeDir, .scenesDir = scenesDir});
}

// `objects` is the inside of the array, without brackets. The engine is null if the start failed.
SceneFixture::SceneFixture(const std::string& objects, double dt) {
    knack::Options o;
    o.scenesDir = MakeScenesDir(dir, {{"t.json", "{\"objects\": [" + objects + "]}"}});
    o.storeDir = (dir.path() / "store").string();
    o.scene = "t";
    o.dt = dt;
    engine = StartEngine(o);
}

std::string ReplayPath(const std::string& name) { return std::string(KNACK_SOURCE_DIR) + "/tests/replays/" + name; }

void FrameWith(knack::Engine& e, const std::function<void(knack::InputState&)>& fn) {
    // The observer receives a const state, so `fn` is given the engine's own mutable input
    // instead. Any observer set earlier is replaced, and none is left after the frame.
    e.SetInputObserver([&e, fn](uint64_t, const knack::InputState&) { fn(e.input()); });
    e.Frame();
    e.SetInputObserver(nullptr);
}

void SceneFixture::FrameWith(const std::function<void(knack::InputState&)>& fn) {
    engine->SetInputObserver([this, fn](uint64_t, const knack::InputState&) { fn(engine->input()); });
    engine->Frame();
    engine->SetInputObserver(nullptr);
}

long HeardSounds::Count(const std::string& clip) const {
    return std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.clip == clip; });
}

bool RunUntilScene(knack::Engine& e, const std::string& scene, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (e.world().ActiveSceneName() == scene) return true;
        e.Frame();
    }
    // Catches a change made by the very last frame, since the loop looks only before each one.
    // With maxFrames 0 this is the sole check.
    return e.world().ActiveSceneName() == scene;
}

void RunFrames(knack::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.Frame();
}

}  // namespace testing_support
