// What the frame loop needs from the machine it runs on: device input, a
// clock, and a place to present the picture. The headless backend has no
// window and no audio; the SDL backend (sdl_backend.h) drives a window or a
// browser's canvas.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/status.h"
#include "platform/input.h"

namespace knack {

class World;

class Backend {
public:
    virtual ~Backend() = default;
    /// Reads the devices' events of this frame into `input`; sets `quit` when
    /// the player closes the game.
    virtual void ReadInput(InputState& input, World& world, bool& quit) = 0;
    /// Called once the world exists: a backend with sound gives the world its
    /// audio output here.
    virtual void Attach(World& /*world*/) {}
    /// Real time in seconds since an arbitrary start.
    virtual double Now() = 0;
    /// Draws and presents the frame (may do nothing).
    virtual void Present(World& world) = 0;
    /// Draws the world's picture without showing it, so that the texts and
    /// pictures it needs are made ahead of the first frame (the web page's
    /// start runs this in a task of its own, before the frame loop).
    virtual void DrawAhead(World& /*world*/) {}
    /// Writes a PNG of what the last frame showed; fails when it cannot.
    virtual Status Screenshot(World& world, const std::string& path) = 0;
    /// True when frames use a fixed time step rather than measured time.
    virtual bool FixedTime() const = 0;
    /// Called right after a scene was loaded (a level, a restart, the menu),
    /// before the frame that loaded it is presented.
    virtual void SceneLoaded() {}
    /// True for a window (or a browser's canvas) a person plays in; a
    /// windowed run takes its random seed from the clock unless told one.
    virtual bool Windowed() const { return false; }
    /// Called when the run is over and the process ends without tearing the
    /// engine down: writes what must outlive it (the desktop's window
    /// placement), as the destructor would.
    virtual void Leave() {}
    /// Called when the game should save: a quit, a phone sent to the
    /// background, and in a browser after every frame (a tab can be closed
    /// or discarded at any moment, with no time to save on the way out).
    virtual void SetSaveHandler(std::function<void()> save) { save_ = std::move(save); }

protected:
    std::function<void()> save_;
};

/// A backend with no window, no audio device and a fixed clock. With `draw`
/// it draws every frame off screen, for screenshots.
std::unique_ptr<Backend> MakeHeadlessBackend(double dt, bool draw = false);

}  // namespace knack
