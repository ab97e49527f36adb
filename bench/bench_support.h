// What the benchmarks share: a headless engine on the game's own scenes, and
// the process's resident memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KNACK_CALLGRIND_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define KNACK_CALLGRIND_TOGGLE() ((void)0)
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
