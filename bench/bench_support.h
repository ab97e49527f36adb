// What the benchmarks share: a headless engine on the game's own scenes, and
// the process's resident memory.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KNACK_CALLGRIND_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#define KNACK_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define KNACK_CALLGRIND_TOGGLE() ((void)0)
#define KNACK_UNDER_VALGRIND() false
#endif

namespace bench {

/// Under `valgrind --tool=callgrind --collect-atstart=no`, only what runs
/// while a Counted lives is counted: a level's frames without the menu
/// frames that serve as the reference. Costs nothing outside valgrind.
struct Counted {
    Counted() { KNACK_CALLGRIND_TOGGLE(); }
    ~Counted() { KNACK_CALLGRIND_TOGGLE(); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

/// The rounds a bench beside a peer runs: N from `--rounds N` (1 or more),
/// else `fallback`, or 1 under valgrind, whose counted instructions do not
/// drift. Any other argument ends the bench with how to call it.
inline int RoundsFrom(int argc, char** argv, int fallback) {
    int rounds = KNACK_UNDER_VALGRIND() ? 1 : fallback;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* n = i + 1 < argc ? argv[i + 1] : "";
        char* end = nullptr;
        long v = std::strtol(n, &end, 10);
        if (arg != "--rounds" || end == n || *end != '\0' || v < 1 || v > 1000) {
            std::fprintf(stderr, "usage: %s [--rounds N]  (N from 1 to 1000, %d unless told)\n", argv[0], fallback);
            std::exit(2);
        }
        rounds = static_cast<int>(v);
        ++i;
    }
    return rounds;
}

/// The middle value of `v` (the upper one of an even count), 0 when empty.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// A headless engine at `scene` with the log kept quiet. Each engine gets a
/// store folder of its own under `storeRoot`, since a running engine holds
/// its store's lock. A refused start ends the benchmark with its message.
inline std::unique_ptr<knack::Engine> StartHeadless(const std::string& scene, const std::string& storeRoot,
                                                    const std::string& replay = "") {
    static int made = 0;
    knack::Options o;
    o.headless = true;
    o.scene = scene;
    o.replay = replay;
    o.storeDir = storeRoot + "/" + std::to_string(made++);
    auto e = std::make_unique<knack::Engine>(o);
    e->log().SetEcho(false);
    if (knack::Status st = e->Start(); !st) {
        std::fprintf(stderr, "cannot start: %s\n", st.message().c_str());
        std::exit(1);
    }
    return e;
}

/// Resident memory of this process in kB (VmRSS), or -1 where it cannot be read.
inline long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace bench
