// The SDL backend: a window (a canvas in the browser), drawing, sound and
// device input, through SDL on the desktop and in the web build alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/motion_emulator.h"
#include "engine/options.h"
#include "engine/status.h"

namespace knack {

/// Whether a display is reachable (a window can be opened); fails saying why not.
Status DisplayAvailable();
/// Opens the window; fails when it cannot.
Result<std::unique_ptr<Backend>> MakeSdlBackend(const Options& options);

/// The lines of the F1 help overlay (the README lists the same keys).
const std::vector<std::string>& HelpLines();

}  // namespace knack
