// The SDL backend in a real SDL window on SDL's offscreen video driver:
// the key and text events a player's keyboard makes go through the same code
// as in a window on a screen, and the picture is read back from the window.
// The phone's emulated pose starts at rest in every scene, the indicator
// fades once it is at rest, and a held Backspace erases at the keyboard's
// repeat rate in a text field.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/sdl_backend.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "engine/window.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

/// The game in an offscreen window, its clock fixed at 1/60 s a frame as
/// while recording, so the emulated phone turns by the same step each frame.
class OffscreenGame {
public:
    explicit OffscreenGame(const std::string& scene) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (const char* r = std::getenv("SDL_RENDER_DRIVER")) renderDriver_ = r;
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        Options o{.scene = scene, .record = (dir_.path() / "session.replay").string(),
                  .storeDir = (dir_.path() / "store").string()};
        engine_ = std::make_unique<Engine>(o);
        auto made = MakeSdlBackend(o);
        if (!made) {
            problem_ = made.status().message();
            return;
        }
        backend_ = made->get();
        engine_->SetBackend(std::move(*made));
        if (Status st = engine_->Start(); !st) problem_ = st.message();
    }
    ~OffscreenGame() {
        engine_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_SENSOR);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (renderDriver_) ::setenv("SDL_RENDER_DRIVER", renderDriver_->c_str(), 1);
        else ::unsetenv("SDL_RENDER_DRIVER");
    }
    /// Empty when the window is open and the first scene loaded.
    const std::string& problem() const { return problem_; }
    Engine& engine() { return *engine_; }

    void Key(SDL_Keycode key, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    /// Presses the left mouse button at a game-view pixel, and lets it go
    /// in the next frame.
    void Click(Vec2 at) {
        SDL_Window* window = nullptr;
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_TRUE(window);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        Letterbox lb = LetterboxFor(w, h);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(lb.x + at.x * lb.scale);
        e.button.y = static_cast<Sint32>(lb.y + (kViewHeight - at.y) * lb.scale);
        SDL_PushEvent(&e);
        Frames(1);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Frame();
    }
    bool RunUntilScene(const std::string& name, int maxFrames) {
        return testing_support::RunUntilScene(*engine_, name, maxFrames);
    }
    /// The colour the window shows at a game-view pixel (origin lower-left).
    SDL_Color Shown(Vec2 at) {
        const std::string png = (dir_.path() / "shot.png").string();
        SDL_Color c{0, 0, 0, 0};
        if (Status st = backend_->Screenshot(engine_->world(), png); !st) {
            ADD_FAILURE() << st.message();
            return c;
        }
        SDL_Surface* shot = IMG_Load(png.c_str());
        if (!shot) {
            ADD_FAILURE() << IMG_GetError();
            return c;
        }
        Letterbox lb = LetterboxFor(shot->w, shot->h);
        int x = static_cast<int>(lb.x + at.x * lb.scale), y = static_cast<int>(lb.y + (kViewHeight - at.y) * lb.scale);
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
        Uint32 v = static_cast<Uint32*>(rgba->pixels)[y * rgba->pitch / 4 + x];
        SDL_GetRGBA(v, rgba->format, &c.r, &c.g, &c.b, &c.a);
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(shot);
        return c;
    }

    /// The window's pixels over a game-view rectangle (origin lower-left), as
    /// one string of bytes: equal strings, equal pictures.
    std::string Picture(const Rect& r) {
        const std::string png = (dir_.path() / "shot.png").string();
        if (Status st = backend_->Screenshot(engine_->world(), png); !st) {
            ADD_FAILURE() << st.message();
            return {};
        }
        SDL_Surface* shot = IMG_Load(png.c_str());
        if (!shot) {
            ADD_FAILURE() << IMG_GetError();
            return {};
        }
        Letterbox lb = LetterboxFor(shot->w, shot->h);
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
        std::string bytes;
        const int x0 = static_cast<int>(lb.x + r.x * lb.scale), x1 = static_cast<int>(lb.x + (r.x + r.w) * lb.scale);
        const int y0 = static_cast<int>(lb.y + (kViewHeight - r.y - r.h) * lb.scale);
        const int y1 = static_cast<int>(lb.y + (kViewHeight - r.y) * lb.scale);
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const char*>(static_cast<Uint32*>(rgba->pixels) + y * rgba->pitch / 4);
            bytes.append(row + 4 * x0, static_cast<size_t>(4 * (x1 - x0)));
        }
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(shot);
        return bytes;
    }
    void Tap(SDL_Keycode key) {
        Key(key, true);
        Frames(1);
        Key(key, false);
        Frames(2);
    }

private:
    TempDir dir_;
    std::unique_ptr<Engine> engine_;
    Backend* backend_ = nullptr;
    std::string problem_;
    std::optional<std::string> renderDriver_;  // the environment's, given back at the end
};

bool Near(SDL_Color a, SDL_Color b, int tol = 6) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Show(SDL_Color c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The gyroscope of a phone held to watch it, not turned: what every scene
// starts with.
const Vec3 kWatching = Quat::Euler(60, 0, 0).EulerAngles();

struct PoseCase {
    const char* name;
    const char* scene;
    const char* next;
    void (*play)(OffscreenGame&);  ///< the keys that solve the level
};

class PoseOfALevel : public testing::TestWithParam<PoseCase> {};

}  // namespace

// A pose made with the emulation keys belongs to the level it was made in:
// the next scene starts with the phone held to watch, upright and face up,
// and the indicator shows it so and fades. (That a key still held acts on is
// the emulator's own test.)
TEST_P(PoseOfALevel, IsNotCarriedIntoTheNextScene) {
    const PoseCase& c = GetParam();
    OffscreenGame game(c.scene);
    ASSERT_EQ(game.problem(), "");
    game.Frames(2);
    c.play(game);
    ASSERT_TRUE(game.RunUntilScene(c.next, 400)) << "the keys solve " << c.scene;
    // The frame that loaded the scene shows the phone at rest, screen lit.
    SDL_Color screen = game.Shown(Renderer::kPhoneCentre);
    EXPECT_TRUE(Near(screen, {56, 189, 248, 255})) << "upright and face up: " << Show(screen);

    game.Frames(1);  // what the new scene's components read in their first frame
    const InputState& in = game.engine().input();
    Vec3 euler = in.GyroAttitude().EulerAngles();
    EXPECT_NEAR(euler.x, kWatching.x, 1e-3);
    EXPECT_NEAR(euler.z < 180 ? euler.z : euler.z - 360, 0, 1e-3) << "not turned in the screen plane";
    EXPECT_NEAR(in.Acceleration().z, -1, 1e-5) << "face up";
    // Half a second after the last key acted the indicator is gone.
    game.Frames(40);
    SDL_Color after = game.Shown(Renderer::kPhoneCentre);
    SDL_Color beside = game.Shown({Renderer::kPhoneBox.x - 4, Renderer::kPhoneCentre.y});
    EXPECT_TRUE(Near(after, beside, 2)) << "faded out at rest: " << Show(after) << ", the scene " << Show(beside);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, PoseOfALevel,
    testing::Values(
        // Level 12: F5 held for a half turn (1.5 s), then let go: turned 180°.
        PoseCase{"TurnedInTwelve", "12", "13",
                 [](OffscreenGame& g) {
                     g.Key(SDLK_F5, true);
                     g.Frames(91);
                     g.Key(SDLK_F5, false);
                 }},
        // Level 16: F6 turns the phone face down.
        PoseCase{"FaceDownInSixteen", "16", "17",
                 [](OffscreenGame& g) {
                     g.Key(SDLK_F6, true);
                     g.Frames(1);
                     g.Key(SDLK_F6, false);
                 }}),
    [](const testing::TestParamInfo<PoseCase>& i) { return std::string(i.param.name); });

// Holding Backspace in a text field erases once when pressed and once more
// with every repeat the keyboard sends, as in any text field; other held
// keys are pressed once, however long they are held.
TEST(TextFieldInAWindow, HeldBackspaceErasesAtTheKeyboardsRepeat) {
    OffscreenGame game("15");
    ASSERT_EQ(game.problem(), "");
    game.Frames(2);
    auto fields = game.engine().world().FindAll<InputField>();
    ASSERT_EQ(fields.size(), 1u);
    InputField& field = *fields[0];
    game.Click(field.rect.Center());
    ASSERT_TRUE(field.Focused());
    game.Frames(1);  // the window starts taking text
    game.Type("forcexyz");
    game.Frames(1);
    ASSERT_EQ(field.text, "forcexyz");

    game.Key(SDLK_BACKSPACE, true);
    game.Frames(1);
    EXPECT_EQ(field.text, "forcexy") << "the press";
    game.Frames(20);
    EXPECT_EQ(field.text, "forcexy") << "held, before the keyboard repeats";
    game.Key(SDLK_BACKSPACE, true, true);
    game.Frames(2);
    EXPECT_EQ(field.text, "forcex") << "the first repeat";
    game.Key(SDLK_BACKSPACE, true, true);
    game.Frames(2);
    EXPECT_EQ(field.text, "force") << "the second repeat";
    game.Key(SDLK_BACKSPACE, false);
    game.Frames(1);
    EXPECT_EQ(field.text, "force");

    // A held arrow key repeats too, but is read as held, not pressed again.
    game.Key(SDLK_UP, true);
    game.Frames(1);
    EXPECT_TRUE(game.engine().input().KeyWentDown(Key::Up));
    game.Key(SDLK_UP, true, true);
    game.Frames(1);
    EXPECT_TRUE(game.engine().input().KeyHeld(Key::Up));
    EXPECT_FALSE(game.engine().input().KeyWentDown(Key::Up)) << "a repeat is no new press";
    game.Key(SDLK_UP, false);

    // The word put right is the answer.
    game.Key(SDLK_RETURN, true);
    game.Frames(1);
    game.Key(SDLK_RETURN, false);
    ASSERT_TRUE(game.RunUntilScene("LAST", 200)) << "\"force\" is accepted";
}

// The frame statistics are a developer's: F1 shows the players the keys and
// nothing else; F9, a key of its own, shows the statistics in a strip of
// their own, with or without the keys, and takes them away again.
TEST(HelpOverlay, FrameStatisticsHaveAKeyOfTheirOwn) {
    OffscreenGame game("3");
    ASSERT_EQ(game.problem(), "");
    game.Frames(90);  // more than a second: the statistics have been counted
    const Rect strip = Renderer::kFiguresBox;
    const Rect help{240, 90, 800, 540};  // the keys' box
    const std::string plainStrip = game.Picture(strip), plainHelp = game.Picture(help);
    ASSERT_FALSE(plainStrip.empty());
    game.Frames(30);
    ASSERT_EQ(game.Picture(strip), plainStrip) << "the level stands still there";

    game.Tap(SDLK_F1);
    const std::string keys = game.Picture(help);
    EXPECT_NE(keys, plainHelp) << "F1 shows the keys";
    EXPECT_EQ(game.Picture(strip), plainStrip) << "but no statistics";
    game.Frames(70);
    EXPECT_EQ(game.Picture(help), keys) << "the keys' box holds nothing that changes as the statistics do";

    game.Tap(SDLK_F9);
    EXPECT_NE(game.Picture(strip), plainStrip) << "F9 shows the statistics";
    EXPECT_EQ(game.Picture(help), keys) << "beside the keys, not among them";

    game.Tap(SDLK_F1);
    EXPECT_EQ(game.Picture(help), plainHelp) << "F1 hides the keys";
    EXPECT_NE(game.Picture(strip), plainStrip) << "the statistics stay";
    game.Tap(SDLK_F9);
    EXPECT_EQ(game.Picture(strip), plainStrip) << "F9 again hides them";
}
