// Cost of the handles game code holds (ObjRef, Ref<T>): reading one, copying
// one, its size, and the frame time of the menu and two levels. Beside the
// engine's handle (an address with a slot + generation id checked against the
// life table), a model measured in the same run: an address with a liveness
// token shared through a weak_ptr, locked on every read. Printed, never
// asserted; each figure is the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;

struct Target {
    int value = 1;
};

/// A pointer and a weak_ptr to a token the target resets when it goes.
struct TokenModel {
    struct Token {
        bool alive = true;
    };
    struct Ref {
        Target* ptr = nullptr;
        std::weak_ptr<Token> token;
        Target* get() const {
            if (!ptr) return nullptr;
            auto t = token.lock();
            return t && t->alive ? ptr : nullptr;
        }
    };
    std::vector<std::shared_ptr<Token>> tokens;
    Ref Make(Target* t, size_t i) {
        if (tokens.size() <= i) tokens.resize(i + 1);
        tokens[i] = std::make_shared<Token>();
        return Ref{t, tokens[i]};
    }
    void Remove(size_t i) { tokens[i]->alive = false; }
};

/// The engine's handle, on components of objects in a world of their own.
struct EngineModel {
    knack::Log log;
    knack::Clock clock;
    knack::Random random;
    knack::InputState input;
    std::unique_ptr<knack::Store> store;
    std::unique_ptr<knack::World> world;
    std::vector<std::unique_ptr<knack::Object>> objects;
    using Ref = knack::ObjRef;
    EngineModel() {
        log.SetEcho(false);
        store = std::make_unique<knack::Store>(std::filesystem::temp_directory_path() / "knack-bench-handles", &log);
        world = std::make_unique<knack::World>(log, *store, input, clock, random);
    }
    Ref Make(Target*, size_t i) {
        if (objects.size() <= i) objects.resize(i + 1);
        objects[i] = std::make_unique<knack::Object>(*world, "o");
        return Ref{objects[i].get()};
    }
    void Remove(size_t i) { objects[i].reset(); }
};

template <class Ref>
int64_t ReadAll(const std::vector<Ref>& refs) {
    int64_t live = 0;
    for (const Ref& r : refs) live += r.get() != nullptr;
    return live;
}

/// Nanoseconds a read, over `count` handles, with every other target gone
/// when `halfGone`.
template <class Model>
double ReadCost(size_t count, bool halfGone, int64_t& sink) {
    Model m;
    std::vector<Target> targets(count);
    std::vector<typename Model::Ref> refs;
    for (size_t i = 0; i < count; ++i) refs.push_back(m.Make(&targets[i], i));
    if (halfGone) {
        for (size_t i = 0; i < count; i += 2) m.Remove(i);
    }
    const int rounds = static_cast<int>(2'000'000 / count);
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
        auto t0 = Clock::now();
        for (int k = 0; k < rounds; ++k) sink += ReadAll(refs);
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        runs.push_back(s / (static_cast<double>(rounds) * static_cast<double>(count)) * 1e9);
    }
    return Median(runs);
}

/// Nanoseconds to copy one handle (a vector of them, as a component copy does).
template <class Model>
double CopyCost(size_t count, int64_t& sink) {
    Model m;
    std::vector<Target> targets(count);
    std::vector<typename Model::Ref> refs;
    for (size_t i = 0; i < count; ++i) refs.push_back(m.Make(&targets[i], i));
    std::vector<double> runs;
    const int rounds = 200;
    for (int r = 0; r < 7; ++r) {
        auto t0 = Clock::now();
        for (int k = 0; k < rounds; ++k) {
            std::vector<typename Model::Ref> copy = refs;
            sink += static_cast<int64_t>(copy.size());
        }
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        runs.push_back(s / (rounds * static_cast<double>(count)) * 1e9);
    }
    return Median(runs);
}

double FrameCost(const char* scene, const std::filesystem::path& store) {
    knack::Options o;
    o.headless = true;
    o.scene = scene;
    o.storeDir = store.string();
    knack::Engine e(o);
    e.log().SetEcho(false);
    if (knack::Status st = e.Start(); !st) {
        std::fprintf(stderr, "%s\n", st.message().c_str());
        std::exit(1);
    }
    for (int i = 0; i < 200; ++i) e.Frame();
    std::vector<double> runs;
    const int frames = 20000;
    for (int r = 0; r < 5; ++r) {
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) e.Frame();
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / frames * 1e6);
    }
    return Median(runs);
}

}  // namespace

int main() {
    int64_t sink = 0;
    std::printf("%-44s %8s %8s\n", "", "engine", "token");
    std::printf("%-44s %8zu %8zu\n", "size of a handle (bytes)", sizeof(EngineModel::Ref), sizeof(TokenModel::Ref));
    for (size_t count : {64u, 4096u}) {
        for (bool halfGone : {false, true}) {
            char label[64];
            std::snprintf(label, sizeof label, "read, %zu handles%s (ns)", count, halfGone ? ", half gone" : "");
            std::printf("%-44s %8.2f %8.2f\n", label, ReadCost<EngineModel>(count, halfGone, sink),
                        ReadCost<TokenModel>(count, halfGone, sink));
        }
    }
    std::printf("%-44s %8.2f %8.2f\n", "copy, 4096 handles (ns each)", CopyCost<EngineModel>(4096, sink),
                CopyCost<TokenModel>(4096, sink));

    auto store = std::filesystem::temp_directory_path() / "knack-bench-handles-frames";
    std::filesystem::create_directories(store);
    for (const char* scene : {"Menu", "1", "2"}) {
        std::printf("scene \"%s\" frame with the engine's handles: %.2f us\n", scene, FrameCost(scene, store));
    }
    std::filesystem::remove_all(store);
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "knack-bench-handles");
    return sink == 42 ? 1 : 0;
}
