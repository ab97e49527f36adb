// The game binary as support and tests use it: headless runs, replays,
// --set / --print-store, --until-scene, and bad input of every kind.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/replay.h"
#include "platform/store.h"
#include "support/test_support.h"

using testing_support::RunGame;
using testing_support::TempDir;

namespace {

const char* const kPressStart =
    "# press the menu's start button\n"
    "10 pointer down @startButton\n"
    "12 pointer up @startButton\n";

TEST(Cli, MenuRunsHeadlessAndLogsTheStoredLevel) {
    TempDir dir;
    auto r = RunGame({"--headless", "--frames", "60", "--store", dir.str()});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{"0", "Game open: 1, remind rating: 3, is app rated: False"}));
}

TEST(Cli, PressingStartReachesTheSavedLevel) {
    TempDir dir;
    std::string replay = dir.Write("start.replay", kPressStart);
    std::string store = dir.str() + "/store";
    auto fresh = RunGame({"--headless", "--frames", "120", "--store", store, "--replay", replay, "--until-scene", "1"});
    EXPECT_EQ(fresh.exitCode, knack::ExitCode::Ok) << fresh.err;
    EXPECT_EQ(fresh.Lines(),
              (std::vector<std::string>{"0", "Game open: 1, remind rating: 3, is app rated: False", "Added 1"}));

    auto saved = RunGame({"--headless", "--frames", "120", "--store", store, "--set", "level=5", "--replay", replay,
                          "--until-scene", "5"});
    EXPECT_EQ(saved.exitCode, knack::ExitCode::Ok) << saved.err;
    EXPECT_EQ(saved.Lines(),
              (std::vector<std::string>{"5", "Game open: 2, remind rating: 3, is app rated: False", "5"}));
    auto print = RunGame({"--print-store", "--store", store});
    EXPECT_EQ(print.out, "gameOpenCounter=2\nlevel=5\n");
}

TEST(Cli, UntilSceneFailsClearlyWhenTheFramesRunOut) {
    TempDir dir;
    auto r = RunGame({"--headless", "--frames", "10", "--store", dir.str(), "--until-scene", "3"});
    EXPECT_EQ(r.exitCode, knack::ExitCode::NotReached);
    EXPECT_NE(r.err.find("scene \"3\" was not reached within 10 frames"), std::string::npos) << r.err;
}

TEST(Cli, DumpStateShowsSceneObjectsAndControls) {
    TempDir dir;
    std::string out = dir.str() + "/state.json";
    auto r = RunGame({"--headless", "--frames", "2", "--store", dir.str(), "--scene", "LAST", "--dump-state", out});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"scene\": \"LAST\""), std::string::npos);
    EXPECT_NE(text.find("\"text\": \"You finished the game!\""), std::string::npos);
}

struct BadRun {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class CliErrors : public ::testing::TestWithParam<BadRun> {};

TEST_P(CliErrors, RefuseWithOneClearLineAndNonZeroExit) {
    TempDir dir;
    std::vector<std::string> args = {"--headless", "--frames", "5", "--store", dir.str()};
    for (const auto& a : GetParam().args) args.push_back(a);
    auto r = RunGame(args);
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliErrors,
    ::testing::Values(BadRun{"UnknownOption", {"--fly"}, "unknown option '--fly'"},
                      BadRun{"BadFrames", {"--frames", "many"}, "--frames needs a whole number"},
                      BadRun{"BadSet", {"--set", "level"}, "--set needs KEY=VALUE"},
                      BadRun{"SetOutOfRange", {"--set", "level=99999999999"}, "--set needs KEY=VALUE"},
                      BadRun{"BadDt", {"--dt", "0"}, "--dt needs a frame time"},
                      BadRun{"UnknownScene", {"--scene", "99"}, "scenes/99.json: no such scene file"},
                      BadRun{"MissingReplay", {"--replay", "/nonexistent/x.replay"}, "cannot read the replay file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, WithoutADisplayTheWindowedGameSaysSoInOneLine) {
    TempDir dir;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto r = RunGame({"--frames", "1", "--store", dir.str()});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("no display found"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Cli, DamagedStoreReadsAsEmptyWithOneLineAndIsKeptAside) {
    TempDir dir;
    dir.Write("store.txt", std::string(64, '\0'));
    auto r = RunGame({"--headless", "--frames", "3", "--store", dir.str()});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    ASSERT_EQ(r.Lines().size(), 3u) << r.out;
    EXPECT_NE(r.Lines()[0].find("damaged"), std::string::npos) << r.Lines()[0];
    EXPECT_EQ(r.Lines()[1], "0");
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().find("damaged") != std::string::npos) ++kept;
    }
    EXPECT_EQ(kept, 1);
}

// --- Replay files ------------------------------------------------------------

struct BadLine {
    const char* line;
    const char* reason;
};

class ReplayErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ReplayErrors, NameTheFileTheLineAndTheReason) {
    knack::Replay replay;
    std::string text = std::string("# fine\n4 key down Left\n") + GetParam().line + "\n";
    knack::Status st = replay.Parse(text, "x.replay");
    EXPECT_FALSE(st);
    const std::string& error = st.message();
    EXPECT_EQ(error.rfind("x.replay:3: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplayErrors,
                         ::testing::Values(BadLine{"soon key down Left", "frame number"},
                                           BadLine{"-3 key down Left", "frame number"},
                                           BadLine{"5", "event is missing"},
                                           BadLine{"5 jump", "unknown event 'jump'"},
                                           BadLine{"5 key press Left", "key down NAME"},
                                           BadLine{"5 key down Lefty", "unknown key 'Lefty'"},
                                           BadLine{"5 pointer down 10", "two numbers"},
                                           BadLine{"5 pointer down nan 3", "two numbers"},
                                           BadLine{"5 pointer wiggle", "down|move|up"},
                                           BadLine{"5 touch x down 1 2", "FINGER"},
                                           BadLine{"5 accel 1 2", "accel X Y Z"},
                                           BadLine{"5 gyro 1 2 3", "gyro X Y Z W"},
                                           BadLine{"5 pointer down @", "object id"},
                                           BadLine{"5 pointer down 1 2 3", "unexpected '3'"},
                                           BadLine{"0 key up Left", "go backwards"}),
                         [](const auto& info) { return testing_support::TestName(info.param.line); });

TEST(Replay, FormatAndParseAgree) {
    knack::Replay replay;
    const std::string text =
        "0 key down Left\n1 pointer down @startButton\n2 pointer move world 1.5 -2\n3 pointer up 10 20\n"
        "4 touch 2 down 100 200\n5 accel 0 0 -3.5\n6 gyro 0 0 1 0\n7 gyro off\n8 text may the force\\n\n";
    knack::Status st = replay.Parse(text, "x.replay");
    ASSERT_TRUE(st) << st.message();
    std::string again;
    for (const auto& e : replay.Events()) again += knack::Replay::FormatLine(e) + "\n";
    EXPECT_EQ(again, text);
}

TEST(Replay, AnUnknownObjectStopsTheRunWithFileAndLine) {
    TempDir dir;
    std::string replay = dir.Write("ghost.replay", "# aims at nothing\n3 pointer down @ghost\n");
    auto r = RunGame({"--headless", "--frames", "10", "--store", dir.str(), "--replay", replay});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("ghost.replay:2: no object 'ghost' in scene \"Menu\""), std::string::npos) << r.err;
}

}  // namespace
