// Headless speed of the game flow: frames per second of the menu and of a
// level, the time to load a scene, and the time from start to the first
// frame. Printed, never asserted; machines here are shared and noisy, so each
// figure is the median of several runs, beside a reference measured in the
// same run (parsing the same scene file's JSON alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

using bench::Median;

}  // namespace

int main() {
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
    std::filesystem::remove_all(store);
    return 0;
}
