// Start-up, drawing and memory of the menu, printed beside a bare SDL2
// program's figures measured in the same run. Never asserted. The windowed
// start runs the bare program (bench_bare_window) and the game as separate
// processes in turn, the game also with a sound device (SDL's silent driver).
// Arguments: [earlier build of the game, or -] [rounds].
#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/sdl_backend.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "engine/png_file.h"
#include "engine/text.h"
#include "bench_support.h"
#include "peer_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

/// A bare SDL2 program: a software renderer, one presented frame.
double BareSoftware() {
    auto t0 = Clock::now();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    SDL_SetRenderDrawColor(r, 30, 40, 60, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    auto t1 = Clock::now();
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
    return Ms(t0, t1);
}


struct Run {
    double wallMs = 0;
    long maxRssKb = 0;
};

/// Environment settings of a child process.
using Env = std::vector<std::pair<const char*, const char*>>;

/// Runs a program to its end with its output thrown away, with `env` added to
/// its environment.
Run Spawn(const std::vector<std::string>& args, const Env& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        for (const auto& [name, value] : env) setenv(name, value, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage use{};
    if (pid > 0) wait4(pid, &status, 0, &use);
    r.wallMs = Ms(t0, Clock::now());
    r.maxRssKb = use.ru_maxrss;
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not run to a clean end\n", args[0].c_str());
        std::exit(1);
    }
    return r;
}

void PrintSpread(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-72s %9.2f %9.2f %9.2f\n", what, v.front(), v[v.size() / 2], v.back());
}


// --- The animated menu beside LÖVE ------------------------------------------
// The game's menu and a LÖVE program drawing a menu like it (bench/peers/menu:
// the same background, glow discs, ground, emoji pictures, texts, buttons and
// rain, 1280x720 with vsync, 60 Hz), each in its own process for the same
// seconds, in turn; CPU seconds (user + system, of the child) per wall
// second. Both include their start. The game runs with a fresh store (a first
// start: no rate panel) and no sound device, as LÖVE's menu has no sound.

/// Writes the menu's emoji pictures, as the game's emoji font draws them,
/// into `dir` as ID.png; false when no emoji font is installed.
bool WriteMenuEmoji(const std::filesystem::path& dir) {
    std::ifstream in(std::string(KNACK_SOURCE_DIR) + "/scenes/Menu.json");
    nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded()) return false;
    std::filesystem::create_directories(dir);
    // A canvas larger than any glyph of the emoji font; each picture is drawn
    // at its corner without blending and read back at its own size.
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* soft = SDL_CreateSoftwareRenderer(canvas);
    bool wrote = false;
    {
        knack::TextCache cache(soft);
        for (const auto& o : scene["objects"]) {
            if (!o.contains("components")) continue;
            for (const auto& c : o["components"]) {
                if (c.value("type", "") != "Sprite" || c.value("shape", "") != "emoji") continue;
                const knack::TextImage& img = cache.Emoji(c.value("emoji", ""));
                int w = 0, h = 0;
                if (!img.texture || SDL_QueryTexture(img.texture, nullptr, nullptr, &w, &h) != 0) continue;
                if (w > 512 || h > 512) continue;
                SDL_SetRenderDrawColor(soft, 0, 0, 0, 0);
                SDL_RenderClear(soft);
                SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_NONE);
                SDL_Rect at{0, 0, w, h};
                SDL_RenderCopy(soft, img.texture, nullptr, &at);
                SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_BLEND);
                SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
                SDL_RenderReadPixels(soft, &at, SDL_PIXELFORMAT_ARGB8888, pic->pixels, pic->pitch);
                if (knack::SavePng(pic, (dir / (o.value("id", "art") + ".png")).string())) wrote = true;
                SDL_FreeSurface(pic);
            }
        }
    }
    SDL_DestroyRenderer(soft);
    SDL_FreeSurface(canvas);
    return wrote;
}

/// Arguments 3 and 4 of the bench: seconds of each run (10, at least 4) and rounds (3).
void MenuBesidePeer(int argc, char** argv) {
    std::printf("animated menu beside LOVE, CPU seconds per wall second:\n");
    if (knack::Status display = knack::DisplayAvailable(); !display) {
        std::printf("  skipped (%s)\n", display.message().c_str());
        return;
    }
    std::string love = bench::FindPeer("love", "love");
    if (love.empty()) return;
    const int seconds = argc > 3 ? std::max(4, std::atoi(argv[3])) : 10;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "knack-menu-peer";
    std::filesystem::remove_all(dir);
    if (!WriteMenuEmoji(dir / "emoji")) std::printf("  (no emoji font: the LOVE menu is drawn without its pictures)\n");
    std::string game = (std::filesystem::path(argv[0]).parent_path().parent_path() / "puzzle").string();
    auto gameRun = [&](int round) {
        std::string store = (dir / ("store" + std::to_string(round))).string();
        return std::vector<std::string>{game, "--frames", std::to_string(seconds * 60), "--store", store};
    };
    auto peerRun = [&](int) {
        return std::vector<std::string>{love, bench::PeerDir("menu"), "seconds=" + std::to_string(seconds),
                                        "emoji=" + (dir / "emoji").string()};
    };
    std::printf("  %d s a run, the game and LOVE in turn:\n", seconds);
    bench::CpuRates rates = bench::MeasureCpuRates(gameRun, peerRun, seconds, rounds, {"SDL_AUDIODRIVER=none"});
    bench::PrintCpuRates(rates, "LOVE", "goal <= 0.5");
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path store = std::filesystem::temp_directory_path() / "knack-menu-bench";
    std::filesystem::remove_all(store);

    long rss0 = bench::ResidentKb();
    double bareMs = BareSoftware();
    long rssBare = bench::ResidentKb();
    std::printf("bare SDL2 software renderer, start to first present: %.2f ms, VmRSS %ld kB\n", bareMs, rssBare);

    knack::Options o;
    o.headless = true;
    o.storeDir = store.string();
    auto t0 = Clock::now();
    knack::Engine engine(o);
    engine.log().SetEcho(false);
    engine.SetBackend(knack::MakeHeadlessBackend(o.dt, true));
    if (knack::Status st = engine.Start(); !st) {
        std::fprintf(stderr, "%s\n", st.message().c_str());
        return 1;
    }
    engine.Frame();
    auto t1 = Clock::now();
    std::printf("game, headless software renderer, start to first drawn menu frame: %.2f ms (%.1fx the bare program)\n",
                Ms(t0, t1), Ms(t0, t1) / bareMs);
    long rssMenu = bench::ResidentKb();
    std::printf("VmRSS after the menu is shown: %ld kB (bare program %ld kB, before either %ld kB; +%ld kB over bare)\n",
                rssMenu, rssBare, rss0, rssMenu - rssBare);

    // A frame of a screenshot run (every frame but the saved one is drawn
    // clipped to one pixel) beside a whole software-drawn frame, for a first
    // start and for a returning player (progress saved, the rate panel up
    // after ten seconds).
    const int frames = 300;
    auto f0 = Clock::now();
    for (int i = 0; i < frames; ++i) engine.Frame();
    auto f1 = Clock::now();
    double clipped = Ms(f0, f1) / frames;
    std::printf("menu frame of a screenshot run (logic + clipped drawing): %.3f ms a frame (%d frames)\n", clipped, frames);
    for (bool returning : {false, true}) {
        auto dir = store / (returning ? "returning" : "first");
        knack::Options r;
        r.headless = true;
        r.storeDir = dir.string();
        if (returning) r.sets = {{"level", 5}, {"gameOpenCounter", 7}};
        knack::Engine menu(r);
        menu.log().SetEcho(false);
        if (knack::Status st = menu.Start(); !st) {
            std::fprintf(stderr, "%s\n", st.message().c_str());
            return 1;
        }
        for (int i = 0; i < 660; ++i) menu.Frame();  // 11 s
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface);
        {
            knack::Renderer draw(soft);
            std::vector<double> each;
            for (int i = 0; i < frames; ++i) {
                menu.Frame();
                auto d0 = Clock::now();
                draw.Draw(menu.world(), menu.world().time().deltaTime);
                each.push_back(Ms(d0, Clock::now()));
            }
            std::sort(each.begin(), each.end());
            std::printf("whole software-drawn menu frame 1280x720, %s: min %.2f / median %.2f / max %.2f ms "
                        "(the screenshot run's frame is %.2fx of it)\n",
                        returning ? "returning player" : "first start", each.front(), each[each.size() / 2],
                        each.back(), clipped / each[each.size() / 2]);
        }
        SDL_DestroyRenderer(soft);
        SDL_FreeSurface(surface);
    }

    // The windowed start, each in its own process, the bare program and the
    // game in turn: in one process the second would reuse the video driver
    // the first loaded.
    if (knack::Status display = knack::DisplayAvailable(); display) {
        std::filesystem::path dir = std::filesystem::path(argc > 0 ? argv[0] : ".").parent_path();
        std::string bare = (dir / "bench_bare_window").string();
        std::string game = (dir.parent_path() / "puzzle").string();
        // Its own store: the engine above holds the lock of the first.
        std::string storeArg = (store / "windowed").string();
        // An earlier build of the game, when named ("-": none), runs in the
        // same rounds; a second argument is the number of rounds.
        std::string earlier = argc > 1 && std::string(argv[1]) != "-" ? argv[1] : "";
        // A machine with a sound device: SDL's silent driver stands in for
        // one (it opens like a device and runs the mixing callback).
        const Env dummy = {{"SDL_AUDIODRIVER", "dummy"}};
        // The game drawing through OpenGL as it does where the display has a
        // GPU (here the software OpenGL driver), and the bare program drawing
        // with SDL's software renderer, as the game does on this display.
        const Env opengl = {{"SDL_RENDER_DRIVER", "opengl"}};
        std::vector<Run> bares, bareSofts, games, earliers, gamesSound, earliersSound, gamesGl;
        std::vector<double> wallRatio;
        const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
        const std::vector<std::string> gameRun = {game, "--frames", "1", "--store", storeArg};
        const std::vector<std::string> earlierRun = {earlier, "--frames", "1", "--store", storeArg};
        Spawn({bare});  // warm-up of both
        Spawn(gameRun);
        const std::vector<std::string> bareSoft = {bare, "--software"};
        // After the bare program each round runs the others in a rotating
        // order: the run just after another window closes starts a little
        // slower, and no build should always be that one.
        struct Kind {
            const std::vector<std::string>* args;
            Env env;
            std::vector<Run>* runs;
        };
        std::vector<Kind> kinds = {{&gameRun, {}, &games},
                                   {&gameRun, dummy, &gamesSound},
                                   {&gameRun, opengl, &gamesGl},
                                   {&bareSoft, {}, &bareSofts}};
        if (!earlier.empty()) {
            kinds.push_back({&earlierRun, {}, &earliers});
            kinds.push_back({&earlierRun, dummy, &earliersSound});
        }
        for (int i = 0; i < rounds; ++i) {
            bares.push_back(Spawn({bare}));
            for (size_t k = 0; k < kinds.size(); ++k) {
                const Kind& kind = kinds[(k + static_cast<size_t>(i)) % kinds.size()];
                kind.runs->push_back(Spawn(*kind.args, kind.env));
            }
            wallRatio.push_back(games.back().wallMs / bares.back().wallMs);
        }
        auto wall = [](const std::vector<Run>& v) { std::vector<double> w; for (const Run& r : v) w.push_back(r.wallMs); return w; };
        auto rss = [](const std::vector<Run>& v) { std::vector<double> m; for (const Run& r : v) m.push_back(static_cast<double>(r.maxRssKb) / 1024.0); return m; };
        std::vector<double> rssDiff;
        for (size_t i = 0; i < static_cast<size_t>(rounds); ++i) rssDiff.push_back(static_cast<double>(games[i].maxRssKb - bares[i].maxRssKb) / 1024.0);
        std::printf("windowed, separate processes, %d interleaved rounds (min / median / max):\n", rounds);
        PrintSpread("  bare SDL2 window, start to exit after one present, ms", wall(bares));
        PrintSpread("  game --frames 1, start to exit after the first menu frame, ms", wall(games));
        PrintSpread("  game / bare, pair by pair (goal <= 1.15)", wallRatio);
        PrintSpread("  bare peak resident MB", rss(bares));
        PrintSpread("  game peak resident MB", rss(games));
        PrintSpread("  game - bare peak resident MB, pair by pair (goal <= 15)", rssDiff);
        auto pairwise = [&](const std::vector<Run>& v, const std::vector<Run>& ref, auto figure) {
            std::vector<double> each;
            for (size_t i = 0; i < static_cast<size_t>(rounds); ++i) each.push_back(figure(v[i], ref[i]));
            return each;
        };
        auto ratioTo = [&](const std::vector<Run>& v, auto figure) { return pairwise(v, bares, figure); };
        auto wallOver = [](const Run& a, const Run& b) { return a.wallMs / b.wallMs; };
        auto rssOver = [](const Run& a, const Run& b) { return static_cast<double>(a.maxRssKb - b.maxRssKb) / 1024.0; };
        PrintSpread("  game with a sound device (SDL_AUDIODRIVER=dummy) / bare, pair by pair", ratioTo(gamesSound, wallOver));
        PrintSpread("  game with a sound device - bare peak resident MB", ratioTo(gamesSound, rssOver));
        PrintSpread("  bare SDL2 window drawn by SDL's software renderer, ms", wall(bareSofts));
        PrintSpread("  game / that bare program, pair by pair", pairwise(games, bareSofts, wallOver));
        PrintSpread("  game - that bare program peak resident MB", pairwise(games, bareSofts, rssOver));
        PrintSpread("  game drawing with OpenGL (SDL_RENDER_DRIVER=opengl) / bare", ratioTo(gamesGl, wallOver));
        PrintSpread("  game drawing with OpenGL - bare peak resident MB", ratioTo(gamesGl, rssOver));
        if (!earlier.empty()) {
            PrintSpread("  earlier build given on the command line, ms", wall(earliers));
            PrintSpread("  earlier build / bare, pair by pair", ratioTo(earliers, wallOver));
            PrintSpread("  earlier build - bare peak resident MB", ratioTo(earliers, rssOver));
            PrintSpread("  earlier build with a sound device / bare, pair by pair", ratioTo(earliersSound, wallOver));
            PrintSpread("  earlier build with a sound device - bare peak resident MB", ratioTo(earliersSound, rssOver));
        }
    } else {
        std::printf("windowed: skipped (%s)\n", display.message().c_str());
    }
    // The animated menu beside the same menu made with LÖVE.
    MenuBesidePeer(argc, argv);
    std::filesystem::remove_all(store);
    return 0;
}
