#include "engine/sdl_backend.h"

#include "engine/text_file.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "engine/audio.h"
#include "engine/browser.h"
#include "engine/display_facts.h"
#include "engine/png_file.h"
#include "engine/picture_state.h"
#include "engine/render.h"
#include "engine/spread_emulator.h"
#include "engine/window.h"
#include "engine/world_driver.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace knack {

Status DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) {
        return Status::Fail(
            "no display found (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless, or start a desktop session");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return Status::Fail(std::string("no display could be opened: ") + SDL_GetError() + "; run with --headless");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Status::Ok();
}

const std::vector<std::string>& HelpLines() {
    static const std::vector<std::string> lines = {
        "Keys  (F1 shows and hides this)",
        "<b>Left mouse button</b>: your finger.  <b>Right button + drag</b>: spread two fingers",
        "<b>Arrow keys</b>: walk and jump.  <b>Shift+R</b>: wipe the saved progress.  <b>r</b>: turn what you drag",
        "<b>F2</b>: shake the phone",
        "<b>F3</b> / <b>F4</b> (hold): tilt the phone left / right",
        "<b>F5</b> (hold): turn the phone in the screen plane; <b>Shift+F5</b> the other way",
        "<b>F6</b>: turn the phone over, and back",
        "<b>F7</b>: lay the phone flat and upright again",
        "<b>F11</b> or <b>Alt+Enter</b>: full screen",
    };
    return lines;
}

namespace {

std::optional<Key> MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Return;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        case SDLK_LCTRL: return Key::LeftCtrl;
        case SDLK_RCTRL: return Key::RightCtrl;
        default: return std::nullopt;
    }
}

class SdlBackend : public Backend {
public:
    Status Open(const Options& o);
    ~SdlBackend() override;
    void ReadInput(InputState& in, World& world, bool& quit) override;
    void Attach(World& world) override;
    double Now() override { return static_cast<double>(SDL_GetPerformanceCounter()) / freq_; }
    void Present(World& world) override;
    void DrawAhead(World& world) override;
    /// Makes texts at the density of the renderer's output; its size in pixels.
    SDL_Point ScaleTextsToOutput();
    Status Screenshot(World& world, const std::string& path) override;
    bool FixedTime() const override { return fixed_; }
    void SceneLoaded() override { motion_.SceneLoaded(); }
    bool Windowed() const override { return true; }
    void Leave() override { SaveWindowState(); }

private:
    int FreeFinger() const;
    Vec2 FingerPosition(const SDL_TouchFingerEvent& e) const;
    void ToggleFullscreen();
    /// Full screen on or off. The windowed placement is kept aside while the
    /// window covers the display, and given back when it leaves it.
    void SetFullscreen(bool on);
    /// The window's outer corner (its frame's, when a window manager frames it).
    SDL_Point FramePosition() const;
    /// Reads the remembered window placement from the store's folder.
    void LoadWindowState(const std::string& storeDir);
    /// Where to open the window: its remembered place while a display shows it.
    SDL_Point RememberedPlace();
    void OpenSensors();
    /// Opens the sound device; without one the world loses its sound output.
    void OpenAudio(World& world);
    void SaveWindowState();
    void HandleKey(const SDL_KeyboardEvent& e, InputState& in, bool down);

    // ReadInput's parts, one kind of device event each.
    void FollowTextFocus(World& world);
    void HandleEvent(const SDL_Event& e, InputState& in, bool& quit);
    void HandleWindow(const SDL_WindowEvent& e);
    void HandleMouseButton(const SDL_MouseButtonEvent& e, InputState& in, bool down);
    void HandleMouseMotion(const SDL_MouseMotionEvent& e, InputState& in);
    /// Game-view pixels per window point, for the right button's spread.
    float ViewPerPoint() const;
    /// Hands the right button's fingers to the renderer; returns a key of
    /// where they are, for the present gate.
    uint64_t ShowFingers();
    void HandleFinger(const SDL_TouchFingerEvent& e, InputState& in, Uint32 type);
    void HandleSensor(const SDL_SensorEvent& e, InputState& in);
    void StepEmulatedMotion(InputState& in);
    void ReadBrowserMotion(InputState& in);
    void ReadBrowserTyping(InputState& in);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<SdlAudio> audio_;
    bool audioDue_ = false;  // a frame was presented: open the device in the next
    // A browser starts sound only after the player's first touch, click or
    // key: until then opening the device (and making the first sounds) is
    // work on the page's start that nobody hears, so it waits for that.
    bool playerActed_ = !InBrowser();
    bool presentedOnce_ = false;
    double freq_ = 1;
    bool vsync_ = false;
    bool fixed_ = false;
    bool paced_ = !InBrowser();  // a browser paces the frames itself (one per animation frame)
    double lastPresent_ = 0;
    double paceUntil_ = 0;  // the next frame starts no sooner (0: at once)
    double workFrom_ = 0;   // when this frame's work began (the last wait's end)
    PresentGate gate_;      // an unchanged picture is not presented again
    PagesAhead windowPages_;  // the window's pixels, made present while the world is built
    WindowState state_;     // the windowed placement, and whether full screen is on
    std::string statePath_;
    std::optional<WindowState> savedState_;  // what the file holds, when known

    MotionEmulator motion_;
    bool realSensors_ = false;
    SDL_Sensor* accel_ = nullptr;
    SDL_Sensor* gyro_ = nullptr;
    Quat sensorAttitude_{};
    Uint32 lastGyroTicks_ = 0;
    double lastMotion_ = 0;

    bool erasing_ = false;  // a phone keyboard's erase holds Backspace for one frame
    int erasesDue_ = 0;     // its erases not yet pressed
    bool overlay_ = false;  // F1: the keys, for players
    bool figures_ = false;  // F9: the frame statistics, for developers
    bool swallowReturn_ = false;
    bool textInput_ = false;

    std::map<SDL_FingerID, int> fingers_;   // real touches: SDL's id to ours
    std::set<int> endedThisFrame_;          // ids not reused until the next frame
    int mouseFinger_ = -1;                  // the left button as a touch
    SDL_FingerID mirrored_ = -1;            // the real touch that drives the pointer
    bool mirroring_ = false;
    SpreadEmulator spread_;                 // the right button as two fingers
};

Status SdlBackend::Open(const Options& o) {
    fixed_ = !o.record.empty() || !o.replay.empty();
    freq_ = static_cast<double>(SDL_GetPerformanceFrequency());
    // Touches are handled here (the first one drives the pointer), so SDL's
    // own touch-to-mouse copies would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Status::Fail(std::string("cannot start the video: ") + SDL_GetError());
    }
    SDL_InitSubSystem(SDL_INIT_SENSOR);

    LoadWindowState(o.storeDir);
    SDL_Point at = RememberedPlace();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow("Twenty Tricks", at.x, at.y, state_.w, state_.h, flags);
    if (!window_) return Status::Fail(std::string("cannot open the window: ") + SDL_GetError());
    MarkStartStep("window");
    SDL_SetWindowMinimumSize(window_, 320, 180);
    if (state_.fullscreen) {
        state_.fullscreen = false;  // opened windowed at the remembered place; now cover the display
        SetFullscreen(true);
    }
    if (ChooseWindowDrawing(ReadDisplayFacts(window_)) == WindowDrawing::Accelerated) {
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (!sdl_) {
        // SDL's 2D renderer, drawing straight into the window's pixels: SDL
        // would otherwise put a 3D renderer under the window's surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdl_) return Status::Fail(std::string("cannot draw into the window: ") + SDL_GetError());
    MarkStartStep("renderer");
    // SDL's renderer draws straight into the window's pixels, fresh memory
    // whose pages would each be faulted in by the first frame's clear.
    if (DrawsInSoftware(sdl_)) {
        if (SDL_Surface* pixels = SDL_GetWindowSurface(window_)) {
            windowPages_.Start(pixels->pixels, static_cast<size_t>(pixels->pitch) * static_cast<size_t>(pixels->h));
        }
    }
    SDL_RendererInfo info;
    // SDL's software renderer claims vsync but presents at once.
    vsync_ = SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
             !DrawsInSoftware(sdl_);
    renderer_ = std::make_unique<Renderer>(sdl_);
    SDL_StopTextInput();  // on only while a text field has the focus (phones then show their keyboard)

    OpenSensors();
    lastMotion_ = Now();
    lastPresent_ = Now();
    return Status::Ok();
}

void SdlBackend::LoadWindowState(const std::string& storeDir) {
    std::filesystem::path folder;
    if (!storeDir.empty()) {
        folder = storeDir;
    } else if (char* pref = SDL_GetPrefPath("KnackGames", "TrickPuzzle")) {
        folder = pref;
        SDL_free(pref);
    }
    if (folder.empty()) return;
    statePath_ = (folder / "window.txt").string();
    // Read as a regular file only, so a FIFO or a folder in its place cannot
    // hold up the start; anything unreadable opens the default window.
    Result<std::string> text = ReadTextFile(statePath_);
    std::optional<WindowState> s = text ? ParseWindowState(*text) : std::nullopt;
    state_ = s ? *s : WindowState{};
    savedState_ = s;
}

SDL_Point SdlBackend::RememberedPlace() {
    // Wholly on a display that is still there (a monitor may have gone, or
    // shrunk), and no larger than it.
    std::vector<DisplayArea> displays;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect b;
        if (SDL_GetDisplayUsableBounds(d, &b) == 0 || SDL_GetDisplayBounds(d, &b) == 0) displays.push_back({b.x, b.y, b.w, b.h});
    }
    bool fullscreen = state_.fullscreen;
    state_ = ClampToDisplays(state_, displays);
    state_.fullscreen = fullscreen;
    if (state_.x == 0 && state_.y == 0) return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED};
    return {state_.x, state_.y};
}

void SdlBackend::OpenSensors() {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        SDL_SensorType t = SDL_SensorGetDeviceType(i);
        if (t == SDL_SENSOR_ACCEL && !accel_) accel_ = SDL_SensorOpen(i);
        if (t == SDL_SENSOR_GYRO && !gyro_) gyro_ = SDL_SensorOpen(i);
    }
    realSensors_ = accel_ != nullptr;
}

SdlBackend::~SdlBackend() {
    windowPages_.Wait();
    SaveWindowState();
    if (accel_) SDL_SensorClose(accel_);
    if (gyro_) SDL_SensorClose(gyro_);
    audio_.reset();
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (window_) SDL_DestroyWindow(window_);
}

void SdlBackend::Attach(World& world) {
    // The sound output is there from the first frame, but its device opens
    // only once that frame is on screen (OpenAudio): what the first frame
    // plays waits for it and starts then.
    audio_ = std::make_unique<SdlAudio>();
    WorldDriver(world).SetAudio(audio_.get());
}

void SdlBackend::OpenAudio(World& world) {
    audioDue_ = false;
    if (!audio_ || audio_->IsOpen()) return;
    Status opened = audio_->Open();
    if (opened) return;
    std::fprintf(stderr, "%s; the game plays silently\n", opened.message().c_str());
    WorldDriver(world).SetAudio(nullptr);
    audio_.reset();
}

void SdlBackend::SaveWindowState() {
    if (statePath_.empty() || !window_) return;
    // The file already holds this placement: nothing to write.
    if (savedState_ && *savedState_ == state_) return;
    // A whole new file renamed over the old one: a quit cut short leaves the
    // old placement, and whatever stood at that name (a FIFO) cannot block.
    const std::string temp = statePath_ + ".tmp";
    {
        std::FILE* out = std::fopen(temp.c_str(), "w");
        if (!out) return;
        const std::string text = FormatWindowState(state_);
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) != 0 || !written) return;
    }
    std::error_code ignored;
    std::filesystem::rename(temp, statePath_, ignored);
    if (ignored) {
        std::filesystem::remove(temp, ignored);
        return;
    }
    savedState_ = state_;
}

SDL_Point SdlBackend::FramePosition() const {
    SDL_Point at{0, 0};
    SDL_GetWindowPosition(window_, &at.x, &at.y);
    // SDL reads the drawing area's corner, while a window opened at a place
    // puts its frame there: remembering the corner would move the window down
    // by its title bar on every run.
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
        at.x -= left;
        at.y -= top;
    }
    return at;
}

void SdlBackend::ToggleFullscreen() { SetFullscreen(!state_.fullscreen); }

void SdlBackend::SetFullscreen(bool on) {
    if (InBrowser()) {
        // The page asks the browser for full screen; it decides the size.
        state_.fullscreen = on;
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // Full screen is a borderless window the size of its display, placed and
    // sized by us: without a window manager nobody answers SDL's full-screen
    // request (the window keeps its size while SDL draws for the display's),
    // and under one SDL places the full-screen window by its old frame, a
    // title bar off the top. Either way the picture must match the window.
    if (on) {
        SDL_Point at = FramePosition();
        state_.x = at.x;
        state_.y = at.y;
        SDL_GetWindowSize(window_, &state_.w, &state_.h);
        state_.fullscreen = true;
        SDL_Rect b;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &b) != 0) return;
        // SDL moves a window by its frame's corner: a frame it still counts
        // would leave the picture a title bar too low.
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, b.x + left, b.y + top);
        SDL_SetWindowSize(window_, b.w, b.h);
        return;
    }
    state_.fullscreen = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, state_.w, state_.h);
    // The borderless window has no frame for SDL to count, so the frame's
    // corner goes where the frame was.
    SDL_SetWindowPosition(window_, state_.x, state_.y);
}

int SdlBackend::FreeFinger() const {
    for (int id = 0;; ++id) {
        bool used = id == mouseFinger_ || spread_.Holds(id) || endedThisFrame_.count(id);
        for (const auto& [sdlId, ours] : fingers_) used = used || ours == id;
        if (!used) return id;
    }
}

Vec2 SdlBackend::FingerPosition(const SDL_TouchFingerEvent& e) const {
    // With a logical size set, SDL hands finger positions over as fractions
    // of the game view.
    return {e.x * kViewWidth, kViewHeight - e.y * kViewHeight};
}

float SdlBackend::ViewPerPoint() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return 1 / LetterboxFor(w, h).scale;
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& e, InputState& in, bool down) {
    SDL_Keycode k = e.keysym.sym;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    bool shift = (e.keysym.mod & KMOD_SHIFT) != 0;
    // Window and phone-emulation keys are the desktop's own; the game never sees them.
    if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (alt || swallowReturn_)) {
        if (down && !e.repeat) {
            ToggleFullscreen();
            swallowReturn_ = true;
        } else if (!down) {
            swallowReturn_ = false;
        }
        return;
    }
    switch (k) {
        case SDLK_F11: if (down && !e.repeat) ToggleFullscreen(); return;
        case SDLK_F1: if (down && !e.repeat) overlay_ = !overlay_; return;
        case SDLK_F9: if (down && !e.repeat) figures_ = !figures_; return;
        case SDLK_F2: if (down && !e.repeat) motion_.Shake(); return;
        case SDLK_F3: motion_.SetTiltLeft(down); return;
        case SDLK_F4: motion_.SetTiltRight(down); return;
        case SDLK_F5: motion_.SetTurning(down ? (shift ? -1 : 1) : 0); return;
        case SDLK_F6: if (down && !e.repeat) motion_.TurnOver(); return;
        case SDLK_F7: if (down && !e.repeat) motion_.Reset(); return;
        default: break;
    }
    if (e.repeat) {
        // Held keys are read as held, and pressed only once; but a Backspace
        // held in a text field erases again at the keyboard's repeat rate, as
        // in any text field: each repeat is a release and a new press, so a
        // recording keeps it as that.
        if (down && textInput_ && k == SDLK_BACKSPACE) {
            in.SetKey(Key::Backspace, false);
            in.SetKey(Key::Backspace, true);
        }
        return;
    }
    // While a text field has the focus, printable keys type (SDL_TEXTINPUT)
    // and are not also the game's keys: a capital R typed must not wipe the store.
    if (down && textInput_ && k >= SDLK_SPACE && k <= SDLK_z) return;
    if (auto key = MapKey(k)) in.SetKey(*key, down);
}

void SdlBackend::ReadInput(InputState& in, World& world, bool& quit) {
    // In a browser the frame's work begins here, when the animation frame
    // calls; the time before it is the browser's.
    if (!paced_) workFrom_ = Now();
    if (paceUntil_ > 0) {
        // The 60 Hz beat the last present was held to.
        double now = Now();
        if (now < paceUntil_) SDL_Delay(static_cast<Uint32>((paceUntil_ - now) * 1000.0));
        paceUntil_ = 0;
        workFrom_ = Now();
    }
    if (audioDue_ && playerActed_) OpenAudio(world);
    endedThisFrame_.clear();
    FollowTextFocus(world);
    // The first frame reads no device events: its window has only just
    // opened, so nothing can have been pressed in it yet, and what the window
    // system says of the new window (mapped, exposed, focused: a dozen round
    // trips to an X server) is read in the next frame, once the first
    // picture is up.
    SDL_Event e;
    while (presentedOnce_ && SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT) gate_.Repaint();
        HandleEvent(e, in, quit);
    }
    ReadBrowserTyping(in);
    ReadBrowserMotion(in);
    StepEmulatedMotion(in);
}

void SdlBackend::FollowTextFocus(World& world) {
    // Text input (and a phone's keyboard) only while a field has the focus.
    bool wantText = false;
    for (InputField* f : world.FindAll<InputField>()) wantText = wantText || (f->Focused() && f->interactable && f->Enabled());
    if (wantText != textInput_) {
        textInput_ = wantText;
        if (wantText) SDL_StartTextInput();
        else SDL_StopTextInput();
        ShowBrowserKeyboard(wantText);
    }
}

void SdlBackend::HandleEvent(const SDL_Event& e, InputState& in, bool& quit) {
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            if (save_) save_();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            // A phone may end a backgrounded game without warning.
            if (save_) save_();
            break;
        case SDL_WINDOWEVENT: HandleWindow(e.window); break;
        case SDL_KEYDOWN:
            playerActed_ = true;
            HandleKey(e.key, in, true);
            break;
        case SDL_KEYUP: HandleKey(e.key, in, false); break;
        case SDL_TEXTINPUT: in.AddText(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
            playerActed_ = true;
            HandleMouseButton(e.button, in, true);
            break;
        case SDL_MOUSEBUTTONUP: HandleMouseButton(e.button, in, false); break;
        case SDL_MOUSEMOTION: HandleMouseMotion(e.motion, in); break;
        case SDL_FINGERDOWN:
            playerActed_ = true;
            [[fallthrough]];
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: HandleFinger(e.tfinger, in, e.type); break;
        case SDL_SENSORUPDATE: HandleSensor(e.sensor, in); break;
        default: break;
    }
}

void SdlBackend::HandleWindow(const SDL_WindowEvent& e) {
    // Only the placement of a normal window is remembered.
    if (state_.fullscreen || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP))) return;
    if (e.event == SDL_WINDOWEVENT_MOVED) {
        SDL_Point at = FramePosition();
        state_.x = at.x;
        state_.y = at.y;
    } else if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        state_.w = e.data1;
        state_.h = e.data2;
    }
}

void SdlBackend::HandleMouseButton(const SDL_MouseButtonEvent& e, InputState& in, bool down) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    Vec2 p = LogicalToGameView({static_cast<float>(e.x), static_cast<float>(e.y)});
    if (e.button == SDL_BUTTON_LEFT) {
        in.SetPointer(p);
        in.SetPointerButton(down);
        // The mouse is also the first touch.
        if (down && mouseFinger_ < 0) {
            mouseFinger_ = FreeFinger();
            in.TouchDown(mouseFinger_, p);
        } else if (!down && mouseFinger_ >= 0) {
            in.TouchUp(mouseFinger_, p);
            endedThisFrame_.insert(mouseFinger_);
            mouseFinger_ = -1;
        }
    } else if (e.button == SDL_BUTTON_RIGHT && down && !spread_.Active()) {
        spread_.SetViewPerPoint(ViewPerPoint());
        spread_.Press(in, p);
    } else if (e.button == SDL_BUTTON_RIGHT && !down && spread_.Active()) {
        for (int i = 0; i < 2; ++i) endedThisFrame_.insert(spread_.Finger(i));
        spread_.Release(in, p);
    }
}

void SdlBackend::HandleMouseMotion(const SDL_MouseMotionEvent& e, InputState& in) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    Vec2 p = LogicalToGameView({static_cast<float>(e.x), static_cast<float>(e.y)});
    if (!mirroring_) in.SetPointer(p);
    if (mouseFinger_ >= 0) in.TouchMove(mouseFinger_, p);
    spread_.Move(in, p);
}

void SdlBackend::HandleFinger(const SDL_TouchFingerEvent& e, InputState& in, Uint32 type) {
    Vec2 p = FingerPosition(e);
    if (type == SDL_FINGERDOWN) {
        int id = FreeFinger();
        fingers_[e.fingerId] = id;
        in.TouchDown(id, p);
        // The first finger is also the primary pointer.
        if (!mirroring_ && !in.PointerHeld()) {
            mirroring_ = true;
            mirrored_ = e.fingerId;
            in.SetPointer(p);
            in.SetPointerButton(true);
        }
        return;
    }
    auto it = fingers_.find(e.fingerId);
    if (it == fingers_.end()) return;
    bool drivesPointer = mirroring_ && mirrored_ == e.fingerId;
    if (type == SDL_FINGERMOTION) {
        in.TouchMove(it->second, p);
        if (drivesPointer) in.SetPointer(p);
        return;
    }
    in.TouchUp(it->second, p);
    endedThisFrame_.insert(it->second);
    fingers_.erase(it);
    if (drivesPointer) {
        mirroring_ = false;
        in.SetPointer(p);
        in.SetPointerButton(false);
    }
}

void SdlBackend::HandleSensor(const SDL_SensorEvent& e, InputState& in) {
    SDL_Sensor* s = SDL_SensorFromInstanceID(e.which);
    if (s && s == accel_) {
        // SDL reads m/s² with gravity pointing away from the earth;
        // the game reads g with a phone lying still at (0, 0, -1).
        in.SetAcceleration(Vec3{-e.data[0], -e.data[1], -e.data[2]} / SDL_STANDARD_GRAVITY);
    } else if (s && s == gyro_) {
        Uint32 now = e.timestamp;
        float dt = lastGyroTicks_ ? static_cast<float>(now - lastGyroTicks_) / 1000.0f : 0.0f;
        lastGyroTicks_ = now;
        Vec3 w{e.data[0], e.data[1], e.data[2]};  // rad/s
        float rate = w.Length();
        if (rate > 1e-6f && dt > 0 && dt < 0.5f) {
            sensorAttitude_ = (sensorAttitude_ * Quat::AngleAxis(rate * dt * 57.2957795f, w)).Normalized();
        }
        in.SetGyro(true, sensorAttitude_);
    }
}

void SdlBackend::ReadBrowserTyping(InputState& in) {
    BrowserTyping t = TakeBrowserTyping();
    // An erase is a Backspace press: down one frame, up the next, as the
    // field deletes one character per press; quick erases wait their turn.
    const bool released = erasing_;
    if (erasing_) {
        in.SetKey(Key::Backspace, false);
        erasing_ = false;
    }
    if (!textInput_) {
        erasesDue_ = 0;
        return;
    }
    if (!t.text.empty()) in.AddText(t.text);
    erasesDue_ += t.erased;
    if (!released && erasesDue_ > 0) {
        in.SetKey(Key::Backspace, true);
        erasing_ = true;
        --erasesDue_;
    }
}

void SdlBackend::ReadBrowserMotion(InputState& in) {
    // A phone's browser reports motion through the page; from its first
    // report on the keys no longer emulate it.
    BrowserMotion m = TakeBrowserMotion();
    if (m.acceleration) {
        realSensors_ = true;
        in.SetAcceleration(*m.acceleration);
    }
    if (m.attitude) {
        realSensors_ = true;
        in.SetGyro(true, *m.attitude);
    }
}

void SdlBackend::StepEmulatedMotion(InputState& in) {
    double now = Now();
    float dt = static_cast<float>(std::min(0.1, now - lastMotion_));
    if (fixed_) dt = 1.0f / 60.0f;
    lastMotion_ = now;
    if (!realSensors_) motion_.Step(dt, in);
}

SDL_Point SdlBackend::ScaleTextsToOutput() {
    SDL_Point size{0, 0};
    SDL_GetRendererOutputSize(sdl_, &size.x, &size.y);
    renderer_->SetTextScale(std::max(1.0f, LetterboxFor(size.x, size.y).scale));
    return size;
}

void SdlBackend::DrawAhead(World& world) {
    // As Present draws (the texts at the output's density), at the same
    // moment (no particle moves), and not shown: the frame draws anew.
    ScaleTextsToOutput();
    renderer_->Draw(world, 0);
}

void SdlBackend::Present(World& world) {
    // Texts are made at the output's density.
    const SDL_Point output = ScaleTextsToOutput();
    const int w = output.x, h = output.y;
    // The statistics are a developer's: their own key shows them, in a strip
    // of their own, and the players' key overlay never does.
    const std::string& figures = figures_ ? gate_.Figures() : std::string();
    renderer_->SetOverlay(HelpLines(), overlay_);
    renderer_->SetFigures(figures);
    // The phone indicator shows what the emulation keys do; real sensors
    // need none. Its pose is part of what the picture shows.
    std::string phone;
    if (!realSensors_) {
        renderer_->SetPhone({motion_.Caption(), motion_.PlaneDegrees(), motion_.OverDegrees(), motion_.Tilt(),
                             motion_.IndicatorStrength()});
        phone = motion_.Caption() + " " + std::to_string(motion_.PlaneDegrees()) + " " +
                std::to_string(motion_.OverDegrees()) + " " + std::to_string(motion_.Tilt()) + " " +
                std::to_string(motion_.IndicatorStrength());
    }
    PictureState picture = ReadPictureState(world, [&](const ParticleSystem* ps) { return renderer_->ParticleCount(ps); });
    uint64_t view = (static_cast<uint64_t>(w) << 32) ^ (static_cast<uint64_t>(h) << 1) ^ (overlay_ ? 1 : 0) ^
                    (std::hash<std::string>{}(figures) << 7) ^
                    (std::hash<std::string>{}(phone) << 3);
    view ^= ShowFingers() << 5;
    bool present = gate_.NeedsPresent(picture, view);
    if (present) {
        renderer_->Draw(world, world.time().deltaTime);
        SDL_RenderPresent(sdl_);
        if (!presentedOnce_) {
            presentedOnce_ = true;
            MarkStartStep("first-present");
            windowPages_.Wait();
        }
    }
    // The next frame opens the sound device, after this one is shown.
    if (audio_ && !audio_->IsOpen()) audioDue_ = true;
    // A browser tab can be closed or discarded at any moment, with no time
    // to save on the way out: there, what changed is kept after every frame.
    if (InBrowser() && save_) save_();
    double now = Now();
    gate_.Count(now, now - workFrom_, present);
    if (!paced_) {
        if (present) NoteBrowserPresent(gate_.Figures());
        lastPresent_ = now;
        return;
    }
    if (!present) {
        // Nothing to show: sleep until the next frame is due or input comes,
        // so game logic keeps its pace while the screen stays as it is.
        double next = lastPresent_ + 1.0 / 60.0;
        if (now < next) SDL_WaitEventTimeout(nullptr, static_cast<int>((next - now) * 1000.0));
        double woke = Now();
        // Woken by the timer (to the millisecond): keep the 60 Hz beat.
        lastPresent_ = woke > next - 0.002 && woke - next < 0.1 ? std::max(woke, next) : woke;
        workFrom_ = woke;
        return;
    }
    // Without vsync, or with a fixed game clock, hold the pace at 60 frames a
    // second rather than spinning. The wait for the beat comes before the
    // next frame (ReadInput), not after this present, so a run's last frame
    // ends at once.
    if (!vsync_ || fixed_) {
        double next = lastPresent_ + 1.0 / 60.0;
        now = std::max(now, next);
        if (now - next > 0.1) now = Now();
        paceUntil_ = now;
    }
    lastPresent_ = now;
    workFrom_ = Now();
}

uint64_t SdlBackend::ShowFingers() {
    // The right button's two fingers, while it is held; where they are is
    // part of what the picture shows.
    std::vector<Vec2> fingers;
    std::string at;
    if (spread_.Active()) {
        for (Vec2 f : spread_.Fingers()) {
            fingers.push_back(f);
            at += std::to_string(f.x) + "," + std::to_string(f.y) + " ";
        }
    }
    renderer_->SetFingers(std::move(fingers));
    return std::hash<std::string>{}(at);
}

Status SdlBackend::Screenshot(World& world, const std::string& path) {
    // Draw the last frame again (no time passes) and read it back before it
    // is presented; the whole window, bars included.
    renderer_->Draw(world, 0);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    SDL_RenderSetLogicalSize(sdl_, 0, 0);
    SDL_RenderSetViewport(sdl_, nullptr);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    Status st = Status::Ok();
    if (!s || SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
        st = Status::Fail(std::string("cannot read the window's picture: ") + SDL_GetError());
    } else {
        st = SavePng(s, path);
    }
    if (s) SDL_FreeSurface(s);
    SDL_RenderSetLogicalSize(sdl_, static_cast<int>(kViewWidth), static_cast<int>(kViewHeight));
    return st;
}

}  // namespace

Result<std::unique_ptr<Backend>> MakeSdlBackend(const Options& options) {
    auto b = std::make_unique<SdlBackend>();
    if (Status st = b->Open(options); !st) return st;
    return std::unique_ptr<Backend>(std::move(b));
}

}  // namespace knack
