// The survival arena (level 8) at its busiest, timed headless on one core:
// game logic plus physics of one frame (no drawing), beside the menu's frame
// as the reference of this machine and run. Printed, never asserted.
//
// The level is played by its own replay (the gun fires all the time; a shot
// and its flash copy live 0.5 s, so a few fly at any time). Then every
// chaser of the scene is sent in again, from farther away, while the cloud
// keeps dropping boxes: all chasers, boxes and shots alive at once.
//
// When LÖVE is installed, the same level written for it (bench/peers/arena:
// the same bodies, step, iterations, input and logic, on its Box2D) runs as a
// child process and its figures are printed beside the game's, with values
// from both sides that show the two simulations are in the same state.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "peer_process.h"
#include "engine/engine.h"
#include "game/components/gun.h"
#include "game/components/survival_arena.h"

using namespace knack;
using BenchClock = std::chrono::steady_clock;

namespace {

struct Figures {
    double mean = 0, median = 0;
};

/// Runs `frames` frames and returns the mean and median microseconds of one;
/// `after` (when given) looks at the world after each frame, untimed. The
/// level's frames are the ones callgrind counts, the menu's are not.
Figures Time(Engine& e, int frames, const std::function<void()>& after = {}, bool level = true) {
    std::vector<double> each;
    each.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        auto t0 = BenchClock::now();
        if (level) {
            bench::Counted counted;
            e.Frame();
        } else {
            e.Frame();
        }
        each.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - t0).count());
        if (after) after();
    }
    Figures f;
    for (double v : each) f.mean += v;
    f.mean /= frames;
    std::sort(each.begin(), each.end());
    f.median = each[each.size() / 2];
    return f;
}

int Count(Engine& e, const std::string& tag) { return static_cast<int>(e.world().FindAllWithTag(tag).size()); }

/// Live objects of `tag` whose id is `id` (copies keep their template's id).
int CountCopies(World& w, const std::string& tag, const std::string& id) {
    int n = 0;
    for (Object* o : w.FindAllWithTag(tag)) n += o->Id() == id ? 1 : 0;
    return n;
}

/// Switched-on objects, not leaving, that have a component of class T.
template <class T>
int LiveWith(World& w) {
    int n = 0;
    for (Object* o : w.Objects()) n += o->ActiveInHierarchy() && !o->PendingRemoval() && o->Get<T>() ? 1 : 0;
    return n;
}

/// The objects with a physics body in the world.
int Bodies(World& w) { return LiveWith<Collider>(w); }
int LiveChasers(World& w) { return LiveWith<game::DepressionMove>(w); }

/// The cloud's drops in order, read from the boxes that appear: "1" one box
/// in the middle, "2" one at each side. The peer drops the same.
struct DropLog {
    std::string drops;
    int middle = 0, sides = 0;
    void See(World& w) {
        int m = CountCopies(w, "box", "redBox"), s = CountCopies(w, "box", "redBox1");
        if (m > middle) drops += '1';
        else if (s > sides) drops += '2';
        middle = m;
        sides = s;
    }
};

void PrintPair(const char* what, double game, std::optional<double> peer) {
    if (peer) {
        std::printf("  %-40s game %9.3f   LOVE %9.3f\n", what, game, *peer);
    } else {
        std::printf("  %-40s game %9.3f   LOVE (not printed)\n", what, game);
    }
}

/// The game's figure beside the peer's, with the ratio game / peer.
void PrintVersus(const char* what, const Figures& game, const std::string& out, const std::string& name) {
    auto peer = bench::PeerFigureOf(out, name);
    if (!peer) {
        std::printf("  %-40s LOVE printed no figure\n", what);
        return;
    }
    std::printf("  %-40s game median %7.2f us, LOVE %7.2f us: %.2fx (goal <= 1.0); means %.2f / %.2f us\n", what,
                game.median, peer->median, game.median / peer->median, game.mean, peer->mean);
}

}  // namespace

int main() {
    auto store = std::filesystem::temp_directory_path() / "knack-arena-bench";
    std::filesystem::create_directories(store);

    auto menu = bench::StartHeadless("Menu", store.string());
    if (!menu) return 1;
    Time(*menu, 60, {}, false);  // settle
    Figures menuFrame = Time(*menu, 3000, {}, false);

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
    DropLog dropLog;
    auto seeDrops = [&] { dropLog.See(w); };
    Figures start = Time(*arena, 180, seeDrops);  // the first 3 s: every chaser alive, boxes falling, few shots
    int chasersAtStart = static_cast<int>(chasers.size());
    int chasersLeftAtStart = LiveChasers(w);
    Time(*arena, 1500, seeDrops);                 // on to 28 s of the solve
    float playerX = w.FindById("player")->transform().Position().x;
    int chasersBurst = chasersAtStart - LiveChasers(w);

    auto* health = w.FindById("player")->Get<game::Health>();
    int pointsLost = 3 - health->health;
    health->health = 1000000;  // no restart while timing
    health->Timer = 16;        // full speed, and 14 s before the end
    for (size_t i = 0; i < chasers.size(); ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        Object* c = w.Copy(*chasers[i], {side * (24.0f + 3.0f * static_cast<float>(i)), 2.5f, 0}, Quat{});
        c->SetActive(true);
    }
    int shots = Count(*arena, "bullet"), boxes = Count(*arena, "box"), bodies = Bodies(w);
    Figures busiest = Time(*arena, 150, seeDrops);  // 2.5 s: the nearest chaser needs 3 s to arrive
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

    // The same level on LÖVE, with the drops the game's cloud made.
    std::printf("beside LOVE (love.physics, its own Box2D), the same level, input and drops:\n");
    if (auto out = bench::RunLovePeer("arena", {"replay=" + replay, "drops=" + dropLog.drops}, 120)) {
        std::printf(" the two simulations (values from both sides):\n");
        PrintPair("chasers left after 3 s", chasersLeftAtStart, bench::PeerCheck(*out, "start_chasers_left"));
        PrintPair("character x after 28 s", playerX, bench::PeerCheck(*out, "player_x"));
        PrintPair("chasers burst by 28 s", chasersBurst, bench::PeerCheck(*out, "chasers_burst"));
        PrintPair("points lost by 28 s", pointsLost, bench::PeerCheck(*out, "points_lost"));
        PrintPair("busiest: shots alive", shots, bench::PeerCheck(*out, "busiest_shots"));
        PrintPair("busiest: chasers and boxes alive", boxes, bench::PeerCheck(*out, "busiest_boxes"));
        PrintPair("busiest: bodies in the world", bodies, bench::PeerCheck(*out, "busiest_bodies"));
        PrintPair("busiest: chasers and boxes at the end", boxesAfter, bench::PeerCheck(*out, "busiest_boxes_after"));
        std::printf("  LOVE's contacts at the end: %.0f; the cloud's drops (1 middle, 2 sides): %s\n",
                    bench::PeerCheck(*out, "busiest_contacts_after").value_or(-1), dropLog.drops.c_str());
        std::printf(" frame times, logic and physics (game / LOVE):\n");
        PrintVersus("level 8, first 3 s", start, *out, "start");
        PrintVersus("level 8 at its busiest", busiest, *out, "busiest");
        PrintVersus("level 8, arena logic switched off", idle, *out, "quiet");
    }
    std::filesystem::remove_all(store);
    return 0;
}
