// How the loader and the physics scale with a scene's shape, printed (never
// asserted): a chain of nested children (each level used to copy its whole
// subtree), and one object with many colliders (each used to search all of
// its object's components for the body). Twice the size should cost about
// twice the time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/scene_loader.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

/// A scenes folder with the build list and the scene "t".
fs::path ScenesWith(const std::string& scene) {
    fs::path dir = fs::temp_directory_path() / ("knack-load-scaling-bench-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    std::string list = "{\"scenes\": [\"Menu\"";
    for (int i = 1; i <= 20; ++i) list += ", \"" + std::to_string(i) + "\"";
    list += ", \"LAST\", \"t\"]}";
    std::ofstream(dir / "build.json") << list;
    for (std::string n : {"Menu", "LAST"}) std::ofstream(dir / (n + ".json")) << "{\"objects\": []}";
    for (int i = 1; i <= 20; ++i) std::ofstream(dir / (std::to_string(i) + ".json")) << "{\"objects\": []}";
    std::ofstream(dir / "t.json") << scene;
    return dir;
}

/// `levels` objects, each the only child of the one before (as deep as the
/// file may nest).
std::string Chain(int levels) {
    std::string s = "{\"objects\": [";
    for (int i = 0; i < levels; ++i) s += "{\"id\": \"o" + std::to_string(i) + "\", \"position\": [0.01, 0], \"children\": [";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
}

/// Objects side by side, each with a chain of children `depth` deep.
std::string Forest(int trees, int depth) {
    std::string s = "{\"objects\": [";
    for (int t = 0; t < trees; ++t) {
        if (t) s += ", ";
        for (int i = 0; i < depth; ++i)
            s += "{\"id\": \"t" + std::to_string(t) + "_" + std::to_string(i) + "\", \"children\": [";
        for (int i = 0; i < depth; ++i) s += "]}";
    }
    return s + "]}";
}

/// One object with `n` box colliders, with or without a dynamic body.
std::string Colliders(int n, bool dynamic) {
    std::string s = "{\"objects\": [{\"id\": \"wall\", \"components\": [";
    if (dynamic) s += "{\"type\": \"RigidBody\", \"gravityScale\": 0}, ";
    for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += "{\"type\": \"BoxCollider\", \"size\": [0.5, 0.5], \"offset\": [" + std::to_string(i % 200) + ", " +
             std::to_string(i / 200) + "]}";
    }
    return s + "]}]}";
}

/// Start on scene "t" (read, checked, built, switched on), then `frames` frames.
void Measure(const char* what, int n, const std::string& scene, int frames) {
    fs::path dir = ScenesWith(scene);
    knack::Options o;
    o.headless = true;
    o.scene = "t";
    o.scenesDir = dir.string();
    o.storeDir = (dir / "store").string();
    auto t0 = Clock::now();
    knack::Engine engine(o);
    engine.log().SetEcho(false);
    if (knack::Status st = engine.Start(); !st) {
        std::printf("%-34s %6d: refused: %s\n", what, n, st.message().c_str());
        return;
    }
    auto t1 = Clock::now();
    for (int i = 0; i < frames; ++i) engine.Frame();
    auto t2 = Clock::now();
    std::printf("%-34s %6d: start %9.1f ms, %d frames %9.1f ms\n", what, n, Ms(t0, t1), frames, Ms(t1, t2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {  // one case, for a profiler: N colliders, on a static object when a second argument follows
        Measure("colliders on one object", std::atoi(argv[1]), Colliders(std::atoi(argv[1]), argc < 3), 30);
    } else {
        for (int depth : {8, 16, 31}) Measure("nested children, levels", depth, Chain(depth), 1);
        for (int trees : {250, 500, 1000}) Measure("trees of 31 nested children", trees, Forest(trees, 31), 1);
        for (int n : {2500, 5000, 10000, 20000}) Measure("colliders on one static object", n, Colliders(n, false), 30);
        for (int n : {2500, 5000, 10000, 20000}) Measure("colliders on one dynamic body", n, Colliders(n, true), 30);
    }
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("knack-load-scaling-bench-" + std::to_string(::getpid())), ignored);
    return 0;
}
