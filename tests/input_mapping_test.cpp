// Window positions to game-view pixels and world units across window sizes,
// the remembered window placement, how the window is drawn, the desktop's
// phone-motion keys, and quick taps in the input state.
#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sdl_backend.h"
#include "engine/window.h"

using namespace knack;

// A key, the pointer or a finger pressed and released within one frame (a
// quick tap, as xdotool's `key` sends it) reads as pressed and held in that
// frame, and as released in the next; a press that lasts frames is unchanged.
TEST(InputState, ATapWithinOneFrameIsAPressHeldForThatFrame) {
    struct Seen {
        bool down, held, up;
    };
    struct Case {
        const char* what;
        std::function<void(InputState&, bool)> set;  // press (true) or release
        std::function<Seen(const InputState&)> read;
    };
    const Case cases[] = {
        {"key", [](InputState& s, bool on) { s.SetKey(Key::Up, on); },
         [](const InputState& s) { return Seen{s.KeyWentDown(Key::Up), s.KeyHeld(Key::Up), s.KeyWentUp(Key::Up)}; }},
        {"pointer", [](InputState& s, bool on) { s.SetPointerButton(on); },
         [](const InputState& s) { return Seen{s.PointerWentDown(), s.PointerHeld(), s.PointerWentUp()}; }},
        {"touch", [](InputState& s, bool on) { on ? s.TouchDown(3, {5, 5}) : s.TouchUp(3, {5, 5}); },
         [](const InputState& s) {
             const Touch* t = s.Touches().empty() ? nullptr : &s.Touches()[0];
             return Seen{t && t->phase == TouchPhase::Began, t && t->phase != TouchPhase::Ended, t && t->phase == TouchPhase::Ended};
         }},
    };
    for (const Case& c : cases) {
        InputState s;
        s.BeginFrame();
        c.set(s, true);
        c.set(s, false);
        Seen tap = c.read(s);
        EXPECT_TRUE(tap.down && tap.held && !tap.up) << c.what;
        s.BeginFrame();
        Seen after = c.read(s);
        EXPECT_TRUE(!after.down && !after.held && after.up) << c.what;
        s.BeginFrame();
        Seen later = c.read(s);
        EXPECT_TRUE(!later.down && !later.held && !later.up) << c.what;

        // Down, up and down again in one frame: one press, still held.
        c.set(s, true);
        c.set(s, false);
        c.set(s, true);
        s.BeginFrame();
        Seen stillHeld = c.read(s);
        EXPECT_TRUE(!stillHeld.down && stillHeld.held && !stillHeld.up) << c.what;

        // A release in a later frame than the press is at once.
        c.set(s, false);
        Seen released = c.read(s);
        EXPECT_TRUE(!released.held && released.up) << c.what;
    }
}

TEST(InputMapping, WindowPositionsMapIntoTheLetterboxedGameView) {
    struct Case { int w, h; Vec2 window; Vec2 view; Vec2 world; };
    // The default camera shows 10 units of height: 72 game-view pixels a unit.
    const Case cases[] = {
        {1280, 720, {0, 0}, {0, 720}, {-8.8889f, 5}},
        {1280, 720, {640, 360}, {640, 360}, {0, 0}},
        {1280, 720, {1280, 720}, {1280, 0}, {8.8889f, -5}},
        {1920, 1080, {960, 540}, {640, 360}, {0, 0}},
        {1920, 1080, {0, 1080}, {0, 0}, {-8.8889f, -5}},
        {2560, 1440, {640, 360}, {320, 540}, {-4.4444f, 2.5f}},
        // Tall window: bars above and below (1000 wide shows 562.5 high, from 218.75).
        {1000, 1000, {500, 218.75f}, {640, 720}, {0, 5}},
        {1000, 1000, {0, 781.25f}, {0, 0}, {-8.8889f, -5}},
        {1000, 1000, {500, 100}, {640, 872}, {0, 7.1111f}},  // on the top bar: outside the view
        // Wide window: bars left and right (300 high shows 533.3 wide, from 133.3).
        {800, 300, {400, 150}, {640, 360}, {0, 0}},
        {800, 300, {133.3333f, 0}, {0, 720}, {-8.8889f, 5}},
    };
    CameraView cam;
    for (const Case& c : cases) {
        Vec2 v = WindowToGameView(c.window, c.w, c.h);
        EXPECT_NEAR(v.x, c.view.x, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(v.y, c.view.y, 0.01) << c.w << "x" << c.h;
        Vec3 w = cam.ScreenToWorld(v);
        EXPECT_NEAR(w.x, c.world.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(w.y, c.world.y, 1e-3) << c.w << "x" << c.h;
    }
}

TEST(InputMapping, LetterboxAgreesWithSdlsLogicalSize) {
    // SDL draws the game view where we map pointer positions to.
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {1000, 1000}, {800, 300}, {1366, 768}, {720, 1280}}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        SDL_RenderSetLogicalSize(r, 1280, 720);
        SDL_Rect vp;
        float sx = 0, sy = 0;
        SDL_RenderGetViewport(r, &vp);
        SDL_RenderGetScale(r, &sx, &sy);
        Letterbox b = LetterboxFor(w, h);
        EXPECT_NEAR(b.scale, sx, 1e-4) << w << "x" << h;
        EXPECT_NEAR(b.x, static_cast<float>(vp.x) * sx, 1.0) << w << "x" << h;
        EXPECT_NEAR(b.y, static_cast<float>(vp.y) * sy, 1.0) << w << "x" << h;
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
    }
}

TEST(InputMapping, LogicalPositionsFlipToYUp) {
    EXPECT_EQ(LogicalToGameView({0, 0}), (Vec2{0, 720}));
    EXPECT_EQ(LogicalToGameView({1280, 720}), (Vec2{1280, 0}));
}

TEST(WindowState, RoundTripsAndRefusesDamagedFiles) {
    WindowState s{100, 50, 1600, 900, true};
    EXPECT_EQ(ParseWindowState(FormatWindowState(s)), s);
    for (const char* bad : {"", "1 2 3", "0 0 10 10 0", "0 0 1280 720 7", "a b c d e", "0 0 99999 720 0"}) {
        EXPECT_FALSE(ParseWindowState(bad).has_value()) << bad;
    }
}

TEST(MotionEmulation, ShakeTiltTurnAndTurnOver) {
    MotionEmulator m;
    InputState in;
    m.Step(1.0f / 60, in);
    EXPECT_NEAR(in.Acceleration().z, -1, 1e-5) << "a phone lying still";
    EXPECT_TRUE(in.GyroPresent());

    // Shake: a jolt above 3.2 g for a few frames, then calm again.
    m.Shake();
    int strong = 0;
    for (int i = 0; i < 20; ++i) {
        m.Step(1.0f / 60, in);
        if (in.Acceleration().Length() > 3.2f) ++strong;
    }
    EXPECT_GE(strong, 3);
    EXPECT_LE(strong, 10);
    EXPECT_LT(in.Acceleration().Length(), 1.5f);

    // A held tilt key leans the phone about 17 degrees: 0.3 g sideways,
    // reached within half a second.
    m.SetTiltLeft(true);
    for (int i = 0; i < 30; ++i) m.Step(1.0f / 60, in);
    EXPECT_NEAR(in.Acceleration().x, -0.3f, 0.01f);
    m.SetTiltLeft(false);
    m.SetTiltRight(true);
    for (int i = 0; i < 30; ++i) m.Step(1.0f / 60, in);
    EXPECT_NEAR(in.Acceleration().x, 0.3f, 0.01f);
    m.SetTiltRight(false);

    // Turning in the screen plane: 120 degrees a second while held.
    m.SetTurning(1);
    for (int i = 0; i < 45; ++i) m.Step(1.0f / 60, in);
    m.SetTurning(0);
    EXPECT_NEAR(in.GyroAttitude().EulerAngles().z, 90, 0.5);

    m.Reset();
    m.TurnOver();
    for (int i = 0; i < 60; ++i) m.Step(1.0f / 60, in);
    EXPECT_NEAR(m.OverDegrees(), 180, 1e-3);
    EXPECT_NEAR(in.Acceleration().z, 1, 1e-3) << "face down, gravity comes through the back";
}

// The indicator is not shown before a key acts, shows in full while the
// phone is away from rest (turning back included), and once it is at rest
// fades out within half a second, saying so. After a scene load the phone
// reads at rest at once and the indicator fades the same way.
TEST(MotionEmulation, IndicatorFadesOnceThePhoneIsBackAtRest) {
    const float dt = 1.0f / 60;
    MotionEmulator m;
    InputState in;
    for (int i = 0; i < 30; ++i) m.Step(dt, in);
    EXPECT_EQ(m.IndicatorStrength(), 0) << "nothing shown before a key acts";

    m.TurnOver();
    for (int i = 0; i < 60; ++i) {
        m.Step(dt, in);
        ASSERT_EQ(m.IndicatorStrength(), 1) << "turning over, frame " << i;
    }
    m.TurnOver();
    int frames = 0;
    while (!m.Describe().empty() && frames < 120) {
        m.Step(dt, in);
        ++frames;
        ASSERT_EQ(m.IndicatorStrength(), 1) << "turning back, frame " << frames;
    }
    ASSERT_EQ(m.Describe(), "");
    // At rest: fading, frame by frame, and gone within the fade's time.
    float before = m.IndicatorStrength();
    int fading = 0;
    while (m.IndicatorStrength() > 0 && fading < 120) {
        m.Step(dt, in);
        ++fading;
        EXPECT_LT(m.IndicatorStrength(), before);
        EXPECT_EQ(m.Caption(), "at rest");
        before = m.IndicatorStrength();
    }
    EXPECT_LE(fading, static_cast<int>(MotionEmulator::kFadeSeconds / dt) + 1);
    EXPECT_GE(fading, static_cast<int>(MotionEmulator::kFadeSeconds / dt) - 1);

    // Face down and turned, then a scene load: the first step reads the
    // phone held to watch, face up, and the indicator fades from there.
    m.TurnOver();
    m.SetTurning(1);
    for (int i = 0; i < 60; ++i) m.Step(dt, in);
    m.SetTurning(0);
    m.SceneLoaded();
    m.Step(dt, in);
    EXPECT_EQ(m.Describe(), "");
    EXPECT_NEAR(in.Acceleration().z, -1, 1e-6);
    Vec3 euler = in.GyroAttitude().EulerAngles();
    EXPECT_NEAR(euler.x, 60, 1e-3);
    EXPECT_NEAR(std::fmod(euler.z + 180, 360) - 180, 0, 1e-3);
    EXPECT_GT(m.IndicatorStrength(), 0.9f);
    EXPECT_LT(m.IndicatorStrength(), 1);
}

namespace {
struct PhoneKeysCase {
    const char* name;
    void (*keys)(MotionEmulator&);
    const char* shown;  // what the phone indicator names after half a second
};
class PhoneIndicatorText : public ::testing::TestWithParam<PhoneKeysCase> {};
}  // namespace

// The indicator names what the keys do while they act, and nothing at rest.
TEST_P(PhoneIndicatorText, NamesWhatTheKeysDo) {
    MotionEmulator m;
    InputState in;
    GetParam().keys(m);
    for (int i = 0; i < 30; ++i) m.Step(1.0f / 60, in);
    EXPECT_EQ(m.Describe(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, PhoneIndicatorText,
    ::testing::Values(PhoneKeysCase{"AtRest", [](MotionEmulator&) {}, ""},
                      PhoneKeysCase{"F2Shake", [](MotionEmulator& m) { m.Shake(); }, "shake"},
                      PhoneKeysCase{"F3TiltLeft", [](MotionEmulator& m) { m.SetTiltLeft(true); }, "tilt left"},
                      PhoneKeysCase{"F4TiltRight", [](MotionEmulator& m) { m.SetTiltRight(true); }, "tilt right"},
                      PhoneKeysCase{"F5Turning", [](MotionEmulator& m) { m.SetTurning(1); }, "turning"},
                      PhoneKeysCase{"F5ReleasedStaysTurned",
                                    [](MotionEmulator& m) {
                                        m.SetTurning(1);
                                        InputState in;
                                        for (int i = 0; i < 45; ++i) m.Step(1.0f / 60, in);
                                        m.SetTurning(0);
                                    },
                                    "turned 90\u00b0"},
                      PhoneKeysCase{"F6FaceDown", [](MotionEmulator& m) { m.TurnOver(); }, "face down"},
                      PhoneKeysCase{"F7BackAtRest",
                                    [](MotionEmulator& m) {
                                        m.TurnOver();
                                        m.SetTiltLeft(true);
                                        m.Reset();
                                    },
                                    ""},
                      PhoneKeysCase{"NextSceneStartsAtRest",
                                    [](MotionEmulator& m) {
                                        m.TurnOver();
                                        m.SetTurning(1);
                                        InputState in;
                                        for (int i = 0; i < 45; ++i) m.Step(1.0f / 60, in);
                                        m.SetTurning(0);
                                        m.Shake();
                                        m.SceneLoaded();
                                    },
                                    ""},
                      PhoneKeysCase{"NextSceneWithF3StillHeld",
                                    [](MotionEmulator& m) {
                                        m.TurnOver();
                                        m.SetTiltLeft(true);
                                        InputState in;
                                        for (int i = 0; i < 45; ++i) m.Step(1.0f / 60, in);
                                        m.SceneLoaded();
                                    },
                                    "tilt left"}),
    [](const ::testing::TestParamInfo<PhoneKeysCase>& i) { return std::string(i.param.name); });

namespace {
struct ClampCase {
    const char* name;
    WindowState remembered;
    WindowState opens;
};
class RememberedWindow : public ::testing::TestWithParam<ClampCase> {};
// Two displays side by side: 1600x900 at the origin, 1280x1024 to its right.
const std::vector<DisplayArea> kDisplays = {{0, 0, 1600, 900}, {1600, 0, 1280, 1024}};
}  // namespace

// A remembered window opens wholly on a display that is still there.
TEST_P(RememberedWindow, OpensWhollyOnAVisibleDisplay) {
    EXPECT_EQ(ClampToDisplays(GetParam().remembered, kDisplays), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, RememberedWindow,
    ::testing::Values(ClampCase{"OnScreenStays", {100, 80, 1280, 720, false}, {100, 80, 1280, 720, false}},
                      ClampCase{"CentredStaysCentred", {0, 0, 1280, 720, true}, {0, 0, 1280, 720, true}},
                      ClampCase{"PartlyOffTheRightEdgeOfTheLastDisplay", {2000, 500, 1280, 720, false},
                                {1600, 304, 1280, 720, false}},
                      ClampCase{"OnAMonitorThatIsGone", {5000, 4000, 1280, 720, false}, {320, 180, 1280, 720, false}},
                      ClampCase{"LargerThanItsDisplay", {10, 10, 2400, 1400, false}, {0, 0, 1600, 900, false}},
                      ClampCase{"AboveTheTop", {300, -200, 800, 600, false}, {300, 0, 800, 600, false}},
                      ClampCase{"MostlyOnTheSecond", {1500, 100, 800, 600, false}, {1600, 100, 800, 600, false}}),
    [](const ::testing::TestParamInfo<ClampCase>& i) { return std::string(i.param.name); });

namespace {
struct DrawingCase {
    const char* name;
    DisplayFacts facts;
    WindowDrawing drawing;
};
class WindowDrawingChoice : public ::testing::TestWithParam<DrawingCase> {};
}  // namespace

// The window draws in software only where the 3D driver could only be a
// software one, and a renderer the user names always wins.
TEST_P(WindowDrawingChoice, SoftwareOnlyWhereTheGpuCannotBeReached) {
    EXPECT_EQ(ChooseWindowDrawing(GetParam().facts), GetParam().drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowDrawingChoice,
    ::testing::Values(
        DrawingCase{"XServerWithDri", {"x11", "", "", true}, WindowDrawing::Accelerated},
        DrawingCase{"XServerWithoutDri", {"x11", "", "", false}, WindowDrawing::Software},
        DrawingCase{"XServerNotAsked", {"x11", "", "", std::nullopt}, WindowDrawing::Accelerated},
        DrawingCase{"Wayland", {"wayland", "", "", std::nullopt}, WindowDrawing::Accelerated},
        DrawingCase{"MesaToldToDrawInSoftware", {"x11", "", "true", true}, WindowDrawing::Software},
        DrawingCase{"MesaToldNotTo", {"x11", "", "0", true}, WindowDrawing::Accelerated},
        DrawingCase{"OpenGlNamedOnAServerWithoutDri", {"x11", "opengl", "", false}, WindowDrawing::Accelerated},
        DrawingCase{"SoftwareNamedOnAServerWithDri", {"x11", "Software", "", true}, WindowDrawing::Software}),
    [](const ::testing::TestParamInfo<DrawingCase>& i) { return std::string(i.param.name); });

// A window's pixels made present ahead of the first frame: every page of the
// block is present afterwards, what it held before is still there, and what
// the drawing thread wrote meanwhile is kept. The block starts and ends off
// a page's edge, as a surface's pixels may.
TEST(PagesAhead, MakesTheBlockPresentAndKeepsWhatItHoldsAndWhatIsWrittenMeanwhile) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = 300;
    void* map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(map);
    unsigned char* block = bytes + 100;
    const size_t size = pages * page - 300;
    for (size_t i = 0; i < size; i += 7 * page) block[i] = static_cast<unsigned char>(1 + i % 251);  // held before
    {
        PagesAhead ahead;
        ahead.Start(block, size);
        for (size_t i = 3 * page; i < size; i += 7 * page) block[i] = static_cast<unsigned char>(2 + i % 249);  // meanwhile
        ahead.Wait();
    }
    std::vector<unsigned char> present(pages);
    ASSERT_EQ(mincore(map, pages * page, present.data()), 0);
    size_t missing = 0;
    for (unsigned char p : present) missing += (p & 1) ? 0 : 1;
    EXPECT_EQ(missing, 0u);
    for (size_t i = 0; i < size; i += 7 * page) EXPECT_EQ(block[i], 1 + i % 251) << i;
    for (size_t i = 3 * page; i < size; i += 7 * page) EXPECT_EQ(block[i], 2 + i % 249) << i;
    munmap(map, pages * page);

    PagesAhead none;
    none.Start(nullptr, 0);  // nothing to make present
    none.Wait();
}
