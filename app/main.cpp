// The game's entry point: reads the options, picks the desktop or the
// headless backend, and runs the frame loop.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "engine/desktop_backend.h"
#include "engine/engine.h"
#include "engine/recorder.h"
#include "engine/status.h"
#include "engine/text_file.h"

namespace {

int Fail(const knack::Status& st, knack::ExitCode code) {
    std::fprintf(stderr, "%s\n", knack::Printable(st.message()).c_str());
    return knack::ToInt(code);
}

}  // namespace

int main(int argc, char** argv) {
    using knack::ExitCode;
    knack::Result<knack::Options> options = knack::ParseOptions(argc, argv);
    if (!options) return Fail(options.status(), ExitCode::Refused);
    if (options->help) {
        std::fputs(knack::UsageText().c_str(), stdout);
        return knack::ToInt(ExitCode::Ok);
    }
    knack::Engine engine(*options);
    if (!options->headless && !options->printStore) {
        // Video stays up from the display probe until SDL_Quit: the probe's
        // own start and stop would otherwise make the window's start load the
        // video driver a second time.
        // Without a display name the probe refuses before starting anything.
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if ((x && *x) || (wl && *wl)) SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (knack::Status st = knack::DisplayAvailable(); !st) return Fail(st, ExitCode::NotReached);
        auto backend = knack::MakeDesktopBackend(*options);
        if (!backend) return Fail(backend.status(), ExitCode::NotReached);
        engine.SetBackend(std::move(*backend));
    }
    knack::Recorder recorder;
    if (!options->record.empty()) {
        if (knack::Status st = recorder.Open(options->record); !st) return Fail(st, ExitCode::Refused);
        engine.SetInputObserver([&recorder](uint64_t frame, const knack::InputState& in) { recorder.Observe(frame, in); });
    }
    ExitCode code = engine.Run();
    recorder.Close();
    SDL_Quit();
    return knack::ToInt(code);
}
