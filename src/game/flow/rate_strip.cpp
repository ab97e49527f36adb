/*
 * One flag, folded or open, decides everything: each change goes through Show, which sets strip
 * and tab to opposite states.
 */
#include "game/flow/rate_strip.h"

#include "platform/declare.h"

namespace game {

// Applies the starting flag, so the active states saved in the scene don't matter.
void RateStrip::BeforeFirstFrame() { Show(); }

void RateStrip::Close() {
    folded_ = true;
    Show();
}

void RateStrip::Reopen() {
    folded_ = false;
    Show();
}

void RateStrip::Show() {
    if (strip) strip->SetActive(!folded_);
    if (tab) tab->SetActive(folded_);
}

namespace {
const auto kDeclared = knack::Declare<RateStrip>("RateStrip")
    .Field("strip", &RateStrip::strip)
    .Field("tab", &RateStrip::tab)
    .Op("Close", &RateStrip::Close)
    .Op("Reopen", &RateStrip::Reopen);
}  // namespace

}  // namespace game
