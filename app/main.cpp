// The game's entry point: reads the options, picks the desktop or the
// headless backend, and runs the frame loop.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/desktop_backend.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/text_file.h"
#include "engine/window.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

int Fail(const knack::Status& st, knack::ExitCode code) {
    std::fprintf(stderr, "%s\n", knack::Printable(st.message()).c_str());
#ifdef __EMSCRIPTEN__
    // In a browser nobody reads the exit code: the page shows the reason.
    EM_ASM({ if (Module.knackRefused) Module.knackRefused(UTF8ToString($0), $1); },
           knack::Printable(st.message()).c_str(), knack::ToInt(code));
#endif
    return knack::ToInt(code);
}

#ifdef __EMSCRIPTEN__
// In a browser the page owns the loop: the game runs one frame per
// animation frame and main() returns at once, leaving the engine behind.
struct BrowserRun {
    std::unique_ptr<knack::Engine> engine;
};
BrowserRun* browserRun = nullptr;

void BrowserFrame(void*) {
    if (browserRun->engine->Frame()) return;
    emscripten_cancel_main_loop();
    knack::ExitCode code = browserRun->engine->Finish();
    std::printf("The game ended (exit code %d).\n", knack::ToInt(code));
    EM_ASM({ if (Module.knackEnded) Module.knackEnded($0); }, knack::ToInt(code));
}

int RunInBrowser(const knack::Options& options) {
    using knack::ExitCode;
    browserRun = new BrowserRun;
    browserRun->engine = std::make_unique<knack::Engine>(options);
    knack::Engine& engine = *browserRun->engine;
    auto backend = knack::MakeDesktopBackend(options);
    if (!backend) return Fail(backend.status(), ExitCode::NotReached);
    engine.SetBackend(std::move(*backend));
    // --record is written by the engine, with the run's seed.
    if (knack::Status st = engine.Start(); !st) return Fail(st, ExitCode::Refused);
    emscripten_set_main_loop_arg(BrowserFrame, nullptr, 0, 0);
    return knack::ToInt(ExitCode::Ok);
}

#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// The page calls this when it is hidden or closed: a phone may end a
// backgrounded tab without warning.
extern "C" EMSCRIPTEN_KEEPALIVE void knack_browser_hidden() {
    if (browserRun && browserRun->engine) browserRun->engine->SaveStore();
}

// The page's copy of the save folder to IndexedDB ended: kept, or refused
// (quota, a private window) with a short reason the player is shown.
extern "C" EMSCRIPTEN_KEEPALIVE void knack_browser_persisted(int kept, const char* reason) {
    if (browserRun && browserRun->engine) browserRun->engine->NoteBrowserCopy(kept != 0, reason ? reason : "");
}

// What a player could observe, as --dump-state writes it (for the page's
// tests and for bug reports: `Module.ccall('knack_browser_state', 'string')`).
extern "C" EMSCRIPTEN_KEEPALIVE const char* knack_browser_state() {
    static std::string state;
    state = browserRun && browserRun->engine ? browserRun->engine->DumpState() : "{}";
    return state.c_str();
}
#endif

#ifndef __EMSCRIPTEN__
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
    knack::Engine engine(options);
    if (!options.headless && !options.printStore) {
        // Video stays up from the display probe until SDL_Quit: the probe's
        // own start and stop would otherwise make the window's start load the
        // video driver a second time.
        // Without a display name the probe refuses before starting anything.
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if ((x && *x) || (wl && *wl)) SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (knack::Status st = knack::DisplayAvailable(); !st) return Fail(st, ExitCode::NotReached);
        auto backend = knack::MakeDesktopBackend(options);
        if (!backend) return Fail(backend.status(), ExitCode::NotReached);
        engine.SetBackend(std::move(*backend));
    }
    int code = knack::ToInt(engine.Run());
    if (!KNACK_FULL_TEARDOWN) EndNow(engine, code);
    return code;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    using knack::ExitCode;
    knack::MarkStartStep("main");
    knack::Result<knack::Options> options = knack::ParseOptions(argc, argv);
    if (!options) return Fail(options.status(), ExitCode::Refused);
    if (options->help) {
        std::fputs(knack::UsageText().c_str(), stdout);
        return knack::ToInt(ExitCode::Ok);
    }
#ifdef __EMSCRIPTEN__
    return RunInBrowser(*options);
#else
    int code = RunHere(*options);
    SDL_Quit();
    knack::MarkStartStep("end");
    return code;
#endif
}
