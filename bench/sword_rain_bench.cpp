// Cost of one frame of level 10 (the sword rain): game logic plus physics,
// headless, one core, beside the menu's frame measured in the same run.
// Printed, never asserted. Three figures for the level:
//   - as played: the shield held over the character, the level's own swords
//     (at most two alive at once, one made about every 1.5 s, each gone after
//     2 s); the median frame among those with the most swords alive;
//   - all seven places busy: a sword kept alive under every cloud at once,
//     falling, breaking on the shield or landing beside it, dropped again as
//     soon as one is gone;
//   - the menu's frame, the reference;
// and the busy frames again with Box2D timing its own steps (its profile
// clock, which the game leaves out: engine/physics_timer_native.cpp), beside
// the game's as it runs, round by round.
// Under callgrind (`--collect-atstart=no`) only the level's frames are
// counted: the as-played ones in a first dump, the busy ones in a second and
// the busy ones timed by Box2D in a third.
// When LÖVE is installed, the same level written for it (bench/peers/
// sword_rain: the same bodies, step, iterations and logic on its Box2D, the
// swords falling from the clouds the game's fell from) runs as a child
// process; its figures are printed beside the game's, with counts from both
// sides that show the two simulations went the same way. The game's runs and
// the peer take turns, round by round (7 rounds unless `--rounds N` says
// otherwise), and each figure is compared within a round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "peer_process.h"
#include "engine/engine.h"
#include "engine/physics_world.h"
#include "game/levels/level_ten.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Median;

/// Seconds of one frame.
double TimeFrame(knack::Engine& e) {
    auto t0 = Clock::now();
    e.Frame();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// Seconds of one of the level's frames (counted under callgrind).
double TimeLevelFrame(knack::Engine& e) {
    bench::Counted counted;
    return TimeFrame(e);
}

/// The live swords (copies of the template; the shield shares their tag).
int LiveSwords(knack::World& w) {
    int n = 0;
    for (knack::Object* o : w.FindAllWithTag("sword")) n += o->Id() == "sword" ? 1 : 0;
    return n;
}

/// What the swords did, read after each frame: the cloud (0 to 6) each new
/// sword fell from, how many broke (their burst shown), swords made.
struct SwordLog {
    std::string places;
    int made = 0, burst = 0;
    std::set<const knack::Object*> seen, bursting;
    void See(knack::World& w) {
        std::set<const knack::Object*> now;
        for (knack::Object* o : w.FindAllWithTag("sword")) {
            if (o->Id() != "sword") continue;
            now.insert(o);
            if (!seen.count(o)) {
                // A new copy shows the burst until its first frame hides it.
                ++made;
                places += static_cast<char>('0' + std::lround((o->transform().Position().x + 6.6f) / 2.2f));
                continue;
            }
            for (knack::Object* c : o->Children()) {
                if (c->Id() == "swordBurst" && c->ActiveSelf() && bursting.insert(o).second) ++burst;
            }
        }
        std::erase_if(bursting, [&](const knack::Object* o) { return !now.count(o); });
        seen = std::move(now);
    }
};

/// Scene 10 with the shield held over the character.
std::unique_ptr<knack::Engine> SwordRain(const std::filesystem::path& store) {
    auto e = bench::StartHeadless("10", store.string());
    e->Frame();
    knack::Object* shield = e->world().FindById("shield");
    shield->transform().SetPosition({0, shield->transform().Position().y, 0});
    return e;
}

double MenuFrame(const std::filesystem::path& store) {
    auto e = bench::StartHeadless("Menu", store.string());
    for (int i = 0; i < 600; ++i) e->Frame();
    std::vector<double> t;
    for (int i = 0; i < 20000; ++i) t.push_back(TimeFrame(*e));
    return Median(t);
}

/// Frames of the level as played, grouped by the number of swords alive.
/// `logs` gets one SwordLog a run; a run cut short by a restart is counted.
std::map<int, std::vector<double>> AsPlayed(const std::filesystem::path& store, std::vector<SwordLog>& logs,
                                            int& restarts) {
    std::map<int, std::vector<double>> byCount;
    for (int run = 0; run < 5; ++run) {
        auto e = SwordRain(store);
        knack::ObjRef controller = e->world().FindById("controller");
        SwordLog& log = logs.emplace_back();
        int i = 0;
        for (; i < 59 * 60 && controller; ++i) {
            double t = TimeLevelFrame(*e);
            byCount[LiveSwords(e->world())].push_back(t);
            log.See(e->world());
        }
        restarts += i < 59 * 60 ? 1 : 0;
    }
    return byCount;
}

/// Frames with a sword alive under each of the seven clouds.
std::vector<double> AllPlacesBusy(const std::filesystem::path& store, SwordLog& log) {
    std::vector<double> full;
    auto e = SwordRain(store);
    knack::World& w = e->world();
    auto* level = w.FindById("controller")->Get<game::LevelTen>();
    knack::Object* tmpl = w.FindById("sword");
    std::vector<knack::ObjRef> alive(game::LevelTen::kPlaces);
    for (int i = 0; i < 20000; ++i) {
        level->timer = -100;     // the bench drops the swords itself
        level->mainTimer = 60;   // and the level never ends
        for (size_t p = 0; p < static_cast<size_t>(game::LevelTen::kPlaces); ++p) {
            if (alive[p]) continue;
            knack::Vec3 at = level->spawnPosition[p]->transform().Position();
            knack::Object* s = w.Copy(*tmpl, at, knack::Quat::AngleAxis(180, {1, 0, 0}));
            s->SetActive(true);
            w.Remove(s, 2);
            alive[p] = s;
        }
        double t = TimeLevelFrame(*e);
        if (LiveSwords(w) == game::LevelTen::kPlaces) full.push_back(t);
        log.See(w);
    }
    return full;
}

/// One run of the game's measurements, on fresh engines, and what its swords did.
struct SwordRun {
    double menuBefore = 0, menuAfter = 0;       // the machine may drift meanwhile
    std::map<int, std::vector<double>> played;  // frame seconds by swords alive
    std::vector<SwordLog> playedLogs;           // one a run
    int restarts = 0;
    std::vector<double> busy;  // frame seconds with all places busy
    SwordLog busyLog;
    std::vector<double> busyTimed;  // the same with Box2D's profile clock on (empty: cannot be)
    SwordLog busyTimedLog;
    double MenuRef() const { return (menuBefore + menuAfter) / 2; }
    /// The clouds of the played runs, "," between runs: what the peer drops from.
    std::string Places() const {
        std::string places;
        for (const SwordLog& l : playedLogs) places += (places.empty() ? "" : ",") + l.places;
        return places;
    }
};

SwordRun PlaySwordRain(const std::filesystem::path& store) {
    SwordRun r;
    r.menuBefore = MenuFrame(store);
    r.played = AsPlayed(store, r.playedLogs, r.restarts);
#ifdef CALLGRIND_DUMP_STATS_AT
    // Under callgrind the as-played frames and the busy ones are counted apart.
    CALLGRIND_DUMP_STATS_AT("level 10 as played");
#endif
    r.busy = AllPlacesBusy(store, r.busyLog);
#ifdef CALLGRIND_DUMP_STATS_AT
    CALLGRIND_DUMP_STATS_AT("level 10, all places busy");
#endif
    if (knack::physics::SetLibraryProfiling(true)) {
        r.busyTimed = AllPlacesBusy(store, r.busyTimedLog);
        knack::physics::SetLibraryProfiling(false);
    }
    r.menuAfter = MenuFrame(store);
    return r;
}

/// The game's own figures, each beside the menu's of the same run.
void PrintGame(const SwordRun& r) {
    std::printf("menu frame (reference): %.2f us (%.2f before, %.2f after)\n", r.MenuRef() * 1e6, r.menuBefore * 1e6,
                r.menuAfter * 1e6);
    for (const auto& [swords, frames] : r.played) {
        double m = Median(frames);
        std::printf("level 10 as played, %d sword(s) alive: %.2f us a frame (%.2fx the menu's), %zu frames\n", swords,
                    m * 1e6, m / r.MenuRef(), frames.size());
    }
    double b = Median(r.busy);
    std::printf("level 10, all 7 places with a sword alive: %.2f us a frame (%.2fx the menu's), %zu frames\n", b * 1e6,
                b / r.MenuRef(), r.busy.size());
}

/// The busy frames as the game runs them beside the same frames with Box2D
/// timing its own steps, round by round: what its profile clock would cost.
void PrintProfileClock(const std::vector<SwordRun>& runs) {
    std::vector<double> game, timed, ratio;
    bool same = true;
    for (const SwordRun& r : runs) {
        if (r.busyTimed.empty()) {
            std::printf("Box2D's profile clock cannot be switched on here; its cost is left out\n");
            return;
        }
        game.push_back(Median(r.busy));
        timed.push_back(Median(r.busyTimed));
        ratio.push_back(game.back() / timed.back());
        same = same && r.busyTimedLog.made == r.busyLog.made && r.busyTimedLog.burst == r.busyLog.burst &&
               r.busyTimed.size() == r.busy.size();
    }
    auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
    std::printf("level 10, all 7 places busy, Box2D's profile clock left out (the game) / on: %.2f us / %.2f us: "
                "%.2f / %.2f / %.2fx, %zu round(s); the swords went %s\n",
                Median(game) * 1e6, Median(timed) * 1e6, *lo, Median(ratio), *hi, ratio.size(),
                same ? "the same way both times" : "DIFFERENT ways");
}

/// Both sides' counts and frame times of one round.
void Compare(bench::PeerRounds& table, const SwordRun& g, const std::string& out) {
    int made = 0, burst = 0;
    for (const SwordLog& l : g.playedLogs) {
        made += l.made;
        burst += l.burst;
    }
    table.Check("as played: swords dropped (5 runs)", made, bench::PeerCheck(out, "played_swords"));
    table.Check("as played: swords broken on the shield", burst, bench::PeerCheck(out, "played_burst"));
    table.Check("as played: restarts (a sword reached him)", g.restarts, bench::PeerCheck(out, "played_restarts"));
    for (const auto& [swords, frames] : g.played) {
        std::string name = "played_" + std::to_string(swords);
        table.Check("as played: frames with " + std::to_string(swords) + " sword(s) alive",
                    static_cast<double>(frames.size()), bench::PeerValue(out, "figure " + name, "frames"));
    }
    table.Check("all places busy: swords made", g.busyLog.made, bench::PeerCheck(out, "busy_swords"));
    table.Check("all places busy: swords broken on the shield", g.busyLog.burst, bench::PeerCheck(out, "busy_burst"));
    table.Check("all places busy: frames with all 7 alive", static_cast<double>(g.busy.size()),
                bench::PeerValue(out, "figure busy", "frames"));
    for (const auto& [swords, frames] : g.played) {
        table.Time("as played, " + std::to_string(swords) + " sword(s) alive", Median(frames) * 1e6,
                   bench::PeerMedian(out, "played_" + std::to_string(swords)));
    }
    table.Time("all 7 places with a sword alive", Median(g.busy) * 1e6, bench::PeerMedian(out, "busy"));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsFrom(argc, argv, 7);
    auto store = std::filesystem::temp_directory_path() / "knack-bench-sword-rain";
    std::filesystem::create_directories(store);

    auto runs = bench::PlayBesideLove<SwordRun>(
        rounds, "sword_rain", [&] { return PlaySwordRain(store); },
        [](const SwordRun& first) { return std::vector<std::string>{"places=" + first.Places()}; });
    PrintGame(runs.game.front());
    PrintProfileClock(runs.game);

    // The same level on LÖVE, its swords falling where the game's fell.
    if (runs.Introduce("the same level and clouds")) {
        bench::PeerRounds table = runs.Compare(Compare);
        table.PrintChecks();
        std::printf("  the clouds the swords fell from, as played: %s\n",
                    runs.EveryRound([](const SwordRun& r) { return r.Places(); }));
        table.PrintTimes();
    }
    std::filesystem::remove_all(store);
    return 0;
}
