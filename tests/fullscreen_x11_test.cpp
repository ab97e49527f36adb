// Full screen in a real X window: the game on its own Xvfb display, driven by
// xdotool, with and without a window manager. Skipped where Xvfb or xdotool
// (or openbox, for its case) is not installed; scripts/setup.sh installs them.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/window.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

bool Installed(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The start of each script: the arguments (the test's folder first, the
// game second), then a fresh Xvfb of its own, whose display number it writes
// into the folder, as DISPLAY.
std::string XScript(const std::string& arguments, const std::string& rest) {
    return "#!/bin/bash\n" + arguments + "\n" +
           R"sh(Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$dir/display")"
)sh" + rest;
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};
/// Reads xdotool's "x y w h" line of `name` in the script's results.
Geometry GeometryOf(const std::string& results, const std::string& name) {
    Geometry g;
    std::istringstream in(results);
    std::string word;
    while (in >> word) {
        if (word == name + ":") {
            in >> g.x >> g.y >> g.w >> g.h;
            break;
        }
    }
    return g;
}

// The game on a fresh display: F11 three times (full, back, full again),
// then the window is closed while full screen. Each placement is read from
// the X server itself, not from what SDL believes.
const std::string kScript = XScript(R"sh(dir="$1"; game="$2"; wm="$3"; drawing="$4"
[ "$drawing" = opengl ] && export SDL_RENDER_DRIVER=opengl)sh",
    R"sh(if [ "$wm" = openbox ]; then openbox >/dev/null 2>&1 & wmpid=$!; sleep 1; fi
SDL_AUDIODRIVER=dummy "$game" --store "$dir/store" --screenshot "$dir/shot.png" >/dev/null 2>"$dir/err" &
game_pid=$!
geometry() {
  # The window's drawing area as the X server has it: x y w h.
  xwininfo -id "$W" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'
}
W=$(timeout 10 xdotool search --sync --name "Twenty Tricks" | head -1)
sleep 1
echo "start: $(geometry)"
xdotool key --window "$W" F11; sleep 1.2; echo "full: $(geometry)"
xdotool key --window "$W" F11; sleep 1.2; echo "back: $(geometry)"
xdotool key --window "$W" F11; sleep 1.2; echo "again: $(geometry)"
kill -TERM $game_pid; wait $game_pid
[ -n "$wmpid" ] && kill $wmpid
kill $xvfb; wait $xvfb 2>/dev/null
)sh");

// A window manager or none, and how the window draws: the choice made for
// Xvfb (no GPU: SDL's software renderer) or OpenGL named by the user.
struct XCase {
    const char* wm;
    const char* drawing;
};
class FullScreenInX : public testing::TestWithParam<XCase> {};

}  // namespace

TEST_P(FullScreenInX, DrawingFollowsTheWindowAndTheWindowedPlaceIsRemembered) {
    const std::string wm = GetParam().wm;
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
        if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    if (wm == "openbox" && !Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    TempDir dir;
    std::string script = dir.Write("fullscreen.sh", kScript);
    std::string results = (dir.path() / "results").string();
    std::string cmd = "bash " + script + " " + dir.str() + " " + PUZZLE_BINARY + " " + wm + " " + GetParam().drawing + " > " + results;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string out = ReadAll(results);
    SCOPED_TRACE(out + ReadAll(dir.path() / "err"));

    Geometry start = GeometryOf(out, "start"), full = GeometryOf(out, "full"), back = GeometryOf(out, "back"),
             again = GeometryOf(out, "again");
    ASSERT_EQ(start.w, 1280);
    EXPECT_EQ(start.h, 720);
    for (Geometry g : {full, again}) {
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(g.w, 1600) << "the window covers the display";
        EXPECT_EQ(g.h, 900);
    }
    EXPECT_EQ(back.w, 1280) << "toggling back gives the windowed size again";
    EXPECT_EQ(back.h, 720);
    EXPECT_EQ(back.x, start.x) << "and its place";
    EXPECT_EQ(back.y, start.y);

    // The last picture, taken in full screen, is drawn for the real window.
    SDL_Surface* shot = IMG_Load((dir.path() / "shot.png").string().c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 1600);
    EXPECT_EQ(shot->h, 900);
    SDL_FreeSurface(shot);

    // Closed in full screen: the windowed placement is what is remembered.
    auto saved = knack::ParseWindowState(ReadAll(dir.path() / "store" / "window.txt"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->fullscreen);
    EXPECT_EQ(saved->w, 1280);
    EXPECT_EQ(saved->h, 720);
    EXPECT_LT(saved->x + saved->w, 1600 + 1) << "on the display";
    EXPECT_LT(saved->y + saved->h, 900 + 1);
}

INSTANTIATE_TEST_SUITE_P(Desktop, FullScreenInX,
                         testing::Values(XCase{"none", "chosen"}, XCase{"openbox", "chosen"},
                                         XCase{"none", "opengl"}),
                         [](const testing::TestParamInfo<XCase>& i) {
                             std::string wm = std::string(i.param.wm) == "none" ? "NoWindowManager" : "Openbox";
                             return wm + (std::string(i.param.drawing) == "opengl" ? "OpenGl" : "");
                         });

namespace {

// A FIFO where the window's placement is kept must not hold up a windowed
// start or its quit: it is read as a regular file only and replaced on save.
TEST(Desktop, AFifoAsTheWindowFileNeitherBlocksTheStartNorTheQuit) {
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "store");
    const std::string fifo = (dir.path() / "store" / "window.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string script = dir.Write("fifo.sh", XScript(R"sh(dir="$1"; game="$2")sh",
    R"sh(# Under the sanitizers a windowed run reports the system GL and D-Bus
# libraries' own leaks at exit; what matters here is that it ends.
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy timeout 20 "$game" --store "$dir/store" --frames 20 >/dev/null 2>&1
code=$?
kill $xvfb; wait $xvfb 2>/dev/null
exit $code
)sh"));
    std::string cmd = "bash " + script + " " + dir.str() + " " + PUZZLE_BINARY;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the windowed run did not end by itself (124: it hung)";
    EXPECT_TRUE(knack::ParseWindowState(ReadAll(fifo)).has_value()) << "the quit saved a placement in its place";
}

// On a display with no GPU (Xvfb) the window draws with SDL's software
// renderer, the one the headless runs use: a level screen in the window is
// the headless screenshot, but for a step or two of colour where translucent
// edges blend onto the window's opaque pixels. Drawn by the software OpenGL
// driver instead, edges differ by up to three quarters of the range.
TEST(Desktop, AWindowWithoutAGpuShowsTheHeadlessPicture) {
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string script = dir.Write("window.sh", XScript(R"sh(dir="$1"; game="$2")sh",
    R"sh(ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy timeout 20 "$game" --store "$dir/window" --scene 3 --frames 30 \
  --screenshot "$dir/window.png" >/dev/null 2>&1
code=$?
kill $xvfb; wait $xvfb 2>/dev/null
exit $code
)sh"));
    ASSERT_EQ(std::system(("bash " + script + " " + dir.str() + " " + PUZZLE_BINARY).c_str()), 0);
    std::string headless = "\"" + std::string(PUZZLE_BINARY) + "\" --headless --store " + dir.str() +
                           "/headless --scene 3 --frames 30 --screenshot " + dir.str() + "/headless.png >/dev/null 2>&1";
    ASSERT_EQ(std::system(headless.c_str()), 0);

    SDL_Surface* a = IMG_Load((dir.path() / "window.png").string().c_str());
    SDL_Surface* b = IMG_Load((dir.path() / "headless.png").string().c_str());
    ASSERT_TRUE(a && b) << IMG_GetError();
    SDL_Surface* wa = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* wb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_EQ(wa->w, wb->w);
    ASSERT_EQ(wa->h, wb->h);
    int worst = 0;
    for (int y = 0; y < wa->h; ++y) {
        const auto* pa = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(wa->pixels) + y * wa->pitch);
        const auto* pb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(wb->pixels) + y * wb->pitch);
        for (int x = 0; x < wa->w; ++x) {
            for (int shift : {0, 8, 16}) {
                worst = std::max(worst, std::abs(static_cast<int>((pa[x] >> shift) & 0xff) -
                                                 static_cast<int>((pb[x] >> shift) & 0xff)));
            }
        }
    }
    EXPECT_LE(worst, 3) << "largest difference of a colour channel, of 255";
    for (SDL_Surface* s : {a, b, wa, wb}) SDL_FreeSurface(s);
}

}  // namespace
