// Window geometry that does not need a window: the letterbox of the fixed
// 1280x720 game view inside any output size, the mapping of window positions
// into game-view pixels, and the remembered window placement.
#pragma once

#include <optional>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/transform.h"

namespace knack {

/// Where the game view lies in an output of `outW` x `outH` pixels: the
/// largest 16:9 rectangle that fits, centred (the bars are the rest). This is
/// the placement SDL_RenderSetLogicalSize uses.
struct Letterbox {
    float x = 0, y = 0;      ///< top-left corner, output pixels (y down)
    float w = kViewWidth, h = kViewHeight;
    float scale = 1;         ///< output pixels per game-view pixel
};
Letterbox LetterboxFor(int outW, int outH);

/// A position in the output (pixels, origin top-left, y down) to game-view
/// pixels (origin lower-left, y up). Positions on the bars fall outside
/// [0, 1280] x [0, 720].
Vec2 WindowToGameView(Vec2 windowPx, int outW, int outH);
/// SDL's logical coordinates (game-view pixels, y down) to game-view pixels (y up).
inline Vec2 LogicalToGameView(Vec2 logical) { return {logical.x, kViewHeight - logical.y}; }

/// The window's placement, remembered between runs.
struct WindowState {
    int x = 0, y = 0, w = 1280, h = 720;
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};
/// Reads the file's text ("x y w h fullscreen"); nullopt when it is damaged
/// or the size is implausible.
std::optional<WindowState> ParseWindowState(const std::string& text);
std::string FormatWindowState(const WindowState& s);

/// A display's visible area, pixels of the desktop.
struct DisplayArea {
    int x = 0, y = 0, w = 0, h = 0;
};
/// Where a remembered window may open: no larger than the display it
/// overlaps most (the first display when it overlaps none), and moved wholly
/// onto it. A position of (0, 0) means "centred" and stays so. With no
/// display known the state is returned as it is.
WindowState ClampToDisplays(WindowState s, const std::vector<DisplayArea>& displays);

/// How the window is drawn: through the GPU's 3D API (OpenGL and the like)
/// or by SDL's own 2D software renderer.
enum class WindowDrawing { Accelerated, Software };

/// What is known of the display before any drawing API is loaded.
struct DisplayFacts {
    std::string videoDriver;         ///< SDL's video driver ("x11", "wayland", ...)
    std::string renderDriverHint;    ///< SDL_RENDER_DRIVER, when the user set it
    std::string alwaysSoftwareGl;    ///< LIBGL_ALWAYS_SOFTWARE, when set
    /// Whether the X server lets clients draw on the GPU (offers DRI3, DRI2
    /// or NVIDIA's GLX); nullopt when it was not asked (not X11).
    std::optional<bool> directRendering;
};

/// Where the only 3D driver would be a software one (an X server with no
/// GPU, such as a virtual or remote display, or Mesa told to draw in
/// software), SDL's 2D renderer draws the same picture for a fraction of the
/// start, memory and CPU that an emulated 3D pipeline costs. A renderer named
/// in SDL_RENDER_DRIVER is always the one used ("software" draws in software).
WindowDrawing ChooseWindowDrawing(const DisplayFacts& facts);

}  // namespace knack

namespace knack {

/// With KNACK_START_MARKS set in the environment, writes "start-mark STEP NS"
/// to standard error: the moment (CLOCK_MONOTONIC nanoseconds) a step of the
/// start or the exit was reached. bench_menu_bench reads them to time the
/// first frame and each step against a bare SDL2 program; without the
/// variable it costs one test of a flag.
void MarkStartStep(const char* step);

}  // namespace knack

namespace knack {

/// Makes the pages of a block of memory present ahead of their first write,
/// on a thread of its own, without changing what they hold. A new window's
/// pixels are memory the system hands out a page at a time, at the first
/// write to each page (some 900 page faults for 1280x720, a few ms): made
/// present while the world is built, they cost the first frame nothing.
/// Where the system cannot do it, nothing happens and the pages come on
/// first use as before.
class PagesAhead {
public:
    PagesAhead() = default;
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() { Wait(); }
    /// Starts on [data, data + bytes); a block started before is waited for first.
    void Start(void* data, size_t bytes);
    /// Returns once the pages are present (or the system said no).
    void Wait();

private:
    std::thread thread_;
};

}  // namespace knack
