// What a frame would show, boiled down to one number: the SDL backend
// compares it with the last presented frame's and, when nothing changed,
// presents nothing and waits for input instead of drawing the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/drawing.h"
#include "platform/scene.h"

namespace knack {

struct PictureState {
    uint64_t digest = 0;  ///< of every value the renderer reads to draw
    /// True when the picture moves on by itself even if no value changes:
    /// playing or still visible particles, a text field's blinking caret.
    bool animating = false;
};

/// Digests the world as the renderer draws it: transforms of active objects,
/// their switched-on sprites, lines, animators' looks, particle systems,
/// controls and cameras, in scene order, and the cover an SDK shows.
/// `liveParticles` tells how many particles a system has on screen.
PictureState ReadPictureState(World& world, const std::function<int(const ParticleSystem*)>& liveParticles);

}  // namespace knack

namespace knack {

/// Decides, frame by frame, whether the window needs a new picture, and
/// counts presents and frame costs for the figures the help overlay shows.
class PresentGate {
public:
    /// True when this frame must be drawn and presented: the picture's state
    /// or `view` (window size, overlay) changed, it animates, or a repaint
    /// was asked for since the last present.
    bool NeedsPresent(const PictureState& picture, uint64_t view);
    /// The window was exposed, resized or restored: draw the next frame.
    void Repaint() { repaint_ = true; }
    /// Counts one frame at `now` (seconds) that took `workSeconds` of work
    /// (drawing included, waiting not), presented or not.
    void Count(double now, double workSeconds, bool presented);
    /// "Presents per second: …" of the last whole second ("" before one passed).
    const std::string& Figures() const { return figures_; }

private:
    bool repaint_ = true;
    uint64_t shown_ = 0;
    double since_ = -1;
    int frames_ = 0, presents_ = 0;
    double work_ = 0;
    std::string figures_;
};

}  // namespace knack
