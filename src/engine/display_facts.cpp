/*
 * Fills DisplayFacts from SDL's current driver name and two environment variables, and asks the X
 * server for its extensions only when that driver is x11. On other drivers directRendering keeps
 * its default.
 */
#include "engine/display_facts.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#if defined(KNACK_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace knack {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one read the same.
    return v ? v : "";
}

// No value means the server could not be asked; false means it answered and listed none of the
// three.
std::optional<bool> X11DirectRendering([[maybe_unused]] SDL_Window* window) {
#if defined(KNACK_HAVE_X11)
    SDL_SysWMinfo wm;
    // SDL refuses the query unless the caller has filled in the version.
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11 || !wm.info.x11.display) return std::nullopt;
    // One round trip for the server's whole list, rather than one for each
    // extension asked about.
    int count = 0;
    char** names = XListExtensions(wm.info.x11.display, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        for (const char* ext : {"DRI3", "DRI2", "NV-GLX"}) found = found || std::strcmp(names[i], ext) == 0;
    }
    if (names) XFreeExtensionList(names);
    return found;
#else
    return std::nullopt;
#endif
}

}  // namespace

DisplayFacts ReadDisplayFacts(SDL_Window* window) {
    DisplayFacts f;
    const char* driver = SDL_GetCurrentVideoDriver();
    f.videoDriver = driver ? driver : "";
    f.renderDriverHint = Env("SDL_RENDER_DRIVER");
    f.alwaysSoftwareGl = Env("LIBGL_ALWAYS_SOFTWARE");
    if (f.videoDriver == "x11") f.directRendering = X11DirectRendering(window);
    return f;
}

}  // namespace knack
