// Levels 5, 19 and 20 on their real scene files: codes typed on the safe's
// keypad, level 5's rate panel, level 20's number and locked keys, the same
// number whatever road leads to level 20, and the solves by replayed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <regex>

#include "game/levels/keypad_levels.h"
#include "platform/audio.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::Obj;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::StartEngine;
using testing_support::TempDir;

namespace {


/// The key a character of a press sequence stands for: a digit, E (enter) or C (reset).
/// W is no key: the player waits until a wrong entry's red moment is over.
std::string KeyId(char c) {
    // The letters must be caught before the general case, which joins the character to "key": '5'
    // gives "key5". W has to be handled by the caller.
    if (c == 'E') return "keyEnter";
    if (c == 'C') return "keyReset";
    return std::string("key") + c;
}

/// Presses the keys of `presses` one frame apart, as a player's clicks would.
void Type(Engine& e, const std::string& presses) {
    // Calls Press on the buttons directly, without the pointer, so where a key lies or what covers
    // it plays no part here.
    for (char c : presses) {
        if (c == 'W') {
            // kWrongShown is in seconds and 60 frames make one. The cast drops a fraction of a
            // frame, and the two added frames carry the wait past the end of the moment.
            RunFrames(e, static_cast<int>(game::KeypadController::kWrongShown * 60) + 2);
            continue;
        }
        Obj(e, KeyId(c)).Get<Button>()->Press();
        // Each press gets its own frame, so callers can count time from it: after "1452E" one
        // frame has passed since the enter.
        RunFrames(e, 1);
    }
}

std::string Display(Engine& e) { return Obj(e, "display").Get<Label>()->text; }
int Plays(Engine& e, const std::string& sound) { return Obj(e, sound).Get<AudioSource>()->PlayCount(); }
long Logged(Engine& e, const std::string& line) {
    const auto& l = e.log().Lines();
    // Compares whole lines, so a longer line that merely contains the text isn't counted.
    return std::count(l.begin(), l.end(), line);
}

// ---------------------------------------------------------------------------
// Codes in levels 5 and 19

struct CodeCase {
    const char* scene;
    const char* presses;  // digits, E for enter, C for reset, W to wait out a wrong entry's moment
    const char* display;  // the display afterwards
    int wrong;            // beeps, and "Wrong" lines
    // Null also means that no "Correct" line and no complete sound are expected.
    const char* next;     // the scene the level completes to, or null
};

// Found by gtest through the argument's type. Without it a failing case would be printed as raw
// bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << "scene " << c.scene << ", keys " << c.presses; }

std::string CodeCaseName(const ::testing::TestParamInfo<CodeCase>& tc) {
    std::string name = std::string("Level") + tc.param.scene + "_" + tc.param.presses;
    // Test names may hold only letters, digits and underscores, and must be unique within the
    // suite. Scene 5 with "152E" becomes Level5_152E, so two cases may not share both scene and
    // presses.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; }),
               name.end());
    return name;
}

class KeypadCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(KeypadCode, OnlyTheExactCodeOpensTheSafe) {
    const CodeCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Type(*e, c.presses);
    const std::string presses = c.presses;
    // Counted from the presses and not from the display, because digits beyond the eighth still
    // click: "1521521521" clicks ten times and shows eight digits.
    const int digits = static_cast<int>(std::count_if(presses.begin(), presses.end(), ::isdigit));
    EXPECT_EQ(Display(*e), c.display);
    EXPECT_EQ(Plays(*e, "clickSound"), digits) << "every digit key clicks";
    EXPECT_EQ(Plays(*e, "beepSound"), c.wrong);
    EXPECT_EQ(Logged(*e, "Wrong"), c.wrong);
    EXPECT_EQ(Logged(*e, "Correct"), c.next ? 1 : 0);
    EXPECT_EQ(Plays(*e, "completeSound"), c.next ? 1 : 0);
    if (c.next) {
        // With the frame Type ran after the enter this makes 53 frames, about 0.88 s, so the old
        // scene must still be active. The ten frames allowed next reach 63 and cross the
        // one-second mark.
        RunFrames(*e, 52);  // 0.9 s after the right enter
        EXPECT_EQ(e->world().ActiveSceneName(), c.scene) << "the safe opens after 1 s, not before";
        EXPECT_TRUE(RunUntilScene(*e, c.next, 10));
    } else {
        // 1.5 s is longer than the delay before a solved level loads, so a completion started by
        // mistake would show as a scene change.
        RunFrames(*e, 90);
        EXPECT_EQ(e->world().ActiveSceneName(), c.scene);
    }
}

// In "15E2E" the first enter finds 15 and is wrong, the 2 is added to make 152, and the second
// enter opens the safe: one beep, then scene 6. The codes of levels 5 and 19 are also tried on
// each other's keypad, where they must fail.
INSTANTIATE_TEST_SUITE_P(
    Codes, KeypadCode,
    ::testing::Values(CodeCase{"5", "152E", "152", 0, "6"},
                      CodeCase{"5", "1522E", "1522", 1, nullptr},
                      CodeCase{"5", "15E", "15", 1, nullptr},
                      CodeCase{"5", "1452E", "1452", 1, nullptr},
                      CodeCase{"5", "E", "", 1, nullptr},
                      // A wrong entry stays on the display, after its red moment
                      // too: the next digit goes after it.
                      CodeCase{"5", "15EW", "15", 1, nullptr},
                      CodeCase{"5", "15E2", "152", 1, nullptr},
                      CodeCase{"5", "15E2E", "152", 1, "6"},
                      CodeCase{"5", "15EW2E", "152", 1, "6"},
                      CodeCase{"5", "1522E2", "15222", 1, nullptr},
                      CodeCase{"5", "1522EC152E", "152", 1, "6"},
                      CodeCase{"5", "15EE", "15", 2, nullptr},
                      CodeCase{"5", "C", "", 0, nullptr},
                      // The display holds eight digits; further keys only click.
                      CodeCase{"5", "1521521521", "15215215", 0, nullptr},
                      CodeCase{"5", "15215215C152E", "152", 0, "6"},
                      CodeCase{"19", "1452E", "1452", 0, "20"},
                      CodeCase{"19", "152E", "152", 1, nullptr},
                      CodeCase{"19", "1522E", "1522", 1, nullptr},
                      CodeCase{"19", "15E", "15", 1, nullptr},
                      CodeCase{"19", "14522E", "14522", 1, nullptr},
                      CodeCase{"19", "145E2E", "1452", 1, "20"}),
    CodeCaseName);

// ---------------------------------------------------------------------------
// A wrong entry, for the eyes: the sound may be off

struct WrongCase {
    const char* scene;
    const char* entry;  // a wrong code
    // 0 ends the waiting loop at once. Level 20 needs 10.05 because its keys are locked for the
    // first ten seconds.
    double keysFrom;    // seconds until the keys answer
    bool soundOff;      // the beep source switched off
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << "scene " << c.scene << ", " << c.entry; }

class WrongEntry : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongEntry, FlashesRedAndShakesForAMomentAndStays) {
    const WrongCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), c.scene);
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    while (e->clock().gameTime < c.keysFrom) RunFrames(*e, 1);
    // Done before the entry, so the colours and the shake have to work without the beep.
    if (c.soundOff) Obj(*e, "beepSound").SetActive(false);
    Label& display = *Obj(*e, "display").Get<Label>();
    Panel& frame = *Obj(*e, "displayFrame").Get<Panel>();
    // Copies, not references: the display and its frame change below, and the end of the test
    // compares them with these values.
    const Color ownText = display.color, ownFrame = frame.color;
    const Rect home = display.rect, frameHome = frame.rect;

    Type(*e, c.entry);
    // Read between the last digit and the enter, so the measured time holds the enter's frame but
    // not the typing.
    const double enteredAt = e->clock().gameTime;
    Type(*e, "E");
    EXPECT_EQ(display.text, c.entry) << "the wrong entry is there to see";
    EXPECT_NE(display.color, ownText);
    EXPECT_NE(frame.color, ownFrame);
    EXPECT_EQ(Logged(*e, "Wrong"), 1);

    float widest = 0;
    // Ends when the text has its own colour again. The three-second limit stops the loop if that
    // colour does not come back.
    while (display.color != ownText && e->clock().gameTime < enteredAt + 3) {
        widest = std::max(widest, std::abs(display.rect.x - home.x));
        // Compares the offsets from each one's own home, since the two rectangles need not start
        // at the same place.
        ASSERT_FLOAT_EQ(frame.rect.x - frameHome.x, display.rect.x - home.x) << "display and frame shake as one";
        ASSERT_FLOAT_EQ(display.rect.y, home.y) << "side to side only";
        RunFrames(*e, 1);
    }
    EXPECT_GT(widest, 4) << "it shakes";
    // Three frames, 0.05 s, of tolerance, because the colour is looked at once per frame and the
    // moment's end can fall between two looks.
    EXPECT_NEAR(e->clock().gameTime - enteredAt, game::KeypadController::kWrongShown, 3.0 / 60);
    EXPECT_EQ(display.text, c.entry) << "the wrong entry stays until Reset or the next digit";
    EXPECT_EQ(display.color, ownText);
    EXPECT_EQ(frame.color, ownFrame);
    // Exact equality: after the shake the rectangles must be back at their starting values, not
    // merely close to them.
    EXPECT_EQ(display.rect, home);
    EXPECT_EQ(frame.rect, frameHome);
    EXPECT_EQ(e->world().ActiveSceneName(), c.scene);
}

// The names use the scene alone, so a scene can appear once in this list. Level 20's entry must
// differ from the number drawn there, which has the same seven-digit form.
INSTANTIATE_TEST_SUITE_P(Keypads, WrongEntry,
                         ::testing::Values(WrongCase{"5", "15", 0, false}, WrongCase{"19", "152", 0, true},
                                           WrongCase{"20", "1234567", 10.05, false}),
                         [](const auto& tc) { return std::string("Level") + tc.param.scene; });

TEST(KeypadLevels, ResetDuringTheWrongMomentClearsAndCalmsTheDisplayAtOnce) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "5");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Label& display = *Obj(*e, "display").Get<Label>();
    const Color own = display.color;
    const Rect home = display.rect;
    Type(*e, "15E");
    // With the frame run after the enter, Reset comes about five frames into the moment.
    RunFrames(*e, 4);  // mid-shake
    Type(*e, "C");
    EXPECT_EQ(display.text, "");
    EXPECT_EQ(display.color, own);
    EXPECT_EQ(display.rect, home);
    Type(*e, "1");
    // A second for anything left over from the wrong entry to act on the new digit, which must
    // stay as typed.
    RunFrames(*e, 60);
    EXPECT_EQ(display.text, "1") << "the ended moment changes nothing later";
}

// ---------------------------------------------------------------------------
// Level 19's cover

void PointerAt(Engine& e, Vec2 at, bool down) {
    // Runs one frame with this pointer state. A click therefore takes two calls, down and then up
    // at the same place.
    testing_support::FrameWith(e, [at, down](InputState& in) {
        in.SetPointer(at);
        in.SetPointerButton(down);
    });
}

/// Drags with the pointer from `from` to `to` in a few steps, then lets go.
void Drag(Engine& e, Vec2 from, Vec2 to) {
    PointerAt(e, from, true);
    // Moves by sixths of the way with the button held. At i = 6 the factor is 1, so the pointer
    // reaches `to` before the release.
    for (int i = 1; i <= 6; ++i) PointerAt(e, from + (to - from) * (static_cast<float>(i) / 6.0f), true);
    PointerAt(e, to, false);
    RunFrames(e, 1);
}

TEST(LevelNineteen, TheCoverLiesOverTheKeypadWhereverItIsDragged) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "19");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Object& cover = Obj(*e, "cover");
    // What comes later in the scene is drawn over what comes before.
    const auto objects = e->world().Objects();
    // An object's index in the list stands for its place in the drawing order, so a greater index
    // means it is drawn on top.
    auto order = [&](const std::string& id) { return std::find(objects.begin(), objects.end(), &Obj(*e, id)) - objects.begin(); };
    for (const char* id : {"display", "displayFrame", "key1", "key2", "key5", "keyReset", "keyEnter", "safe", "code"}) {
        EXPECT_GT(order("cover"), order(id)) << id;
    }
    Panel* plate = cover.Get<Panel>();
    // Stops the test here on a null panel, because the lines below read through the pointer.
    ASSERT_TRUE(plate) << "the cover is drawn with the controls";
    const CameraView cam = e->world().MainCamera();
    const Vec2 key2 = Obj(*e, "key2").Get<Button>()->rect.Center();

    Drag(*e, plate->rect.Center(), key2);
    EXPECT_NEAR(plate->rect.Center().x, key2.x, 1.0f);
    EXPECT_NEAR(plate->rect.Center().y, key2.y, 1.0f);
    // The cover has a position in the world and a rectangle on the screen. Converting the first
    // checks that dragging moved both together.
    Vec2 onScreen = cam.WorldToScreen(cover.transform().Position());
    EXPECT_NEAR(onScreen.x, key2.x, 1.0f) << "the plate is where the cover is";
    // Three world units turned into pixels: at 0.01 units per pixel the plate would be 300 pixels
    // wide.
    EXPECT_NEAR(plate->rect.w, 3.0f / cam.UnitsPerPixel(), 0.5f);

    // A press where the cover lies over a key takes the cover, not the key.
    PointerAt(*e, key2, true);
    PointerAt(*e, key2, false);
    RunFrames(*e, 1);
    EXPECT_EQ(Display(*e), "");
    EXPECT_EQ(Plays(*e, "clickSound"), 0);

    // Starts at key2 because the plate's centre lies there after the first drag. The target is a
    // world point, so the camera has to turn it into a screen position.
    Drag(*e, key2, cam.WorldToScreen({-6, 3.1f, 0}));
    // The same click as before, at the same spot. Only the cover's place has changed, so the
    // different result is due to the cover.
    PointerAt(*e, key2, true);
    PointerAt(*e, key2, false);
    RunFrames(*e, 1);
    EXPECT_EQ(Display(*e), "2") << "moved away, the key answers again";
}

TEST(KeypadLevels, EnterTwiceWithTheCodePlaysTwiceAndLoadsOnceASecondAfterTheFirst) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "19");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Type(*e, "1452E");
    // Puts the second enter about 31 frames after the first, inside the one-second delay.
    RunFrames(*e, 30);
    Type(*e, "E");
    EXPECT_EQ(Plays(*e, "completeSound"), 2);
    EXPECT_EQ(Logged(*e, "Correct"), 2);
    // About 32 frames have passed since the first enter, so 30 more reach 62. The second enter's
    // own second would end near frame 91, too late to explain a load seen here.
    ASSERT_TRUE(RunUntilScene(*e, "20", 30)) << "1 s after the first press";
    // Points at the new scene's keypad. If the second completion loaded scene 20 again this object
    // would go and the reference turn false, while the scene's name would stay the same.
    ObjRef keypad = &Obj(*e, "keypad");
    // Runs past the moment when the second enter's delay would have ended.
    RunFrames(*e, 60);
    EXPECT_TRUE(keypad) << "the second completion ended with scene 19; it loads nothing";
    EXPECT_EQ(e->world().ActiveSceneName(), "20");
}

TEST(KeypadLevels, LevelFiveCodeIsHiddenBehindTheCharacterUntilItWalks) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "5");
    ASSERT_TRUE(e);
    RunFrames(*e, 30);
    Object& code = Obj(*e, "code");
    Object& player = Obj(*e, "player");
    auto covers = [&] {
        Vec3 a = code.transform().Position(), b = player.transform().Position();
        // Within 0.3 world units on both axes counts as covered. Depth is left out.
        return std::abs(a.x - b.x) < 0.3f && std::abs(a.y - b.y) < 0.3f;
    };
    EXPECT_TRUE(covers()) << "the character stands on the code at the start";
    e->input().SetKey(Key::Right, true);
    RunFrames(*e, 40);
    EXPECT_FALSE(covers()) << "walking uncovers it";
}

// ---------------------------------------------------------------------------
// Level 5's rate panel

struct RateCase {
    const char* name;
    int rated;  // "isAppRated" before the level starts
    bool shows;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class LevelFiveRatePanel : public ::testing::TestWithParam<RateCase> {};

TEST_P(LevelFiveRatePanel, ShowsFromTenSecondsWhileUnrated) {
    TempDir dir;
    {
        // The inner block closes this store before the engine opens the same directory, and the
        // value has to be saved by then for the level to find it.
        Store s(dir.path(), nullptr);
        s.Set("isAppRated", GetParam().rated);
        ASSERT_TRUE(s.Save());
    }
    auto e = MakeEngine(dir.str(), "5");
    ASSERT_TRUE(e);
    Object& panel = Obj(*e, "ratePanel");
    // Looks after each frame, so a panel that shows too early and hides again is caught as well.
    while (e->clock().gameTime < 9.95) {
        RunFrames(*e, 1);
        ASSERT_FALSE(panel.ActiveSelf()) << e->clock().gameTime;
    }
    // Six frames are 0.1 s, which carries the clock from about 9.95 to 10.05, just past the limit.
    RunFrames(*e, 6);
    EXPECT_EQ(panel.ActiveSelf(), GetParam().shows);
    // Hides the panel behind the level's back. While unrated the level must switch it on again
    // within one frame; when rated it has to stay hidden.
    panel.SetActive(false);
    RunFrames(*e, 1);
    EXPECT_EQ(panel.ActiveSelf(), GetParam().shows) << "hidden by other means, it is back on the next frame";
}

INSTANTIATE_TEST_SUITE_P(Rated, LevelFiveRatePanel,
                         ::testing::Values(RateCase{"NotRated", 0, true}, RateCase{"Rated", 1, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(KeypadLevels, LevelFiveRatePanelLeavesKeysAndHintFreeAndRatingClosesItForGood) {
    TempDir dir;
    // Clicks by pointer while the panel is up: the keys lie outside it.
    std::string replay = dir.Write("late.replay",
                                   "660 pointer down @key1\n661 pointer up @key1\n"
                                   "664 pointer down @key5\n665 pointer up @key5\n"
                                   "668 pointer down @key2\n669 pointer up @key2\n");
    // The store goes into a subdirectory, apart from the replay file written beside it.
    auto e = MakeEngine((dir.path() / "s").string(), "5", replay);
    ASSERT_TRUE(e);
    // 650 frames are about 10.8 s, so the panel is already up when the replay's first click comes
    // at frame 660.
    RunFrames(*e, 650);
    Object& panel = Obj(*e, "ratePanel");
    ASSERT_TRUE(panel.ActiveSelf());
    // Reaches frame 675, past the last release at 669. The clicks on 1, 5 and 2 must have arrived
    // in that order.
    RunFrames(*e, 25);
    EXPECT_EQ(Display(*e), "152");
    Rect rate = Obj(*e, "rateStrip").Get<Panel>()->rect;
    Rect hint = Obj(*e, "hintPanel").Get<Panel>()->rect;
    // True when one rectangle ends before the other begins vertically, whichever of them comes
    // first.
    EXPECT_TRUE(rate.y >= hint.y + hint.h || hint.y >= rate.y + rate.h) << "an open hint stays readable";

    Obj(*e, "rateNow").Get<Button>()->Press();
    RunFrames(*e, 1);
    EXPECT_EQ(e->store().Get("isAppRated", 0), 1);
    // The panel comes back on the next frame while the player is unrated, so hiding it would not
    // be enough. It stays away because of the stored 1.
    for (int i = 0; i < 30; ++i) {
        RunFrames(*e, 1);
        ASSERT_FALSE(panel.ActiveSelf()) << "a player who has rated is not asked again";
    }
}

// ---------------------------------------------------------------------------
// Level 20

TEST(LevelTwenty, CounterShowsOneDigitAfterThePoint) {
    struct Case {
        float left;
        const char* text;
    };
    // The text is rounded to the nearest tenth, not cut: 9.96 gives 10.0 and 9.94 gives 9.9. So
    // "0.0" can appear with 0.04 s still left.
    for (Case c : {Case{10, "Time until you can click: 10.0"}, Case{9.96f, "Time until you can click: 10.0"},
                   Case{9.94f, "Time until you can click: 9.9"}, Case{5, "Time until you can click: 5.0"},
                   Case{0.04f, "Time until you can click: 0.0"}, Case{0.06f, "Time until you can click: 0.1"}}) {
        EXPECT_EQ(game::LevelTwenty::CounterText(c.left), c.text) << c.left;
    }
}

TEST(LevelTwenty, NumberHasSevenDigitsStartingWithOneToFourForEverySeed) {
    // The last seed needs 48 bits, so seeds wider than 32 bits are covered too.
    for (uint64_t seed : {1ull, 2ull, 3ull, 42ull, 1000ull, 123456789ull, 0xFFFFFFFFFFFFull}) {
        SCOPED_TRACE(seed);
        TempDir dir;
        Options o;
        o.storeDir = dir.str();
        o.scene = "20";
        o.seed = seed;
        auto e = StartEngine(o);
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        const std::string shown = Obj(*e, "number").Get<Label>()->text;
        // regex_match takes the whole string, so an eighth digit or a stray space fails. A first
        // digit of 1 to 4 also rules out a leading zero.
        EXPECT_TRUE(std::regex_match(shown, std::regex("[1-4][0-9]{6}"))) << shown;
        // The number the player reads must be the one the keypad compares with, or the safe could
        // not be opened.
        EXPECT_EQ(shown, Obj(*e, "keypad").Get<game::LevelTwenty>()->Expected());
    }
}

TEST(LevelTwenty, RandomIntegerRangeIncludesItsLowerBoundAndExcludesItsUpper) {
    Random r(7);
    bool seen[3] = {};
    // A fixed seed makes the run repeatable, and with 2000 draws over three values a missing one
    // means a wrong range, not bad luck.
    for (int i = 0; i < 2000; ++i) {
        int v = r.RangeInt(0, 3);
        ASSERT_GE(v, 0);
        // Also guards the array below, which has three places. An assertion that ends the test is
        // needed before the index is used.
        ASSERT_LT(v, 3);
        seen[v] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // An empty range gives its lower bound.
    EXPECT_EQ(r.RangeInt(5, 5), 5);
}

/// What level 20 shows at a moment of its first seconds.
struct LockCase {
    const char* name;
    double at;           // seconds after the scene started
    const char* counter; // the countdown line; "" blank
    bool numberShown;
    bool keysLocked;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LevelTwentyTimeline : public ::testing::TestWithParam<LockCase> {};

TEST_P(LevelTwentyTimeline, NumberCountdownAndLock) {
    const LockCase& c = GetParam();
    TempDir dir;
    auto e = MakeEngine(dir.str(), "20");
    ASSERT_TRUE(e);
    // One frame runs before the clock is looked at, so the case at 0 sees the level after its
    // first frame.
    RunFrames(*e, 1);
    while (e->clock().gameTime < c.at - 1e-6) RunFrames(*e, 1);
    EXPECT_EQ(Obj(*e, "counter").Get<Label>()->text, c.counter);
    EXPECT_EQ(!Obj(*e, "number").Get<Label>()->text.empty(), c.numberShown);
    for (const auto& key : Obj(*e, "keypad").Get<game::LevelTwenty>()->numbers) {
        ASSERT_TRUE(key);
        EXPECT_EQ(key->interactable, !c.keysLocked) << key->object().Id();
    }
}

// The countdown belongs to the time at which the last frame began. At 4.95 s that frame began at
// 296/60 = 4.933, leaving 5.067, shown as 5.1. The number goes at five seconds but the keys stay
// locked until ten.
INSTANTIATE_TEST_SUITE_P(
    Moments, LevelTwentyTimeline,
    ::testing::Values(LockCase{"FirstFrame", 0, "Time until you can click: 10.0", true, true},
                      LockCase{"At2s", 2.0, "Time until you can click: 8.0", true, true},
                      LockCase{"Before5s", 4.95, "Time until you can click: 5.1", true, true},
                      LockCase{"After5s", 5.05, "Time until you can click: 5.0", false, true},
                      LockCase{"Before10s", 9.95, "Time until you can click: 0.1", false, true},
                      LockCase{"After10s", 10.05, "", false, false},
                      LockCase{"Later", 30.0, "", false, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(LevelTwenty, TheCountdownAlwaysHasOneDecimalAndIsBlankFromTenSeconds) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "20");
    ASSERT_TRUE(e);
    const std::regex line("Time until you can click: [0-9]+\\.[0-9]");
    Label* counter = Obj(*e, "counter").Get<Label>();
    // 660 frames are eleven seconds, enough to cross the limit and look at the blank line for a
    // second after it.
    for (int frame = 0; frame < 660; ++frame) {
        double startedAt = e->clock().gameTime;
        RunFrames(*e, 1);
        // A frame starting within 0.0001 s of ten seconds is left unchecked, since adding up frame
        // times can put it on either side of the limit.
        if (startedAt < 10.0 - 1e-4) {
            EXPECT_TRUE(std::regex_match(counter->text, line)) << "at " << startedAt << ": " << counter->text;
        } else if (startedAt > 10.0 + 1e-4) {
            EXPECT_EQ(counter->text, "") << "at " << startedAt;
        }
    }
}

TEST(LevelTwenty, LockedKeysIgnoreClicksThenTheNumberOpensTheSafe) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "20");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    const std::string number = Obj(*e, "keypad").Get<game::LevelTwenty>()->Expected();
    // Eight presses take eight frames, far less than the lock lasts. The code is the right one, so
    // only the lock can keep the safe shut.
    Type(*e, number + "E");  // during the first 10 s: nothing happens
    EXPECT_EQ(Display(*e), "");
    EXPECT_EQ(Plays(*e, "clickSound"), 0);
    EXPECT_EQ(Logged(*e, "Wrong") + Logged(*e, "Correct"), 0);
    while (e->clock().gameTime < 10.05) RunFrames(*e, 1);
    Type(*e, "1234567E");
    EXPECT_EQ(Plays(*e, "beepSound"), 1);
    EXPECT_EQ(Logged(*e, "Wrong"), 1);
    // Reset has to come first: the wrong entry stays on the display, and new digits would be added
    // after it.
    Type(*e, "C" + number + "E");
    EXPECT_EQ(Display(*e), number);
    EXPECT_EQ(Logged(*e, "Correct"), 1);
    // The safe opens a second after the right enter, so 70 frames leave a few to spare.
    EXPECT_TRUE(RunUntilScene(*e, "LAST", 70));
}

std::string NumberOnArrival(Engine& e) {
    // Callers come here straight after the scene is entered, and the label is read once this frame
    // has run.
    RunFrames(e, 1);  // the scene's first frame
    return Obj(e, "number").Get<Label>()->text;
}

TEST(LevelTwenty, ShowsTheSameNumberWhateverTheRoadToIt) {
    // One store for each road, so no run finds progress saved by another.
    TempDir direct, via19, viaMenu;
    auto a = MakeEngine(direct.str(), "20");
    ASSERT_TRUE(a);
    const std::string first = NumberOnArrival(*a);

    // Through level 19, solved by its replay, with the random numbers of its
    // frames drawn on the way.
    auto b = MakeEngine(via19.str(), "19", ReplayPath("level19.replay"));
    ASSERT_TRUE(b);
    // Moves the world's random sequence on by 50 values. The number in level 20 must not depend on
    // how many were drawn before the level began.
    for (int i = 0; i < 50; ++i) b->world().random().Value();
    ASSERT_TRUE(RunUntilScene(*b, "20", 300));
    EXPECT_EQ(NumberOnArrival(*b), first);

    // From the menu's Continue with level 20 saved.
    {
        Store s(viaMenu.path(), nullptr);
        // Has to be saved before the engine starts on this directory, so that the menu's button
        // leads to level 20.
        s.Set("level", 20);
        ASSERT_TRUE(s.Save());
    }
    auto c = MakeEngine(viaMenu.str(), "Menu");
    ASSERT_TRUE(c);
    RunFrames(*c, 30);
    Obj(*c, "startButton").Get<Button>()->Press();
    ASSERT_TRUE(RunUntilScene(*c, "20", 10));
    EXPECT_EQ(NumberOnArrival(*c), first);
}

TEST(LevelTwenty, ARestartDrawsANewNumber) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "20");
    ASSERT_TRUE(e);
    const std::string first = NumberOnArrival(*e);
    RunFrames(*e, 60);
    Obj(*e, "restartButton").Get<Button>()->Press();
    // The scene is called "20" before and after the restart, so its name can't show the reload.
    // The old keypad's reference turning false does.
    ObjRef oldKeypad = &Obj(*e, "keypad");
    for (int i = 0; i < 600 && oldKeypad; ++i) RunFrames(*e, 1);
    ASSERT_FALSE(oldKeypad) << "scene 20 was loaded again";
    const std::string second = NumberOnArrival(*e);
    // The other half of the rule tested above: the first visit gives the same number in each run,
    // but a second load within one run gives another.
    EXPECT_NE(second, first);
    EXPECT_TRUE(std::regex_match(second, std::regex("[1-4][0-9]{6}"))) << second;
}

// ---------------------------------------------------------------------------
// Solves by replayed input on the real scenes

struct SolveCase {
    const char* scene;
    const char* replay;
    const char* next;
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.replay; }

class KeypadSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(KeypadSolve, ReplayOpensTheSafe) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), GetParam().scene, ReplayPath(GetParam().replay));
    ASSERT_TRUE(e);
    // 900 frames are 15 s. Level 20 needs more than eleven of them: ten with locked keys and one
    // before the safe opens.
    EXPECT_TRUE(RunUntilScene(*e, GetParam().next, 900)) << "still in scene " << e->world().ActiveSceneName();
    // Reaching the next scene isn't enough; a replay that gets there after a wrong entry fails
    // here.
    EXPECT_EQ(Logged(*e, "Wrong"), 0);
}

INSTANTIATE_TEST_SUITE_P(LevelSolves, KeypadSolve,
                         ::testing::Values(SolveCase{"5", "level5.replay", "6"}, SolveCase{"19", "level19.replay", "20"},
                                           SolveCase{"20", "level20.replay", "LAST"}),
                         [](const auto& tc) { return std::string("Level") + tc.param.scene; });

}  // namespace
