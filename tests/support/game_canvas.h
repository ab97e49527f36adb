// A software renderer on a 1280x720 surface, as the headless backend draws,
// for tests that read back the pixels a frame drew.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/render.h"

namespace testing_support {

struct GameCanvas {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    std::unique_ptr<knack::Renderer> renderer = std::make_unique<knack::Renderer>(sdl);
    GameCanvas() = default;
    GameCanvas(const GameCanvas&) = delete;
    GameCanvas& operator=(const GameCanvas&) = delete;
    ~GameCanvas() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    /// The colour at a game-view pixel (origin lower-left).
    SDL_Color At(float x, float yUp) const {
        int px = static_cast<int>(x), py = static_cast<int>(720 - yUp);
        Uint32 v = static_cast<Uint32*>(surface->pixels)[py * surface->pitch / 4 + px];
        SDL_Color c;
        SDL_GetRGBA(v, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
};

}  // namespace testing_support
