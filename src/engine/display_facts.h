// What is known of the display before any drawing API is loaded, from which
// the desktop picks its renderer (ChooseWindowDrawing, engine/window.h).
// Kept apart from the rest of the engine: Xlib's macros (None, Status, Bool)
// collide with our names.
#pragma once

#include "engine/window.h"

struct SDL_Window;

namespace knack {

/// SDL's video driver, SDL_RENDER_DRIVER and LIBGL_ALWAYS_SOFTWARE from the
/// environment, and on X11 whether the server lets clients draw on a GPU:
/// Mesa's hardware drivers need DRI3 or DRI2, NVIDIA's own driver brings its
/// GLX extension. Without any of them the only OpenGL is Mesa's software
/// rasteriser.
DisplayFacts ReadDisplayFacts(SDL_Window* window);

}  // namespace knack
