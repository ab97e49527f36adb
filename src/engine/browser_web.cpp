// The engine's side of the page (web/page.js): the save folder's copy to
// IndexedDB, the frame figures, the phone's keyboard and its motion.
#include "engine/browser.h"

#include <emscripten.h>

namespace knack {

namespace {
BrowserMotion pending;
bool resumed = false;
BrowserTyping typing;
}  // namespace

bool InBrowser() { return true; }

void PersistSaveFolder() {
    // web/page.js owns the IndexedDB copy (and coalesces overlapping ones).
    EM_ASM({
        if (Module.knackPersist) Module.knackPersist();
    });
}

void NoteBrowserPresent(const std::string& figures) {
    static bool first = true;
    static std::string shown;
    if (first) {
        first = false;
        EM_ASM({ if (Module.knackFirstFrame) Module.knackFirstFrame(); });
    }
    if (figures != shown) {
        shown = figures;
        EM_ASM({ if (Module.knackFigures) Module.knackFigures(UTF8ToString($0)); }, shown.c_str());
    }
}

void ShowBrowserKeyboard(bool on) {
    EM_ASM({ if (Module.knackKeyboard) Module.knackKeyboard($0); }, on ? 1 : 0);
}

BrowserTyping TakeBrowserTyping() {
    BrowserTyping out = typing;
    typing = {};
    return out;
}

BrowserMotion TakeBrowserMotion() {
    BrowserMotion out = pending;
    pending = {};
    return out;
}

bool TakeBrowserResumed() {
    bool out = resumed;
    resumed = false;
    return out;
}

}  // namespace knack

// Called by the page's event listeners (web/page.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void knack_browser_motion(double x, double y, double z, double screenAngle) {
    knack::pending.acceleration = knack::AccelerationFromMotion(x, y, z, screenAngle);
}

EMSCRIPTEN_KEEPALIVE void knack_browser_typed(const char* utf8) { knack::typing.text += utf8; }

EMSCRIPTEN_KEEPALIVE void knack_browser_erased() { ++knack::typing.erased; }

// The page stops the frame loop while the tab is hidden or a phone is held
// upright (web/page.js), and lets it go on when it is shown and turned: no
// frame runs meanwhile, so no game time, routine or ad moves on and the tab
// costs no work. Asked twice alike, the second does nothing.
EMSCRIPTEN_KEEPALIVE void knack_browser_pause(int on) {
    static bool stopped = false;
    if ((on != 0) == stopped) return;
    stopped = on != 0;
    if (stopped) {
        emscripten_pause_main_loop();
    } else {
        knack::resumed = true;
        emscripten_resume_main_loop();
    }
}

EMSCRIPTEN_KEEPALIVE void knack_browser_orientation(double alpha, double beta, double gamma, double screenAngle) {
    knack::pending.attitude = knack::AttitudeFromOrientation(alpha, beta, gamma, screenAngle);
}

}  // extern "C"

