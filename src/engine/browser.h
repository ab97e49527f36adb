// What the engine asks of the page when it runs in a browser (the web
// build): keeping the save folder in IndexedDB, and the phone's motion as
// the page's devicemotion and deviceorientation events report it. In a
// native build these do nothing and report no motion.
#pragma once

#include <optional>
#include <string>

#include "platform/transform.h"

namespace knack {

/// True in the web build.
bool InBrowser();

/// Copies the save folder to the page's IndexedDB (in the background; a
/// copy asked for while one runs follows it).
void PersistSaveFolder();

/// Tells the page that a frame was presented, and the frame figures (the
/// same as the F1 overlay's) when they change.
void NoteBrowserPresent(const std::string& figures);

/// Shows or hides the phone's keyboard (the page focuses a text box while a
/// text field in the game has the focus).
void ShowBrowserKeyboard(bool on);

/// What the phone's keyboard typed since the last call: text, and how many
/// characters it erased (its keyboards send no key presses for either).
struct BrowserTyping {
    std::string text;
    int erased = 0;
};
BrowserTyping TakeBrowserTyping();

/// The motion the page reported since the last call: acceleration in the
/// game's units (g, a phone lying still face up reads (0, 0, -1)) and the
/// attitude (device to world, identity when lying flat face up).
struct BrowserMotion {
    std::optional<Vec3> acceleration;
    std::optional<Quat> attitude;
};
BrowserMotion TakeBrowserMotion();

/// True once after the page let the game go on again after stopping it (a
/// hidden tab, a phone held upright): the frame loop stood still meanwhile,
/// and the frame that follows counts none of that time, neither game time nor
/// real time, so countdowns and ads go on from where they stood.
bool TakeBrowserResumed();

// Browsers report motion in the device's own frame (x to the right of its
// natural portrait screen, y to its top, z out of the screen) whichever way
// the page is shown. The game reads it in the frame of the picture, so both
// are turned by the screen's orientation angle (screen.orientation.angle:
// 90 when the phone was turned a quarter to the left to show landscape).

/// The attitude of a deviceorientation event: alpha about z, then beta
/// about the turned x, then gamma about the turned y, in degrees; seen from
/// the screen turned by `screenAngle` degrees.
Quat AttitudeFromOrientation(double alpha, double beta, double gamma, double screenAngle);

/// The acceleration of a devicemotion event (m/s², including gravity, a
/// phone lying still face up reading +9.81 on z) in the game's units, in the
/// frame of the screen turned by `screenAngle` degrees.
Vec3 AccelerationFromMotion(double x, double y, double z, double screenAngle);

}  // namespace knack
