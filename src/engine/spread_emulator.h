// Two fingers spreading, made from a mouse: while its right button is held,
// two touches stand side by side where the button went down and move apart
// as the mouse moves away from there, in any direction. Pure state on top of
// an InputState, so the SDL backend and replay files drive the same
// fingers and its tests need no window.
#pragma once

#include <array>

#include "platform/input.h"

namespace knack {

class SpreadEmulator {
public:
    /// Game-view pixels between the two fingers when the button goes down.
    static constexpr float kStartGap = 80;
    /// The fingers' distance grows this many times as far as the mouse
    /// moves, counted in the window's own points: a steady drag of 300
    /// points a second spreads the fingers 60 pixels in 1/60 s.
    static constexpr float kGrowth = 12;
    /// The fingers keep this far inside the view's edges, as a phone's do.
    static constexpr float kEdge = 32;

    /// Game-view pixels per point of the window (1 when the window shows the
    /// view at its own size, 0.5 in a window twice as large, 2 in one half as
    /// large), so the same hand movement spreads alike in any window.
    void SetViewPerPoint(float v) { viewPerPoint_ = v > 0 ? v : 1; }

    /// The right button went down at `at` (game-view pixels): two new
    /// touches, on the lowest finger numbers `in` has free. Nothing while a
    /// spread is already on.
    void Press(InputState& in, Vec2 at);
    /// The mouse is at `at`: the fingers follow.
    void Move(InputState& in, Vec2 at);
    /// The button came up at `at`: the fingers lift where it leaves them.
    void Release(InputState& in, Vec2 at);

    bool Active() const { return active_; }
    /// Whether `finger` is one of the two made here.
    bool Holds(int finger) const { return active_ && (finger == ids_[0] || finger == ids_[1]); }
    /// The finger number of finger 0 or 1 (-1 while no spread is on).
    int Finger(int i) const { return ids_[static_cast<size_t>(i)]; }
    /// Where the two fingers are (game-view pixels); meaningful while active.
    const std::array<Vec2, 2>& Fingers() const { return at_; }

    /// The two fingers' places for the mouse at `mouse` after a press at
    /// `start`: centred on the press, `kStartGap` + `kGrowth` x the mouse's
    /// distance (in points) apart along x, the pair shifted to stay inside
    /// the view and its gap no wider than the view allows.
    static std::array<Vec2, 2> Place(Vec2 start, Vec2 mouse, float viewPerPoint);

private:
    bool active_ = false;
    float viewPerPoint_ = 1;
    Vec2 start_{};
    std::array<int, 2> ids_{-1, -1};
    std::array<Vec2, 2> at_{};
};

}  // namespace knack
