// A long menu <-> level loop on the real scenes, headless: thousands of
// visits, each level in turn, printing resident memory, the world's object
// count and the time of a frame per block of visits. Flat columns mean
// nothing piles up. Most telling in the asan build (build/asan/bench/),
// where a leak also ends the run with a report. Never asserted.
//
//   bench_soak_bench [ROUND_TRIPS]   (default 3000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/world_driver.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t ComponentCount(knack::World& w) {
    size_t n = 0;
    for (knack::Object* o : w.Objects()) n += o->Components().size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int trips = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::filesystem::path store =
        std::filesystem::temp_directory_path() / ("knack-soak-bench-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(store, ignored);
    std::unique_ptr<knack::Engine> started = bench::StartHeadless("Menu", store.string());
    knack::Engine& engine = *started;
    knack::World& world = engine.world();
    constexpr int kFramesPerVisit = 5;
    constexpr int kBlock = 300;
    std::printf("%8s %10s %9s %11s %9s %14s\n", "trips", "VmRSS kB", "objects", "components", "routines",
                "us per frame");
    double frameUs = 0;
    long frames = 0;
    for (int trip = 1; trip <= trips; ++trip) {
        for (const std::string& scene : {std::to_string((trip - 1) % 20 + 1), std::string("Menu")}) {
            world.LoadScene(scene);
            auto t0 = Clock::now();
            for (int i = 0; i < kFramesPerVisit; ++i) engine.Frame();
            frameUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            frames += kFramesPerVisit;
        }
        if (trip % kBlock == 0 || trip == trips) {
            std::printf("%8d %10ld %9zu %11zu %9zu %14.1f\n", trip, bench::ResidentKb(), world.Objects().size(),
                        ComponentCount(world), knack::WorldDriver(world).scheduler().RoutineCount(),
                        frameUs / static_cast<double>(frames));
            frameUs = 0;
            frames = 0;
        }
    }
    // The log keeps its recent lines in memory; say how much of the growth they are.
    size_t logBytes = 0;
    for (const std::string& line : engine.log().Lines()) logBytes += line.size();
    std::printf("log kept in memory: %zu of %llu lines, %zu kB\n", engine.log().Lines().size(),
                static_cast<unsigned long long>(engine.log().Count()), logBytes / 1024);
    std::filesystem::remove_all(store, ignored);
    return 0;
}
