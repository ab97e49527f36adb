/*
 * Tells whether a display can be reached, by looking at the environment and then starting SDL's
 * video as a trial, with the reason for a failure handed back as text.
 */
#include "engine/desktop_backend.h"

#include <SDL.h>

#include <cstdlib>

namespace knack {

bool DisplayAvailable(std::string& why) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) {
        why = "no display found (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless, or start a desktop session";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display could be opened: ") + SDL_GetError() + "; run with --headless";
        return false;
    }
    // SDL counts the starts of a subsystem, so this undoes just the trial's own.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

std::unique_ptr<Backend> MakeDesktopBackend(const Options&, std::string& error) {
    error = "this build has no window yet; run with --headless";
    return nullptr;
}

}  // namespace knack
