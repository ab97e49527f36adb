// The game's entry point on a desktop: reads the options, picks the SDL or
// the headless backend, and runs the frame loop.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/entry.h"
#include "engine/engine.h"
#include "engine/sdl_backend.h"
#include "engine/window.h"

// Builds with a leak checker tear everything down at the end, so that what is
// left unfreed is a leak it reports; others leave it to the process's end.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KNACK_FULL_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KNACK_FULL_TEARDOWN 1
#endif
#endif
#ifndef KNACK_FULL_TEARDOWN
#define KNACK_FULL_TEARDOWN 0
#endif

namespace {

/// Ends the process once the run is over. By then the store is saved and
/// every output (--record, --log, --dump-state, --screenshot) written, closed
/// and checked, and the exit code says how that went; what is left (the
/// world, the text and picture caches, the renderer, the window, the sound
/// device, SDL) the end of the process frees, or closes, at once, where
/// freeing it piece by piece costs a player a moment at every quit.
[[noreturn]] void EndNow(knack::Engine& engine, int code) {
    engine.Leave();
    std::fflush(nullptr);
    knack::MarkStartStep("end");
    std::_Exit(code);
}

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
    int code = knack::ToInt(engine.Run());
    if (!KNACK_FULL_TEARDOWN) EndNow(engine, code);
    return code;
}

int Run(const knack::Options& options) {
    int code = RunHere(options);
    SDL_Quit();
    knack::MarkStartStep("end");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    knack::MarkStartStep("main");
    return knack::app::Main(argc, argv, {&knack::app::PrintRefusal, &Run});
}
