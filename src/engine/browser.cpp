#include "engine/browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace knack {

Quat AttitudeFromOrientation(double alpha, double beta, double gamma, double screenAngle) {
    Quat device = Quat::AngleAxis(static_cast<float>(alpha), {0, 0, 1}) *
                  Quat::AngleAxis(static_cast<float>(beta), {1, 0, 0}) *
                  Quat::AngleAxis(static_cast<float>(gamma), {0, 1, 0});
    // The screen's frame is the device's turned by the angle about z.
    return (device * Quat::AngleAxis(static_cast<float>(-screenAngle), {0, 0, 1})).Normalized();
}

Vec3 AccelerationFromMotion(double x, double y, double z, double screenAngle) {
    constexpr double kGravity = 9.80665;
    // The game reads the push that holds the phone up reversed: g, with a
    // phone lying still face up at (0, 0, -1).
    Vec3 device{static_cast<float>(-x / kGravity), static_cast<float>(-y / kGravity), static_cast<float>(-z / kGravity)};
    return Quat::AngleAxis(static_cast<float>(screenAngle), {0, 0, 1}) * device;
}

#ifdef __EMSCRIPTEN__

namespace {
BrowserMotion pending;
BrowserTyping typing;
bool resumed = false;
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

#else

bool InBrowser() { return false; }
void PersistSaveFolder() {}
void NoteBrowserPresent(const std::string&) {}
void ShowBrowserKeyboard(bool) {}
BrowserTyping TakeBrowserTyping() { return {}; }
BrowserMotion TakeBrowserMotion() { return {}; }
bool TakeBrowserResumed() { return false; }

}  // namespace knack

#endif
