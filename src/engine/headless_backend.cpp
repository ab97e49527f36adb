// The headless backend: no window, no audio device, a fixed clock. When a
// screenshot is asked for it runs every frame through the same drawing code
// as the window, into a 1280x720 surface with SDL's software renderer, and
// fills the pixels of the saved frame only.
#include <SDL.h>

#include "engine/backend.h"
#include "engine/png_file.h"
#include "engine/render.h"
#include "platform/scene.h"

namespace knack {

namespace {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(double dt, bool draw) : dt_(dt), draw_(draw) {}
    ~HeadlessBackend() override {
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    void ReadInput(InputState&, World&, bool&) override { now_ += dt_; }
    double Now() override { return now_; }
    void Present(World& world) override {
        if (!draw_) return;
        if (!Ready()) return;
        // Only the saved frame is seen: the frames before it go through the
        // renderer (effects move on, texts are laid out) clipped to a single
        // pixel, so the software rasteriser has next to nothing to fill.
        SDL_Rect pixel{0, 0, 1, 1};
        SDL_RenderSetClipRect(sdl_, &pixel);
        renderer_->Draw(world, world.time().deltaTime);
        SDL_RenderSetClipRect(sdl_, nullptr);
    }
    Status Screenshot(World& world, const std::string& path) override {
        if (Status st = Ready(); !st) return st;
        // The last frame again, whole (no time passes).
        renderer_->Draw(world, 0);
        return SavePng(surface_, path);
    }
    bool FixedTime() const override { return true; }
    SDL_Surface* Surface() const { return surface_; }

private:
    Status Ready() {
        if (renderer_) return Status::Ok();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kViewWidth), static_cast<int>(kViewHeight), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_);
        if (!sdl_) return Status::Fail(std::string("cannot start the software renderer: ") + SDL_GetError());
        renderer_ = std::make_unique<Renderer>(sdl_);
        return Status::Ok();
    }

    double dt_;
    double now_ = 0;
    bool draw_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(double dt, bool draw) { return std::make_unique<HeadlessBackend>(dt, draw); }

}  // namespace knack
