// Levels 1 and 2 on their real scene files: the door, the countdown, and the
// solves by replayed input, chained from the menu to scene "3".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/components/fall_restart.h"
#include "game/levels/level_one.h"
#include "game/levels/level_two.h"
#include "game/player/player_movement.h"
#include "platform/store.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::RunFrames;
using testing_support::RunGame;
using testing_support::RunUntilScene;
using testing_support::TempDir;

namespace {

TEST(LevelTwo, TheLabelShowsWholeSecondsRoundedToNearest) {
    struct Case {
        float left;
        const char* text;
    };
    for (Case c : {Case{60, "Restart in: 60"}, Case{59.6f, "Restart in: 60"}, Case{59.4f, "Restart in: 59"},
                   Case{0.6f, "Restart in: 1"}, Case{0.4f, "Restart in: 0"}, Case{-0.01f, "Restart in: 0"}}) {
        EXPECT_EQ(game::LevelTwo::TimerText(c.left), c.text) << c.left;
    }
}

TEST(LevelTwo, TheSceneCountsDownOnItsLabel) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "2");
    ASSERT_TRUE(e);
    RunFrames(*e, 24);  // 0.4 s
    auto* label = e->world().FindById("countdown")->Get<Label>();
    EXPECT_EQ(label->text, "Restart in: 60");
    RunFrames(*e, 12);  // 0.6 s
    EXPECT_EQ(label->text, "Restart in: 59");
}

TEST(LevelTwo, TheCountdownBeatsADoorReachedWithLessThanHalfASecondLeft) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "2");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Object* player = e->world().FindById("player");
    auto* level = player->Get<game::LevelTwo>();
    level->time = 0.4f;
    ObjRef oldPlayer = player;
    player->transform().SetPosition(e->world().FindById("door")->transform().Position());
    for (int i = 0; i < 60 && oldPlayer; ++i) {
        RunFrames(*e, 1);
        EXPECT_NE(e->world().ActiveSceneName(), "3");
    }
    EXPECT_FALSE(oldPlayer);  // scene "2" was loaded again
    EXPECT_EQ(e->world().ActiveSceneName(), "2");
    EXPECT_GT(e->world().FindById("player")->Get<game::LevelTwo>()->time, 59.0f);
    RunFrames(*e, 60);
    EXPECT_EQ(e->world().ActiveSceneName(), "2");
    EXPECT_EQ(e->store().Get("level", 0), 0);  // a restart stores nothing
}

TEST(LevelOne, TouchingTheDoorTwicePlaysTwiceAndLoadsOnceHalfASecondLater) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "1");
    ASSERT_TRUE(e);
    RunFrames(*e, 2);
    Object* player = e->world().FindById("player");
    auto* sound = player->Get<AudioSource>();
    Vec3 door = e->world().FindById("door")->transform().Position();
    player->transform().SetPosition(door);
    RunFrames(*e, 3);
    EXPECT_EQ(sound->PlayCount(), 1);
    player->transform().SetPosition({0, -3.5f, 0});
    RunFrames(*e, 3);
    player->transform().SetPosition(door);
    RunFrames(*e, 3);
    EXPECT_EQ(sound->PlayCount(), 2);
    EXPECT_EQ(e->world().ActiveSceneName(), "1");
    EXPECT_TRUE(RunUntilScene(*e, "2", 30));  // 0.5 s after the first touch
}

TEST(LevelOne, TheDoorIsOutOfReachOfAJumpFromTheFloor) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "1");
    ASSERT_TRUE(e);
    RunFrames(*e, 10);
    Object* player = e->world().FindById("player");
    player->transform().SetPosition({4.5f, -3.5f, 0});
    RunFrames(*e, 10);
    float top = -10;
    player->Get<game::PlayerMovement>()->Jumpvoid();  // the jump button
    for (int i = 0; i < 90; ++i) {
        RunFrames(*e, 1);
        top = std::max(top, player->transform().Position().y);
    }
    EXPECT_LT(top - 0.5f, -0.3f);  // the character's feet stay below the ledge's top
    EXPECT_GT(top, -1.5f);        // but the jump is a real one
}

TEST(LevelSolves, LevelOneBySteppingOnDraggedWords) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "1", ReplayPath("level1.replay"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(RunUntilScene(*e, "2", 900)) << "still in scene " << e->world().ActiveSceneName();
}

// The solving replay timed in seconds rather than frames: the same touches
// solve at 30, 60 and 144 frames a second, since walking, jumping and the
// take-off act per physics step.
TEST(LevelSolves, LevelOneAtThirtySixtyAndAHundredFortyFourFramesASecond) {
    std::ifstream in(ReplayPath("level1.replay"));
    std::vector<std::pair<int, std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t space = line.find(' ');
        lines.push_back({std::stoi(line.substr(0, space)), line.substr(space + 1)});
    }
    ASSERT_FALSE(lines.empty());
    for (int hz : {30, 60, 144}) {
        SCOPED_TRACE(std::to_string(hz) + " frames a second");
        // Each line at the frame nearest its time; lines of different frames
        // stay on different frames, so a press and its move are not merged.
        std::string retimed;
        int last = -1, lastSource = -1;
        for (const auto& [frame, what] : lines) {
            int f = static_cast<int>(std::lround(frame * hz / 60.0));
            if (frame == lastSource) f = last;
            else if (f <= last) f = last + 1;
            retimed += std::to_string(f) + " " + what + "\n";
            last = f;
            lastSource = frame;
        }
        TempDir dir;
        knack::Options o;
        o.headless = true;
        o.dt = 1.0 / hz;
        o.scene = "1";
        o.storeDir = dir.str();
        o.replay = dir.Write("retimed.replay", retimed);
        auto e = testing_support::StartEngine(o);
        ASSERT_TRUE(e);
        EXPECT_TRUE(RunUntilScene(*e, "2", 15 * hz)) << "still in scene " << e->world().ActiveSceneName();
    }
}

// A word let go with a gap under it lower than the character is tall rests
// on what is below, so no overhang is left to wedge under; a higher one stays
// where it was let go. A word pushed into the ledge's side settles too.
TEST(LevelOne, AWordLetGoTooLowToPassUnderRestsOnWhatIsBelow) {
    struct Drop {
        float x, y;      // where "myself" (1 unit thick) is let go
        float restsAt;   // its centre afterwards
    };
    for (Drop d : {Drop{-1.0f, -3.1f, -3.5f}, Drop{-1.0f, -2.7f, -3.5f}, Drop{-1.0f, -2.2f, -2.2f},
                   Drop{6.5f, 0.6f, 0.2f}, Drop{4.2f, -2.7f, -3.5f} /* pushed into the ledge's side */}) {
        SCOPED_TRACE(std::to_string(d.x) + ", " + std::to_string(d.y));
        TempDir dir;
        char replay[256];
        std::snprintf(replay, sizeof replay, "5 pointer down @wordMyself\n6 pointer move world %.2f %.2f\n8 pointer up world %.2f %.2f\n",
                      d.x, d.y, d.x, d.y);
        auto e = MakeEngine(dir.str(), "1", dir.Write("drop.replay", replay));
        ASSERT_TRUE(e);
        RunFrames(*e, 12);
        EXPECT_NEAR(e->world().FindById("wordMyself")->transform().Position().y, d.restsAt, 0.03f);
    }
}

// The words rock now and then to show they move, and stop for good once
// one has been picked up; only their drawing turns, never their collider.
TEST(LevelOne, TheWordsRockUntilOneIsPickedUp) {
    TempDir dir;
    std::string replay = dir.Write("pick.replay", "400 pointer down @wordI\n402 pointer up @wordI\n");
    auto e = MakeEngine(dir.str(), "1", replay);
    ASSERT_TRUE(e);
    auto turn = [&](const char* id) { return std::abs(e->world().FindById(id)->transform().EulerAngles().z); };
    float most = 0;
    for (int f = 0; f < 120; ++f) {
        e->Frame();
        most = std::max(most, turn("wordLoveLook"));
        EXPECT_LT(turn("wordLove"), 0.01f);
    }
    EXPECT_GT(most, 2.0f) << "the word never rocked in its first two seconds";
    RunFrames(*e, 290);  // the pick-up at frame 400
    for (int f = 0; f < 600; ++f) {
        e->Frame();
        for (const char* id : {"wordILook", "wordLoveLook", "wordMyselfLook"}) ASSERT_LT(turn(id), 0.01f) << id;
    }
}

// An arrow held into level 1's door is not level 2's: the character there
// stands until the player presses it again (he would walk into the pit).
TEST(LevelOne, AnArrowHeldIntoTheDoorDoesNotWalkTheNextLevel) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "1", dir.Write("hold.replay", "2 key down Right\n"));
    ASSERT_TRUE(e);
    RunFrames(*e, 5);
    e->world().FindById("player")->transform().SetPosition(e->world().FindById("door")->transform().Position());
    ASSERT_TRUE(RunUntilScene(*e, "2", 60));
    RunFrames(*e, 2);
    ASSERT_TRUE(e->input().KeyHeld(knack::Key::Right)) << "still held on the keyboard";
    const float x = e->world().FindById("player")->transform().Position().x;
    RunFrames(*e, 60);
    EXPECT_NEAR(e->world().FindById("player")->transform().Position().x, x, 0.05f) << "he waits";
    testing_support::FrameWith(*e, [](knack::InputState& in) { in.SetKey(knack::Key::Right, false); });
    testing_support::FrameWith(*e, [](knack::InputState& in) { in.SetKey(knack::Key::Right, true); });
    RunFrames(*e, 30);
    EXPECT_GT(e->world().FindById("player")->transform().Position().x, x + 0.3f) << "a new press walks";
}

TEST(LevelSolves, LevelTwoByDrawingABridge) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "2", ReplayPath("level2.replay"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(RunUntilScene(*e, "3", 900)) << "still in scene " << e->world().ActiveSceneName();
}

TEST(LevelSolves, PlaythroughFromTheMenuToSceneThree) {
    TempDir dir;
    std::string dump = (dir.path() / "state.json").string();
    auto r = RunGame({"--headless", "--frames", "1500", "--until-scene", "3", "--replay", ReplayPath("menu_to_3.replay"),
                      "--store", (dir.path() / "store").string(), "--dump-state", dump});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    std::ifstream in(dump);
    auto state = nlohmann::json::parse(in);
    EXPECT_EQ(state["scene"], "3");
    EXPECT_EQ(state["store"]["level"], 3);
    auto stored = RunGame({"--print-store", "--store", (dir.path() / "store").string()});
    EXPECT_NE(stored.out.find("level=3"), std::string::npos) << stored.out;
}

}  // namespace

namespace {

TEST(FallRestart, OnlyTheBottomAndTheSidesLeaveTheView) {
    knack::CameraView view{{0, 0, -10}, 5};  // x from about -8.9 to 8.9
    struct Case {
        knack::Vec3 p;
        bool out;
    };
    for (Case c : {Case{{0, 0, 0}, false}, Case{{0, -5.4f, 0}, false}, Case{{0, -5.6f, 0}, true},
                   Case{{0, 40, 0}, false}, Case{{9.3f, 0, 0}, false}, Case{{9.5f, 0, 0}, true},
                   Case{{-9.5f, 0, 0}, true}}) {
        EXPECT_EQ(game::FallRestart::OutOfView(view, c.p, 0.5f), c.out) << c.p.x << ", " << c.p.y;
    }
}

TEST(FallRestart, ACharacterInThePitOfLevelTwoRestartsTheLevelASecondLater) {
    TempDir dir;
    std::string replay = dir.Write("pit.replay", "0 key down Right\n");
    auto e = MakeEngine(dir.str(), "2", replay);
    ASSERT_TRUE(e);
    knack::Object* first = e->world().FindWithTag("Player");
    ASSERT_NE(first, nullptr);
    double leftView = -1;
    for (int frame = 0; frame < 60 * 8; ++frame) {
        e->Frame();
        knack::Object* now = e->world().FindWithTag("Player");
        if (now != first) {
            ASSERT_GE(leftView, 0) << "restarted before the character left the view";
            EXPECT_NEAR(e->clock().gameTime - leftView, 1.0, 0.05);
            EXPECT_NEAR(now->transform().Position().x, -5.5f, 0.01f) << "back on the left cliff";
            EXPECT_TRUE(e->store().Entries().empty()) << "a restart stores nothing";
            return;
        }
        if (leftView < 0 && game::FallRestart::OutOfView(e->world().MainCamera(), first->transform().Position(), 0))
            leftView = e->clock().gameTime;
    }
    FAIL() << "the level was not restarted; the character is at y=" << first->transform().Position().y;
}

}  // namespace

namespace {

// The up arrow jumps once per press and only from the ground, so no amount of
// walking and pressing it reaches the ledge without the words.
TEST(LevelOne, WalkingAndTheJumpKeyAloneNeverReachTheDoor) {
    struct Try {
        const char* name;
        std::string replay;
    };
    std::string taps = "0 key down Right\n";
    for (int f = 30; f < 3600; f += 4) taps += std::to_string(f) + " key down Up\n" + std::to_string(f + 2) + " key up Up\n";
    std::vector<std::pair<int, std::string>> events;
    for (int f = 0; f < 3600; f += 90) {
        events.push_back({f, "key down Right"});
        events.push_back({f + 45, "key up Right"});
        events.push_back({f + 46, "key down Left"});
        events.push_back({f + 60, "key up Left"});
        for (int tap : {20, 33, 70}) {
            events.push_back({f + tap, "key down Up"});
            events.push_back({f + tap + 1, "key up Up"});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string rocking;
    for (const auto& [f, what] : events) rocking += std::to_string(f) + " " + what + "\n";
    const Try tries[] = {
        {"holding right and up", "0 key down Right\n0 key down Up\n"},
        {"tapping up every four frames", taps},
        {"rocking under the ledge with double taps", rocking},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        std::string replay = dir.Write("try.replay", t.replay);
        auto e = MakeEngine(dir.str(), "1", replay);
        ASSERT_TRUE(e);
        EXPECT_FALSE(RunUntilScene(*e, "2", 3600)) << "the door was reached without the words";
    }
}

TEST(PlayerMovement, AfterManyLandingsTheCameraIsExactlyWhereTheSceneHasIt) {
    TempDir dir;
    std::string jumps;
    for (int f = 20; f < 20 + 12 * 70; f += 70) jumps += std::to_string(f) + " key down Up\n" + std::to_string(f + 1) + " key up Up\n";
    auto e = MakeEngine(dir.str(), "1", dir.Write("jumps.replay", jumps));
    ASSERT_TRUE(e);
    knack::Object* camera = e->world().FindById("camera");
    ASSERT_NE(camera, nullptr);
    const knack::Vec3 rest = camera->transform().Position();
    bool moved = false;
    for (int f = 0; f < 20 + 12 * 70 + 60; ++f) {
        e->Frame();
        moved = moved || !(camera->transform().Position() == rest);
    }
    EXPECT_TRUE(moved) << "the landings shook the camera";
    EXPECT_EQ(camera->transform().Position(), rest);
}

}  // namespace
