// The game's entry point on a desktop: reads the options, picks the SDL or
// the headless backend, and runs the frame loop.
#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "app/entry.h"
#include "engine/engine.h"
#include "engine/sdl_backend.h"

namespace {

// The desktop and headless run. The engine (its window, renderer and sound
// device) is gone when this returns, before SDL itself stops.
int RunHere(const knack::Options& options) {
    using knack::ExitCode;
    using knack::app::PrintRefusal;
    knack::Engine engine(options);
    if (!options.headless && !options.printStore) {
        // Video stays up from the display probe until SDL_Quit: the probe's
        // own start and stop would otherwise make the window's start load the
        // video driver a second time.
        // Without a display name the probe refuses before starting anything.
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if ((x && *x) || (wl && *wl)) SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (knack::Status st = knack::DisplayAvailable(); !st) return PrintRefusal(st, ExitCode::NotReached);
        auto backend = knack::MakeSdlBackend(options);
        if (!backend) return PrintRefusal(backend.status(), ExitCode::NotReached);
        engine.SetBackend(std::move(*backend));
    }
    return knack::ToInt(engine.Run());
}

int Run(const knack::Options& options) {
    int code = RunHere(options);
    SDL_Quit();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    return knack::app::Main(argc, argv, {&knack::app::PrintRefusal, &Run});
}
