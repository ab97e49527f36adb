// Physics and the walking levels, timed headless on the real scenes:
//   - a frame of level 2 with 20 long drawn lines on it,
//   - one appended point of a drawn line at 500 and at 5,000 points,
//   - a frame of level 1,
// each beside the menu's frame as the reference of this machine and run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"
#include "game/components/draw_line.h"
#include "game/levels/level_two.h"

using namespace knack;
using Clock_ = std::chrono::steady_clock;

namespace {

double MicrosPerFrame(Engine& e, int frames) {
    for (int i = 0; i < 60; ++i) e.Frame();  // settle
    auto t0 = Clock_::now();
    for (int i = 0; i < frames; ++i) e.Frame();
    return std::chrono::duration<double, std::micro>(Clock_::now() - t0).count() / frames;
}

/// Grows the current line of `d` by `n` points along a wave going right, or
/// folded back and forth over the view; returns the median ns of one point.
/// The median, because a growing array (ours or Box2D's tree) now and then
/// doubles: that copy is spread over all points before it, yet a short
/// window that happens to hold it would read as a cost that grew.
double AppendPoints(game::DrawLine& d, int n, float& x, bool folded = false) {
    std::vector<double> each;
    each.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        x += 0.11f;
        Vec2 p = folded ? Vec2{std::fmod(x, 16.0f) - 8.0f, std::sin(x) * 0.5f + static_cast<float>(static_cast<int>(x / 16) % 8) - 4}
                        : Vec2{x - 8.0f, std::sin(x) * 0.5f};
        auto t0 = Clock_::now();
        d.UpdateLine(p);
        each.push_back(std::chrono::duration<double, std::nano>(Clock_::now() - t0).count());
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

/// Grows a fresh straight line from `from` to `to` points; returns the mean ns
/// per point over that stretch, doublings of growing arrays included.
double AmortizedPoints(game::DrawLine& d, int from, int to, float& x) {
    d.CreateLine();
    AppendPoints(d, from, x);
    auto t0 = Clock_::now();
    for (int i = from; i < to; ++i) {
        x += 0.11f;
        d.UpdateLine(Vec2{x - 8.0f, std::sin(x) * 0.5f});
    }
    return std::chrono::duration<double, std::nano>(Clock_::now() - t0).count() / (to - from);
}

}  // namespace

int main() {
    auto store = std::filesystem::temp_directory_path() / "knack-physics-bench";
    std::filesystem::create_directories(store);
    constexpr int kFrames = 3000;

    auto menu = bench::StartHeadless("Menu", store.string());
    if (!menu) return 1;
    double menuUs = MicrosPerFrame(*menu, kFrames);

    auto one = bench::StartHeadless("1", store.string());
    if (!one) return 1;
    double oneUs = MicrosPerFrame(*one, kFrames);

    auto two = bench::StartHeadless("2", store.string());
    if (!two) return 1;
    two->world().FindById("player")->Get<game::LevelTwo>()->time = 1e9f;  // no restart while timing
    auto* drawer = two->world().FindById("drawer")->Get<game::DrawLine>();
    // Twenty wavy lines across the whole view, 0.4 units apart, as a player
    // might scribble: 150 points each (a point per 0.11 units).
    for (int line = 0; line < 20; ++line) {
        drawer->CreateLine();
        float y = -4.5f + 0.4f * static_cast<float>(line);
        for (int i = 0; i < 150; ++i) {
            float px = -8.25f + 0.11f * static_cast<float>(i);
            drawer->UpdateLine({px, y + 0.05f * std::sin(px * 3)});
        }
    }
    float x = 0;
    double twoUs = MicrosPerFrame(*two, kFrames);

    // Cost of one more point at two lengths of the same line.
    drawer->CreateLine();
    AppendPoints(*drawer, 400, x);
    double at500 = AppendPoints(*drawer, 200, x);      // points 400..600
    AppendPoints(*drawer, 4400, x);
    double at5000 = AppendPoints(*drawer, 200, x);     // points 4800..5000
    // The same, folded over the view 34 times (every segment overlaps others).
    drawer->CreateLine();
    AppendPoints(*drawer, 400, x, true);
    double folded500 = AppendPoints(*drawer, 200, x, true);
    AppendPoints(*drawer, 4400, x, true);
    double folded5000 = AppendPoints(*drawer, 200, x, true);

    double amortized500 = AmortizedPoints(*drawer, 250, 500, x);
    double amortized5000 = AmortizedPoints(*drawer, 2500, 5000, x);

    std::printf("menu frame (reference)              %8.2f us\n", menuUs);
    std::printf("level 1 frame                       %8.2f us\n", oneUs);
    std::printf("level 2 frame, 20 lines x 150 pts   %8.2f us\n", twoUs);
    std::printf("append one point at ~500 points     %8.0f ns (median)\n", at500);
    std::printf("append one point at ~5000 points    %8.0f ns (median)\n", at5000);
    std::printf("ratio 5000/500                      %8.2f (flat is 1)\n", at5000 / at500);
    std::printf("folded line: at ~500 / ~5000 points %8.0f / %.0f ns\n", folded500, folded5000);
    std::printf("mean per point, 250..500 / 2500..5000 %6.0f / %.0f ns (growing arrays included)\n", amortized500,
                amortized5000);
    std::filesystem::remove_all(store);
    return 0;
}
