// The game's entry point: reads the options, picks the desktop or the
// headless backend, and runs the frame loop.
#include <SDL.h>

#include <cstdio>

#include "engine/desktop_backend.h"
#include "engine/engine.h"
#include "engine/recorder.h"

int main(int argc, char** argv) {
    knack::Options options;
    std::string error;
    if (!knack::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(knack::UsageText(), stdout);
        return 0;
    }
    knack::Engine engine(options);
    if (!options.headless && !options.printStore) {
        if (!knack::DisplayAvailable(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        auto backend = knack::MakeDesktopBackend(options, error);
        if (!backend) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        engine.SetBackend(std::move(backend));
    }
    knack::Recorder recorder;
    if (!options.record.empty()) {
        if (!recorder.Open(options.record, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        engine.SetInputObserver([&recorder](uint64_t frame, const knack::InputState& in) { recorder.Observe(frame, in); });
    }
    int code = engine.Run();
    recorder.Close();
    SDL_Quit();
    return code;
}
