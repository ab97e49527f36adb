// Start-up, drawing and memory of the menu, printed beside a bare SDL2
// program's figures measured in the same run. Never asserted. The windowed
// start runs the bare program (bench_bare_window) and the game as separate
// processes in turn, both on the renderer the game picks on this display and
// both on the other one, the game also with a sound device (SDL's silent
// driver). Arguments: [earlier build of the game, or -] [rounds, 31]
// [seconds of the animated menu beside LOVE, 10; 0 leaves it out] [its rounds, 3].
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
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/sdl_backend.h"
#include "engine/display_facts.h"
#include "engine/window.h"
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
    /// Milliseconds from the spawn to each step the program marked
    /// (KNACK_START_MARKS: "first-present", "end", ...), in the order written.
    std::vector<std::pair<std::string, double>> marks;
    /// Milliseconds to the first presented frame; the whole run when unmarked.
    double FirstFrameMs() const {
        for (const auto& [step, ms] : marks) {
            if (step == "first-present") return ms;
        }
        return wallMs;
    }
};

/// Environment settings of a child process.
using Env = std::vector<std::pair<const char*, const char*>>;

/// Where bench_measured_run is (beside this bench).
std::string& MeasuredRun() {
    static std::string path;
    return path;
}

/// Runs a program to its end with its output thrown away, with `env` added to
/// its environment and KNACK_START_MARKS set, through bench_measured_run
/// (started straight from here, its peak memory would be at least this
/// bench's); the steps it marks on its standard error are read back.
Run Spawn(const std::vector<std::string>& args, const Env& env = {}) {
    std::vector<char*> argv;
    argv.push_back(MeasuredRun().data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char marksPath[] = "/tmp/knack-menu-bench-marks-XXXXXX";
    int marksFd = mkstemp(marksPath);
    if (marksFd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    unlink(marksPath);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(marksFd, 2);
        for (const auto& [name, value] : env) setenv(name, value, 1);
        setenv("KNACK_START_MARKS", "1", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    std::string text;
    char buf[4096];
    lseek(marksFd, 0, SEEK_SET);
    for (ssize_t n; (n = read(marksFd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(marksFd);
    long long start = 0, end = 0;
    long peak = 0;
    int code = -1;
    size_t report = text.rfind("measured-run ");
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || report == std::string::npos ||
        std::sscanf(text.c_str() + report, "measured-run %lld %lld %ld %d", &start, &end, &peak, &code) != 4 ||
        code != 0) {
        std::fprintf(stderr, "%s did not run to a clean end\n", args[0].c_str());
        std::exit(1);
    }
    Run r;
    r.wallMs = static_cast<double>(end - start) / 1e6;
    r.maxRssKb = peak;
    size_t at = 0;
    while ((at = text.find("start-mark ", at)) != std::string::npos) {
        char step[64] = {0};
        long long ns = 0;
        if (std::sscanf(text.c_str() + at, "start-mark %63s %lld", step, &ns) == 2) {
            r.marks.emplace_back(step, static_cast<double>(ns - start) / 1e6);
        }
        at += 11;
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

/// Arguments 3 and 4 of the bench: seconds of each run (10, at least 4; 0
/// skips the animated menu) and rounds (3).
void MenuBesidePeer(int argc, char** argv) {
    if (argc > 3 && std::string(argv[3]) == "0") return;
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


/// The renderer the game picks for its window on this display (see
/// ChooseWindowDrawing), read the way the game reads it, from a hidden window;
/// nullopt when no window could be made to ask (the comparison would then
/// pair the game with a bare program on another renderer).
std::optional<knack::WindowDrawing> GamesDrawing() {
    std::optional<knack::WindowDrawing> d;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "cannot start SDL's video to ask the display: %s\n", SDL_GetError());
        return d;
    }
    if (SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN)) {
        const knack::DisplayFacts facts = knack::ReadDisplayFacts(w);
        if (facts.videoDriver == "x11" && !facts.directRendering) {
            std::fprintf(stderr, "the X server's extensions could not be read\n");
        } else if (std::getenv("DISPLAY") && facts.videoDriver != "x11") {
            // SDL fell past a busy X server to another driver: the game's
            // window would still open on X, so this answer is not its choice.
            std::fprintf(stderr, "SDL opened the probe on '%s', not on the X display\n", facts.videoDriver.c_str());
        } else {
            d = knack::ChooseWindowDrawing(facts);
        }
        SDL_DestroyWindow(w);
    } else {
        std::fprintf(stderr, "cannot open a hidden window to ask the display: %s\n", SDL_GetError());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return d;
}

/// The windowed start, the bare program and the game each in its own
/// process (in one process the second would reuse the video driver the first
/// loaded), in an order that turns by one each round: the run just after a
/// window closed starts a little slower, and no kind should always be that
/// one. The game is compared with the bare program on the renderer the game
/// picks here, round by round; the other renderer is printed beside it.
/// Arguments: [earlier build of the game, or -] [rounds, 31 unless told].
void WindowedStarts(int argc, char** argv, const std::filesystem::path& storeRoot) {
    std::filesystem::path dir = std::filesystem::path(argc > 0 ? argv[0] : ".").parent_path();
    const std::string bare = (dir / "bench_bare_window").string();
    const std::string game = (dir.parent_path() / "puzzle").string();
    // Its own store: the headless engines hold the lock of theirs.
    const std::string storeArg = (storeRoot / "windowed").string();
    const std::string earlier = argc > 1 && std::string(argv[1]) != "-" ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 31;
    MeasuredRun() = (dir / "bench_measured_run").string();

    std::optional<knack::WindowDrawing> drawing;
    for (int tries = 0; tries < 3 && !drawing; ++tries) drawing = GamesDrawing();
    if (!drawing) {
        std::printf("windowed: skipped (the display could not be asked which renderer the game picks)\n");
        return;
    }
    const bool software = *drawing == knack::WindowDrawing::Software;
    const char* path = software ? "SDL's software renderer" : "the accelerated renderer (OpenGL)";
    const char* other = software ? "the accelerated renderer (OpenGL, SDL2's default)" : "SDL's software renderer";
    const std::vector<std::string> bareSame = software ? std::vector<std::string>{bare, "--software"}
                                                       : std::vector<std::string>{bare};
    const std::vector<std::string> bareOther = software ? std::vector<std::string>{bare}
                                                        : std::vector<std::string>{bare, "--software"};
    const std::vector<std::string> gameRun = {game, "--frames", "1", "--store", storeArg};
    const std::vector<std::string> earlierRun = {earlier, "--frames", "1", "--store", storeArg};
    // A machine with a sound device: SDL's silent driver stands in for one
    // (it opens like a device and runs the mixing callback).
    const Env dummy = {{"SDL_AUDIODRIVER", "dummy"}};
    const Env otherPath = {{"SDL_RENDER_DRIVER", software ? "opengl" : "software"}};

    struct Kind {
        const char* name;
        const std::vector<std::string>* args;
        Env env;
        std::vector<Run> runs;
    };
    std::vector<Kind> kinds = {{"bare", &bareSame, {}, {}},
                               {"game", &gameRun, {}, {}},
                               {"game, sound device", &gameRun, dummy, {}},
                               {"bare, other renderer", &bareOther, {}, {}},
                               {"game, other renderer", &gameRun, otherPath, {}}};
    if (!earlier.empty()) {
        kinds.push_back({"earlier build", &earlierRun, {}, {}});
        kinds.push_back({"earlier build, sound device", &earlierRun, dummy, {}});
    }
    for (const Kind& k : kinds) Spawn(*k.args, k.env);  // warm-up of each
    for (int i = 0; i < rounds; ++i) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            Kind& kind = kinds[(k + static_cast<size_t>(i)) % kinds.size()];
            kind.runs.push_back(Spawn(*kind.args, kind.env));
        }
    }
    auto of = [&](const char* name) -> const std::vector<Run>& {
        for (const Kind& k : kinds) {
            if (std::string(k.name) == name) return k.runs;
        }
        std::abort();
    };
    auto each = [&](const std::vector<Run>& v, auto figure) {
        std::vector<double> o;
        for (const Run& r : v) o.push_back(figure(r));
        return o;
    };
    auto pairwise = [&](const std::vector<Run>& v, const std::vector<Run>& ref, auto figure) {
        std::vector<double> o;
        for (size_t i = 0; i < static_cast<size_t>(rounds); ++i) o.push_back(figure(v[i], ref[i]));
        return o;
    };
    auto first = [](const Run& r) { return r.FirstFrameMs(); };
    auto wall = [](const Run& r) { return r.wallMs; };
    auto peak = [](const Run& r) { return static_cast<double>(r.maxRssKb) / 1024.0; };
    auto firstOver = [](const Run& a, const Run& b) { return a.FirstFrameMs() / b.FirstFrameMs(); };
    auto wallOver = [](const Run& a, const Run& b) { return a.wallMs / b.wallMs; };
    auto peakOver = [](const Run& a, const Run& b) { return static_cast<double>(a.maxRssKb - b.maxRssKb) / 1024.0; };

    const std::vector<Run>& bares = of("bare");
    std::printf("windowed, separate processes, %d rounds in turn (min / median / max); the game draws with %s "
                "here, and so does the bare program it is compared with:\n", rounds, path);
    PrintSpread("  bare SDL2 window, start to first present, ms", each(bares, first));
    PrintSpread("  bare SDL2 window, start to exit after one present, ms", each(bares, wall));
    PrintSpread("  bare peak resident MB", each(bares, peak));
    struct Row {
        const char* kind;
        const char* what;
        const std::vector<Run>* ref;
    };
    const std::vector<Run>& bareOthers = of("bare, other renderer");
    std::vector<Row> rows = {{"game", "game --frames 1", &bares},
                             {"game, sound device", "game with a sound device (SDL_AUDIODRIVER=dummy)", &bares}};
    if (!earlier.empty()) {
        rows.push_back({"earlier build", "earlier build", &bares});
        rows.push_back({"earlier build, sound device", "earlier build with a sound device", &bares});
    }
    for (const Row& row : rows) {
        const std::vector<Run>& v = of(row.kind);
        std::printf("  %s:\n", row.what);
        PrintSpread("    start to first menu frame presented, ms", each(v, first));
        PrintSpread("    / bare, pair by pair (goal <= 1.10)", pairwise(v, *row.ref, firstOver));
        PrintSpread("    start to exit after the first menu frame, ms", each(v, wall));
        PrintSpread("    / bare, pair by pair (goal <= 1.10)", pairwise(v, *row.ref, wallOver));
        PrintSpread("    peak resident MB", each(v, peak));
        PrintSpread("    - bare peak resident MB, pair by pair (goal <= 5)", pairwise(v, *row.ref, peakOver));
    }
    std::printf("  the other renderer, %s:\n", other);
    const std::vector<Run>& gameOthers = of("game, other renderer");
    PrintSpread("    bare SDL2 window, start to first present, ms", each(bareOthers, first));
    PrintSpread("    bare SDL2 window, start to exit, ms", each(bareOthers, wall));
    PrintSpread("    bare peak resident MB", each(bareOthers, peak));
    PrintSpread("    game on it, start to first menu frame, ms", each(gameOthers, first));
    PrintSpread("    game on it / that bare program, first frame, pair by pair", pairwise(gameOthers, bareOthers, firstOver));
    PrintSpread("    game on it / that bare program, to exit, pair by pair", pairwise(gameOthers, bareOthers, wallOver));
    PrintSpread("    game on it - that bare program peak resident MB", pairwise(gameOthers, bareOthers, peakOver));
    PrintSpread("    the game's choice / the game on it, to exit, pair by pair", pairwise(of("game"), gameOthers, wallOver));
    PrintSpread("    the game's choice - the game on it, peak resident MB", pairwise(of("game"), gameOthers, peakOver));
    PrintSpread("    bare on the game's choice / bare on it, to exit, pair by pair", pairwise(bares, bareOthers, wallOver));

    if (!earlier.empty()) {
        // The same game before and after a change, round by round, and the
        // part of the start from the window's renderer to the first present.
        auto span = [](const Run& r, const char* from, const char* to) {
            double a = -1, b = -1;
            for (const auto& [step, ms] : r.marks) {
                if (step == from && a < 0) a = ms;
                if (step == to && b < 0) b = ms;
            }
            return a >= 0 && b >= a ? b - a : 0.0;
        };
        const std::vector<Run>& before = of("earlier build");
        std::printf("  this build beside the earlier one, pair by pair:\n");
        PrintSpread("    / earlier build, start to first menu frame", pairwise(of("game"), before, firstOver));
        PrintSpread("    / earlier build, start to exit", pairwise(of("game"), before, wallOver));
        PrintSpread("    renderer made to first present, ms, this build",
                    each(of("game"), [&](const Run& r) { return span(r, "renderer", "first-present"); }));
        PrintSpread("    renderer made to first present, ms, earlier build",
                    each(before, [&](const Run& r) { return span(r, "renderer", "first-present"); }));
        PrintSpread("    renderer made to first present, ms, bare program",
                    each(bares, [&](const Run& r) { return span(r, "renderer", "first-present"); }));
        PrintSpread("    quit to the last step, ms, this build", each(of("game"), [&](const Run& r) { return span(r, "quit", "end"); }));
        PrintSpread("    quit to the last step, ms, earlier build", each(before, [&](const Run& r) { return span(r, "quit", "end"); }));
    }

    // Where the time goes: the median moment of each step each program marked.
    std::printf("  steps, median ms from the spawn (game, then bare on the game's renderer%s):\n",
                earlier.empty() ? "" : ", then the earlier build");
    std::vector<const std::vector<Run>*> marked = {&of("game"), &bares};
    if (!earlier.empty()) marked.push_back(&of("earlier build"));
    for (const std::vector<Run>* v : marked) {
        std::vector<std::string> steps;
        for (const auto& [step, ms] : v->front().marks) steps.push_back(step);
        std::printf("   ");
        for (const std::string& step : steps) {
            std::vector<double> at;
            for (const Run& r : *v) {
                for (const auto& [name, ms] : r.marks) {
                    if (name == step) at.push_back(ms);
                }
            }
            std::printf(" %s %.1f", step.c_str(), bench::Median(at));
        }
        std::printf(" exit %.1f\n", bench::Median(each(*v, wall)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path store = std::filesystem::temp_directory_path() / "knack-menu-bench";
    std::filesystem::remove_all(store);

    long rss0 = bench::ResidentKb();
    double bare = BareSoftware();
    long rssBare = bench::ResidentKb();
    std::printf("bare SDL2 software renderer, start to first present: %.2f ms, VmRSS %ld kB\n", bare, rssBare);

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
                Ms(t0, t1), Ms(t0, t1) / bare);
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

    // The windowed start, each in its own process, beside the bare program.
    if (knack::Status display = knack::DisplayAvailable(); display) {
        WindowedStarts(argc, argv, store);
    } else {
        std::printf("windowed: skipped (%s)\n", display.message().c_str());
    }
    // The animated menu beside the same menu made with LÖVE.
    MenuBesidePeer(argc, argv);
    std::filesystem::remove_all(store);
    return 0;
}
