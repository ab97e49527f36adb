// Start-up, drawing and memory of the menu, printed beside a bare SDL2
// program's figures measured in the same run. Never asserted.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/desktop_backend.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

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

double BareWindow() {
    auto t0 = Clock::now();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    auto t1 = Clock::now();
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    return Ms(t0, t1);
}

}  // namespace

int main() {
    std::filesystem::path store = std::filesystem::temp_directory_path() / "knack-menu-bench";
    std::filesystem::remove_all(store);

    long rss0 = RssKb();
    double bare = BareSoftware();
    long rssBare = RssKb();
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
    long rssMenu = RssKb();
    std::printf("VmRSS after the menu is shown: %ld kB (bare program %ld kB, before either %ld kB; +%ld kB over bare)\n",
                rssMenu, rssBare, rss0, rssMenu - rssBare);

    const int frames = 300;
    auto f0 = Clock::now();
    for (int i = 0; i < frames; ++i) engine.Frame();
    auto f1 = Clock::now();
    std::printf("menu frame with drawing, software renderer 1280x720: %.3f ms a frame (%d frames)\n", Ms(f0, f1) / frames, frames);

    if (knack::Status display = knack::DisplayAvailable(); display) {
        double bw = BareWindow();
        knack::Options w;
        w.storeDir = store.string();
        auto w0 = Clock::now();
        knack::Engine windowed(w);
        windowed.log().SetEcho(false);
        auto backend = knack::MakeDesktopBackend(w);
        if (backend) {
            windowed.SetBackend(std::move(*backend));
            if (windowed.Start()) {
                windowed.Frame();
                auto w1 = Clock::now();
                std::printf("windowed: bare SDL2 window to first present %.2f ms; game to first presented menu frame %.2f ms (%.1fx)\n",
                            bw, Ms(w0, w1), Ms(w0, w1) / bw);
            }
        }
    } else {
        std::printf("windowed: skipped (%s)\n", display.message().c_str());
    }
    std::filesystem::remove_all(store);
    return 0;
}
