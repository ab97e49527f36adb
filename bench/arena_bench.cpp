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
// from both sides that show the two simulations are in the same state. The
// game's phases and the peer run in turns, round by round (7 rounds unless
// `--rounds N` says otherwise), and each figure is compared within a round.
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
#include "game/components/weapon.h"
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

/// One run of the game's phases, on fresh engines, and what its simulation did.
struct ArenaRun {
    Figures menu, start, busiest, idle;
    int chasers = 0, chasersLeftAtStart = 0, chasersBurst = 0, pointsLost = 0;
    float playerX = 0;
    int shots = 0, boxes = 0, bodies = 0, boxesAfter = 0;  // at the busiest: its start, and boxes at its end
    std::string drops;                                     // the cloud's, all phases
};

ArenaRun PlayArena(const std::string& store, const std::string& replay) {
    ArenaRun r;
    auto menu = bench::StartHeadless("Menu", store);
    Time(*menu, 60, {}, false);  // settle
    r.menu = Time(*menu, 3000, {}, false);

    auto arena = bench::StartHeadless("8", store, replay);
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
    r.start = Time(*arena, 180, seeDrops);  // the first 3 s: every chaser alive, boxes falling, few shots
    r.chasers = static_cast<int>(chasers.size());
    r.chasersLeftAtStart = LiveChasers(w);
    Time(*arena, 1500, seeDrops);  // on to 28 s of the solve
    r.playerX = w.FindById("player")->transform().Position().x;
    r.chasersBurst = r.chasers - LiveChasers(w);

    auto* health = w.FindById("player")->Get<game::Health>();
    r.pointsLost = 3 - health->health;
    health->health = 1000000;  // no restart while timing
    health->Timer = 16;        // full speed, and 14 s before the end
    for (size_t i = 0; i < chasers.size(); ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        Object* c = w.Copy(*chasers[i], {side * (24.0f + 3.0f * static_cast<float>(i)), 2.5f, 0}, Quat{});
        c->SetActive(true);
    }
    r.shots = Count(*arena, "bullet");
    r.boxes = Count(*arena, "box");
    r.bodies = Bodies(w);
    r.busiest = Time(*arena, 150, seeDrops);  // 2.5 s: the nearest chaser needs 3 s to arrive
    r.boxesAfter = Count(*arena, "box");
    r.drops = dropLog.drops;

    // The same scene with the arena's own components switched off: what the
    // engine costs for its objects alone (nothing moves, nothing is dropped).
    auto still = bench::StartHeadless("8", store);
    for (Object* o : still->world().Objects()) {
        for (const auto& c : o->Components()) {
            if (dynamic_cast<game::DepressionMove*>(c.get()) || dynamic_cast<game::DepressionBox*>(c.get()) ||
                dynamic_cast<game::Health*>(c.get()) || dynamic_cast<game::Weapon*>(c.get())) {
                c->SetEnabled(false);
            }
        }
    }
    Time(*still, 60);
    r.idle = Time(*still, 600);
    return r;
}

/// The game's own figures, each beside the menu's of the same run.
void PrintGame(const ArenaRun& r) {
    std::printf("menu frame, headless, no drawing:              mean %7.2f us, median %7.2f us\n", r.menu.mean,
                r.menu.median);
    std::printf("level 8, first 3 s of its solve (%d chasers):   mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                r.chasers, r.start.mean, r.start.median, r.start.median / r.menu.median);
    std::printf("level 8 at its busiest (%d shots, %d chasers and boxes, %d at the end):\n"
                "                                               mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                r.shots, r.boxes, r.boxesAfter, r.busiest.mean, r.busiest.median, r.busiest.median / r.menu.median);
    std::printf("level 8 with its arena components switched off: mean %7.2f us, median %7.2f us (%.1fx the menu)\n",
                r.idle.mean, r.idle.median, r.idle.median / r.menu.median);
}

/// Both sides' values and frame times of one round.
void Compare(bench::PeerRounds& table, const ArenaRun& g, const std::string& out) {
    table.Check("chasers left after 3 s", g.chasersLeftAtStart, bench::PeerCheck(out, "start_chasers_left"));
    table.Check("character x after 28 s", g.playerX, bench::PeerCheck(out, "player_x"));
    table.Check("chasers burst by 28 s", g.chasersBurst, bench::PeerCheck(out, "chasers_burst"));
    table.Check("points lost by 28 s", g.pointsLost, bench::PeerCheck(out, "points_lost"));
    table.Check("busiest: shots alive", g.shots, bench::PeerCheck(out, "busiest_shots"));
    table.Check("busiest: chasers and boxes alive", g.boxes, bench::PeerCheck(out, "busiest_boxes"));
    table.Check("busiest: bodies in the world", g.bodies, bench::PeerCheck(out, "busiest_bodies"));
    table.Check("busiest: chasers and boxes at the end", g.boxesAfter, bench::PeerCheck(out, "busiest_boxes_after"));
    table.Time("level 8, first 3 s", g.start.median, bench::PeerMedian(out, "start"));
    table.Time("level 8 at its busiest", g.busiest.median, bench::PeerMedian(out, "busiest"));
    table.Time("level 8, arena logic switched off", g.idle.median, bench::PeerMedian(out, "quiet"));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFrom(argc, argv, 7);
    auto store = std::filesystem::temp_directory_path() / "knack-arena-bench";
    std::filesystem::create_directories(store);
    const std::string replay = std::string(KNACK_SOURCE_DIR) + "/tests/replays/level8.replay";

    auto runs = bench::PlayBesideLove<ArenaRun>(
        rounds, "arena", [&] { return PlayArena(store.string(), replay); },
        [&](const ArenaRun& first) { return std::vector<std::string>{"replay=" + replay, "drops=" + first.drops}; });
    PrintGame(runs.game.front());

    // The same level on LÖVE, with the drops the game's cloud made.
    if (runs.Introduce("the same level, input and drops")) {
        bench::PeerRounds table = runs.Compare(Compare);
        table.PrintChecks();
        auto out = std::find_if(runs.love.begin(), runs.love.end(), [](const auto& o) { return o.has_value(); });
        double contacts = out != runs.love.end() ? bench::PeerCheck(**out, "busiest_contacts_after").value_or(-1) : -1;
        std::printf("  LOVE's contacts at the end: %.0f; the cloud's drops (1 middle, 2 sides): %s, %s\n", contacts,
                    runs.game.front().drops.c_str(), runs.EveryRound([](const ArenaRun& r) { return r.drops; }));
        table.PrintTimes();
    }
    std::filesystem::remove_all(store);
    return 0;
}
