// Writing a surface as a PNG file: the one place that knows which library
// does it, so a build without SDL2_image (the web build, where the browser
// takes the screenshots) still builds, and says why it cannot.
#pragma once

#include <string>

#include "engine/status.h"

struct SDL_Surface;

namespace knack {

Status SavePng(SDL_Surface* surface, const std::string& path);

}  // namespace knack
