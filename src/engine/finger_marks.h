// The marks of emulated fingers: while the desktop's right button spreads two
// fingers, the player sees where they are and that they move apart.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/transform.h"

namespace knack {

/// Draws a fingertip at each position (game-view pixels, origin lower-left)
/// into a renderer whose logical size is the game view: a pale pad with a
/// halo, a band joining the two, and an arrow beside each pointing away from
/// the other. Nothing when `fingers` is empty.
void DrawFingerMarks(SDL_Renderer* r, const std::vector<Vec2>& fingers);

}  // namespace knack
