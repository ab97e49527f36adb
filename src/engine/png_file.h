// Writing a surface as a PNG file, with libpng (which the fonts' library
// loads anyway): the game needs no image library of its own to start.
#pragma once

#include <string>

#include "engine/status.h"

struct SDL_Surface;

namespace knack {

Status SavePng(SDL_Surface* surface, const std::string& path);

}  // namespace knack
