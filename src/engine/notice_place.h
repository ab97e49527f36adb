// Where a short notice goes: a free strip of the view, clear of the controls
// that are shown at that moment, so a notice never hides a button the player
// is about to press (or the text beside it).
#pragma once

#include "platform/scene.h"
#include "platform/transform.h"

namespace knack {

/// How much of what is shown now a rectangle would cover: overlapped area,
/// weighted by what lies under it (buttons, toggles and text fields most,
/// then labels with text, then the backs of panels). 0 when it covers nothing.
/// Objects with id `ignoreId` (the notice itself) do not count.
float CoveredBy(World& world, const Rect& r, const std::string& ignoreId = "notice");

/// A w x h rectangle of the game view for a notice: the lowest free place,
/// centred if it can be, else at the left or right edge; when nothing is free
/// (a panel over the whole view), the place that covers least.
Rect NoticePlace(World& world, float w, float h);

}  // namespace knack
