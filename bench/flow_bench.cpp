// Headless speed of the game flow: frames per second of the menu and of a
// level, the time to load a scene, and the time from start to the first
// frame. Printed, never asserted; machines here are shared and noisy, so each
// figure is the median of several runs, beside a reference measured in the
// same run (parsing the same scene file's JSON alone); and the peak memory
// of a headless run through every scene, in a process of its own.
#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "bench_support.h"
#include "peer_process.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

using bench::Median;

/// A kB figure of /proc/self/status ("VmHWM:", "VmRSS:"), -1 when unread.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

/// The child run of the all-scenes figure: a headless game from the menu
/// through every scene of the build list in order (the menu, "1" to "20",
/// "LAST"), two seconds each, then its peak resident memory. Its own process,
/// so nothing the benchmark did before counts.
int VisitAllScenes(const std::string& store) {
    auto e = bench::StartHeadless("Menu", store);
    std::vector<std::string> scenes = {"Menu"};
    for (int i = 1; i <= 20; ++i) scenes.push_back(std::to_string(i));
    scenes.push_back("LAST");
    long afterMenu = 0;
    for (const std::string& scene : scenes) {
        if (scene != "Menu") e->world().LoadScene(scene);
        for (int i = 0; i < 120; ++i) e->Frame();
        if (scene == "Menu") afterMenu = StatusKb("VmHWM:");
        if (e->world().ActiveSceneName() != scene && scene != "Menu") {
            std::fprintf(stderr, "scene \"%s\" was not the active one after its load\n", scene.c_str());
            return 1;
        }
    }
    std::printf("visited %zu scenes; peak resident %ld kB (after the menu %ld kB), resident at the end %ld kB\n",
                scenes.size(), StatusKb("VmHWM:"), afterMenu, StatusKb("VmRSS:"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--visit-all-scenes") return VisitAllScenes(argv[2]);
    auto store = std::filesystem::temp_directory_path() / "knack-bench-flow";
    std::filesystem::create_directories(store);

    std::vector<double> firstFrame;
    for (int i = 0; i < 15; ++i) {
        auto t0 = Clock::now();
        auto e = bench::StartHeadless("Menu", store.string());
        e->Frame();
        firstFrame.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("start to first frame (Menu, headless): %.3f ms\n", Median(firstFrame) * 1e3);

    for (const char* scene : {"Menu", "2", "5"}) {
        auto e = bench::StartHeadless(scene, store.string());
        const int frames = 20000;
        std::vector<double> runs;
        for (int r = 0; r < 5; ++r) {
            auto t0 = Clock::now();
            for (int i = 0; i < frames; ++i) e->Frame();
            runs.push_back(Seconds(t0, Clock::now()) / frames);
        }
        double perFrame = Median(runs);
        std::printf("scene \"%s\": %.2f us a frame, %.0f frames per second headless\n", scene, perFrame * 1e6,
                    1.0 / perFrame);
    }

    auto e = bench::StartHeadless("Menu", store.string());
    std::vector<double> loads, parses;
    std::string text;
    {
        std::ifstream in(knack::DefaultScenesDir() + "/3.json");
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    for (int i = 0; i < 200; ++i) {
        e->world().LoadScene("3");
        auto t0 = Clock::now();
        e->Frame();  // the load happens at the end of this frame
        loads.push_back(Seconds(t0, Clock::now()));
        auto p0 = Clock::now();
        auto doc = nlohmann::json::parse(text);
        parses.push_back(Seconds(p0, Clock::now()));
        (void)doc;
    }
    std::printf("frame with a load of scene \"3\": %.3f ms (reference: parsing its JSON alone %.3f ms)\n",
                Median(loads) * 1e3, Median(parses) * 1e3);
    // Peak memory of a headless run through all the scenes, in a process of
    // its own (a few runs: the figure barely moves).
    std::vector<double> peaks;
    for (int i = 0; i < 3; ++i) {
        bench::ChildRun run = bench::RunChild({argv[0], "--visit-all-scenes", (store / ("all" + std::to_string(i))).string()}, 120);
        long kb = 0;
        size_t at = run.out.find("peak resident ");
        if (run.exitCode != 0 || at == std::string::npos || std::sscanf(run.out.c_str() + at, "peak resident %ld", &kb) != 1) {
            std::printf("headless, all scenes visited: the run failed\n");
            break;
        }
        if (i == 0) std::printf("headless, all scenes visited: %s", run.out.c_str());
        peaks.push_back(static_cast<double>(kb) / 1024.0);
    }
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        std::printf("headless, all 22 scenes visited, peak resident MB (min / median / max of %zu runs): %.2f / %.2f / %.2f (goal <= 15)\n",
                    peaks.size(), peaks.front(), Median(peaks), peaks.back());
    }
    std::filesystem::remove_all(store);
    return 0;
}
