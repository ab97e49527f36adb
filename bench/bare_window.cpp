// The reference for the game's start: a bare SDL2 program that opens a
// window of the game's size with the same renderer flags, presents one
// cleared frame and quits. Timed from outside, as a whole process, beside the
// game started with --frames 1 (see menu_bench).
//
//   bench_bare_window            SDL2's default: an accelerated renderer
//                                (OpenGL on X11), software when that fails
//   bench_bare_window --software SDL's 2D software renderer straight into the
//                                window's pixels, as the game draws on a
//                                display without a GPU
//
// With KNACK_START_MARKS set in the environment it writes the moment its
// first frame is presented to standard error, as the game does
// ("start-mark first-present NS", CLOCK_MONOTONIC nanoseconds).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/start_mark.h"

namespace {

void Mark(const char* step) { knack::WriteStartMark(step); }

}  // namespace

int main(int argc, char** argv) {
    Mark("main");
    const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w) return 1;
    Mark("window");
    SDL_Renderer* r =
        software ? nullptr : SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    Mark("renderer");
    SDL_SetRenderDrawColor(r, 30, 40, 60, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    Mark("first-present");
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    Mark("end");
    return 0;
}
