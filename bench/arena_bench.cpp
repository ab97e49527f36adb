// The survival arena (level 8) at its busiest, timed headless on one core:
// game logic plus physics of one frame (no drawing), beside the menu's frame
// as the reference of this machine and run. Printed, never asserted.
//
// The level is played by its own replay (the gun fires all the time), so by
// the last seconds some 300 shots and their flash copies fly. Then every
// chaser of the scene is sent in again, from farther away, while the cloud
// keeps dropping boxes: all chasers, boxes and shots alive at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"
#include "game/components/gun.h"
#include "game/components/survival_arena.h"

using namespace knack;
using BenchClock = std::chrono::steady_clock;

namespace {

struct Figures {
    double mean = 0, median = 0;
};

/// Runs `frames` frames and returns the mean and median microseconds of one.
Figures Time(Engine& e, int frames) {
    std::vector<double> each;
    each.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        auto t0 = BenchClock::now();
        e.Frame();
        each.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - t0).count());
    }
    Figures f;
    for (double v : each) f.mean += v;
    f.mean /= frames;
    std::sort(each.begin(), each.end());
    f.median = each[each.size() / 2];
    return f;
}

int Count(Engine& e, const std::string& tag) { return static_cast<int>(e.world().FindAllWithTag(tag).size()); }

}  // namespace

int main() {
    auto store = std::filesystem::temp_directory_path() / "knack-arena-bench";
    std::filesystem::create_directories(store);

    auto menu = bench::StartHeadless("Menu", store.string());
    if (!menu) return 1;
    Time(*menu, 60);  // settle
    Figures menuFrame = Time(*menu, 3000);

    std::string replay = std::string(KNACK_SOURCE_DIR) + "/tests/replays/level8.replay";
    auto arena = bench::StartHeadless("8", store.string(), replay);
    if (!arena) return 1;
    World& w = arena->world();
    // Switched-off copies of the chasers, to send them in again later.
    std::vector<Object*> chasers;
    for (Object* o : w.Objects()) {
        if (o->Get<game::DepressionMove>()) {
            Object* c = w.Copy(*o, o->transform().Position(), Quat{});
            c->SetActive(false);
            chasers.push_back(c);
        }
    }
    Figures start = Time(*arena, 180);  // the first 3 s: every chaser alive, boxes falling, few shots
    int chasersAtStart = static_cast<int>(chasers.size());
    Time(*arena, 1500);                 // on to 28 s of the solve

    auto* health = w.FindById("player")->Get<game::Health>();
    health->health = 1000000;  // no restart while timing
    health->Timer = 16;        // full speed, and 14 s before the end
    for (size_t i = 0; i < chasers.size(); ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        Object* c = w.Copy(*chasers[i], {side * (24.0f + 3.0f * static_cast<float>(i)), 2.5f, 0}, Quat{});
        c->SetActive(true);
    }
    int shots = Count(*arena, "bullet"), boxes = Count(*arena, "box");
    Figures busiest = Time(*arena, 150);  // 2.5 s: the nearest chaser needs 3 s to arrive
    int boxesAfter = Count(*arena, "box");

    // The same scene with the arena's own components switched off: what the
    // engine costs for its objects alone (nothing moves, nothing is dropped).
    auto still = bench::StartHeadless("8", store.string());
    if (!still) return 1;
    for (Object* o : still->world().Objects()) {
        for (const auto& c : o->Components()) {
            if (dynamic_cast<game::DepressionMove*>(c.get()) || dynamic_cast<game::DepressionBox*>(c.get()) ||
                dynamic_cast<game::Health*>(c.get()) || dynamic_cast<game::Weapon*>(c.get())) {
                c->SetEnabled(false);
            }
        }
    }
    Time(*still, 60);
    Figures idle = Time(*still, 600);

    std::printf("menu frame, headless, no drawing:              mean %7.2f us, median %7.2f us\n", menuFrame.mean,
                menuFrame.median);
    std::printf("level 8, first 3 s of its solve (%d chasers):   mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                chasersAtStart, start.mean, start.median, start.median / menuFrame.median);
    std::printf("level 8 at its busiest (%d shots, %d chasers and boxes, %d at the end):\n"
                "                                               mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                shots, boxes, boxesAfter, busiest.mean, busiest.median, busiest.median / menuFrame.median);
    std::printf("level 8 with its arena components switched off: mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                idle.mean, idle.median, idle.median / menuFrame.median);
    std::filesystem::remove_all(store);
    return 0;
}
