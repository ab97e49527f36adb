// Loading every scene of the build list from a running engine: the time of
// one load (read, check, build the objects, swap them in), as min / median /
// max over many loads, beside the menu's first load in the same run (a cold
// load: files parsed, prefabs expanded and every value checked for the first
// time). The first load of each scene is in its max. Printed, never asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/parsed_files.h"
#include "engine/scene_loader.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    auto store = std::filesystem::temp_directory_path() / "knack-scene-load-bench";
    std::filesystem::remove_all(store);
    std::unique_ptr<knack::Engine> started = bench::StartHeadless("Menu", store.string());
    knack::Engine& engine = *started;
    knack::SceneLoader loader(knack::DefaultScenesDir());
    knack::Result<std::vector<std::string>> build = loader.ReadBuildList();
    if (!build) {
        std::fprintf(stderr, "%s\n", build.message().c_str());
        return 1;
    }
    const std::vector<std::string>& names = *build;
    // Building alone (what a load costs before the world swaps the objects
    // in): nothing kept, as each load did before, then the same build from
    // what the first one kept.
    knack::SceneLoader fresh(knack::DefaultScenesDir());
    knack::ForgetParsedFiles();
    auto c0 = Clock::now();
    knack::Result<knack::BuiltScene> cold = fresh.Build("Menu", engine.world());
    auto c1 = Clock::now();
    knack::Result<knack::BuiltScene> warm = fresh.Build("Menu", engine.world());
    auto c2 = Clock::now();
    if (!cold.ok() || !warm.ok()) {
        std::fprintf(stderr, "%s\n", cold.ok() ? warm.message().c_str() : cold.message().c_str());
        return 1;
    }
    double coldUs = Us(c0, c1);
    std::printf("menu built with nothing kept: %.1f us; from what that build kept %.1f us\n", coldUs, Us(c1, c2));

    std::printf("%-6s %9s %9s %9s  %s\n", "scene", "min us", "median", "max us", "median / menu built with nothing kept");
    double worst = 0;
    for (const std::string& name : names) {
        std::vector<double> each;
        for (int i = 0; i < rounds; ++i) {
            auto t0 = Clock::now();
            knack::Result<knack::BuiltScene> b = loader.Build(name, engine.world());
            auto t1 = Clock::now();
            if (!b.ok()) {
                std::fprintf(stderr, "%s\n", b.message().c_str());
                return 1;
            }
            each.push_back(Us(t0, t1));
        }
        std::sort(each.begin(), each.end());
        double med = each[each.size() / 2];
        worst = std::max(worst, med);
        std::printf("%-6s %9.1f %9.1f %9.1f  %.2f\n", name.c_str(), each.front(), med, each.back(), med / coldUs);
    }
    std::printf("slowest scene's median: %.1f us (goal <= 100 us)\n", worst);
    std::filesystem::remove_all(store);
    return 0;
}
