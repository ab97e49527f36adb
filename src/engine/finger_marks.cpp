/*
 * Draws marks for emulated fingers from plain polygons and circles, with the band first so the
 * fingertips cover its ends. The band and arrows appear only for exactly two fingers.
 */
#include "engine/finger_marks.h"

#include "engine/render.h"

namespace knack {

namespace {

// Flips y, because positions count up from the bottom: a y of 0 lands at kViewHeight.
SDL_FPoint Logical(Vec2 p) { return {p.x, kViewHeight - p.y}; }

}  // namespace

void DrawFingerMarks(SDL_Renderer* r, const std::vector<Vec2>& fingers) {
    if (fingers.empty()) return;
    const SDL_Color halo{255, 255, 255, 60}, pad{236, 242, 248, 200}, core{56, 189, 248, 255};
    const SDL_Color band{255, 255, 255, 80}, arrow{255, 255, 255, 190};
    if (fingers.size() == 2) {
        const Vec2 a = fingers[0], b = fingers[1];
        const Vec2 along = (b - a).Normalized();
        const Vec2 across = Vec2{-along.y, along.x} * 3;
        FillPolygon(r, {Logical(a + across), Logical(b + across), Logical(b - across), Logical(a - across)}, band);
    }
    for (size_t i = 0; i < fingers.size(); ++i) {
        const Vec2 f = fingers[i];
        FillCircle(r, Logical(f), 28, halo);
        FillCircle(r, Logical(f), 18, pad);
        FillCircle(r, Logical(f), 6, core);
        if (fingers.size() != 2) continue;
        // Away from the other finger.
        Vec2 out = (f - fingers[1 - i]).Normalized();
        // Two fingers at the same spot give no direction, so the first arrow points left and the
        // second right.
        if (out == Vec2{}) out = i == 0 ? Vec2{-1, 0} : Vec2{1, 0};
        const Vec2 side{-out.y, out.x};
        // The arrow starts 36 pixels from the finger's centre and its tip reaches 50.
        const Vec2 base = f + out * 36;
        FillPolygon(r, {Logical(base + side * 9), Logical(base + out * 14), Logical(base - side * 9)}, arrow);
    }
}

}  // namespace knack
