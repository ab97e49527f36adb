// The desktop backend: an SDL window, drawing, sound and device input.
#pragma once

#include <memory>
#include <string>

#include "engine/backend.h"
#include "engine/options.h"

namespace knack {

/// True when a display is reachable (a window can be opened).
bool DisplayAvailable(std::string& why);
/// Opens the window; null with `error` set when it cannot.
std::unique_ptr<Backend> MakeDesktopBackend(const Options& options, std::string& error);

}  // namespace knack
