// The desktop backend: an SDL window, drawing, sound and device input.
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
Result<std::unique_ptr<Backend>> MakeDesktopBackend(const Options& options);

/// The lines of the F1 help overlay (the README lists the same keys).
const std::vector<std::string>& HelpLines();

}  // namespace knack
