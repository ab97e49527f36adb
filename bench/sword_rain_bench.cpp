// Cost of one frame of level 10 (the sword rain): game logic plus physics,
// headless, one core, beside the menu's frame measured in the same run.
// Printed, never asserted. Three figures for the level:
//   - as played: the shield held over the character, the level's own swords
//     (at most two alive at once, one made about every 1.5 s, each gone after
//     2 s); the median frame among those with the most swords alive;
//   - all seven places busy: a sword kept alive under every cloud at once,
//     falling, breaking on the shield or landing beside it, dropped again as
//     soon as one is gone;
//   - the menu's frame, the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"
#include "game/levels/level_ten.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Seconds of one frame.
double TimeFrame(knack::Engine& e) {
    auto t0 = Clock::now();
    e.Frame();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// The live swords (copies of the template; the shield shares their tag).
int LiveSwords(knack::World& w) {
    int n = 0;
    for (knack::Object* o : w.FindAllWithTag("sword")) n += o->Id() == "sword" ? 1 : 0;
    return n;
}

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
std::map<int, std::vector<double>> AsPlayed(const std::filesystem::path& store) {
    std::map<int, std::vector<double>> byCount;
    for (int run = 0; run < 5; ++run) {
        auto e = SwordRain(store);
        knack::ObjRef controller = e->world().FindById("controller");
        for (int i = 0; i < 59 * 60 && controller; ++i) {
            double t = TimeFrame(*e);
            byCount[LiveSwords(e->world())].push_back(t);
        }
    }
    return byCount;
}

/// Frames with a sword alive under each of the seven clouds.
std::vector<double> AllPlacesBusy(const std::filesystem::path& store) {
    std::vector<double> full;
    auto e = SwordRain(store);
    knack::World& w = e->world();
    auto* level = w.FindById("controller")->Get<game::LevelTen>();
    knack::Object* tmpl = w.FindById("sword");
    std::vector<knack::ObjRef> alive(game::LevelTen::kPlaces);
    for (int i = 0; i < 20000; ++i) {
        level->timer = -100;     // the bench drops the swords itself
        level->mainTimer = 60;   // and the level never ends
        for (int p = 0; p < game::LevelTen::kPlaces; ++p) {
            if (alive[p]) continue;
            knack::Vec3 at = level->spawnPosition[p]->transform().Position();
            knack::Object* s = w.Copy(*tmpl, at, knack::Quat::AngleAxis(180, {1, 0, 0}));
            s->SetActive(true);
            w.Remove(s, 2);
            alive[p] = s;
        }
        double t = TimeFrame(*e);
        if (LiveSwords(w) == game::LevelTen::kPlaces) full.push_back(t);
    }
    return full;
}

}  // namespace

int main() {
    auto store = std::filesystem::temp_directory_path() / "knack-bench-sword-rain";
    std::filesystem::create_directories(store);

    double menu = MenuFrame(store);
    auto played = AsPlayed(store);
    auto busy = AllPlacesBusy(store);
    double menuAgain = MenuFrame(store);  // the machine may have drifted meanwhile
    double menuRef = (menu + menuAgain) / 2;

    std::printf("menu frame (reference): %.2f us (%.2f before, %.2f after)\n", menuRef * 1e6, menu * 1e6,
                menuAgain * 1e6);
    for (const auto& [swords, frames] : played) {
        double m = Median(frames);
        std::printf("level 10 as played, %d sword(s) alive: %.2f us a frame (%.2fx the menu's), %zu frames\n", swords,
                    m * 1e6, m / menuRef, frames.size());
    }
    double b = Median(busy);
    std::printf("level 10, all 7 places with a sword alive: %.2f us a frame (%.2fx the menu's), %zu frames\n", b * 1e6,
                b / menuRef, busy.size());
    std::filesystem::remove_all(store);
    return 0;
}
