// Writing a surface as a PNG file, with libpng, loaded when the first
// screenshot is written: a start loads no image library.
#pragma once

#include <string>

#include "engine/status.h"

struct SDL_Surface;

namespace knack {

Status SavePng(SDL_Surface* surface, const std::string& path);

}  // namespace knack
