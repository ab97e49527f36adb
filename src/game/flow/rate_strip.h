// The rate panel of the levels that ask for a rating (5, 7, 12, 16): a slim
// strip at the top edge of the view with RATE NOW and a close control. The
// rate-panel rule keeps the panel shown while the game is not rated, so
// closing folds the strip into a small tab at the left edge instead of
// hiding the panel; a press on the tab opens the strip again.
#pragma once

#include "platform/scene.h"

namespace game {

class RateStrip : public knack::Component {
public:
    knack::ObjRef strip;  ///< the strip: its text, RATE NOW and the close control
    knack::ObjRef tab;    ///< the folded panel: one small control that opens the strip

    /// Folds the strip into the tab.
    void Close();
    /// Opens the strip from the tab.
    void Reopen();
    bool Folded() const { return folded_; }

    void BeforeFirstFrame() override;

private:
    void Show();
    bool folded_ = false;
};

}  // namespace game
