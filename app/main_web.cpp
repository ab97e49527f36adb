// The game's entry point in a browser (the web build). The page owns the
// loop: the game runs one frame per animation frame and main() returns at
// once, leaving the engine behind. The page calls back through the
// functions below (web/page.js).
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/entry.h"
#include "engine/engine.h"
#include "engine/sdl_backend.h"
#include "engine/text_file.h"

namespace {

std::unique_ptr<knack::Engine> engine;

int Refuse(const knack::Status& st, knack::ExitCode code) {
    knack::app::PrintRefusal(st, code);
    // In a browser nobody reads the exit code: the page shows the reason.
    EM_ASM({ if (Module.knackRefused) Module.knackRefused(UTF8ToString($0), $1); },
           knack::Printable(st.message()).c_str(), knack::ToInt(code));
    return knack::ToInt(code);
}

void Frame(void*) {
    if (engine->Frame()) return;
    emscripten_cancel_main_loop();
    knack::ExitCode code = engine->Finish();
    std::printf("The game ended (exit code %d).\n", knack::ToInt(code));
    EM_ASM({ if (Module.knackEnded) Module.knackEnded($0); }, knack::ToInt(code));
}

// The start runs in the page's tasks, one step each (the window and its
// renderer, each of the engine's start steps, then the first picture drawn
// ahead without being shown), with the page free to
// paint and answer between them: no single task holds the page for the
// whole start. The page schedules each next step (Module.knackSoon in
// web/page.js); the frame loop begins after the last one.
knack::Options startOptions;
bool backendMade = false;
bool started = false;  // every step ran: the engine has its world
knack::Backend* drawing = nullptr;  // the engine's backend, once made

void Soon() {
    EM_ASM({ Module.knackSoon(function () { Module._knack_browser_start_next(); }); });
}

int Run(const knack::Options& options) {
    startOptions = options;
    engine = std::make_unique<knack::Engine>(options);
    Soon();
    return knack::ToInt(knack::ExitCode::Ok);
}

void StartNext() {
    using knack::ExitCode;
    if (!engine) return;
    if (!backendMade) {
        backendMade = true;
        auto backend = knack::MakeSdlBackend(startOptions);
        if (!backend) {
            Refuse(backend.status(), ExitCode::NotReached);
            return;
        }
        drawing = backend->get();
        engine->SetBackend(std::move(*backend));
        Soon();
        return;
    }
    if (started) {
        // The frame loop's first frame then finds the menu's texts made.
        drawing->DrawAhead(engine->world());
        emscripten_set_main_loop_arg(Frame, nullptr, 0, 0);
        return;
    }
    bool done = false;
    // --record is written by the engine, with the run's seed.
    if (knack::Status st = engine->StartNext(done); !st) {
        Refuse(st, ExitCode::Refused);
        return;
    }
    if (!done) {
        Soon();
        return;
    }
    started = true;
    Soon();
}

}  // namespace

// The page runs the start's next step (see StartNext).
extern "C" EMSCRIPTEN_KEEPALIVE void knack_browser_start_next() { StartNext(); }

// The page calls this when it is hidden or closed: a phone may end a
// backgrounded tab without warning.
extern "C" EMSCRIPTEN_KEEPALIVE void knack_browser_hidden() {
    if (engine) engine->SaveStore();
}

// The page's copy of the save folder to IndexedDB ended: kept, or refused
// (quota, a private window) with a short reason the player is shown.
extern "C" EMSCRIPTEN_KEEPALIVE void knack_browser_persisted(int kept, const char* reason) {
    if (engine) engine->NoteBrowserCopy(kept != 0, reason ? reason : "");
}

// What a player could observe, as --dump-state writes it (for the page's
// tests and for bug reports: `Module.ccall('knack_browser_state', 'string')`).
extern "C" EMSCRIPTEN_KEEPALIVE const char* knack_browser_state() {
    static std::string state;
    // Before the start's last step the engine has no world to describe.
    state = engine && started ? engine->DumpState() : "{}";
    return state.c_str();
}

int main(int argc, char** argv) {
    return knack::app::Main(argc, argv, {&Refuse, &Run});
}
