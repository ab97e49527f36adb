// Files and options that are not what the game expects: too deep, numbers
// too large for the physics, a folder or a FIFO where a file belongs, bytes
// that would cut or split a printed message. Each is refused with one line
// that names the file (and the object and field where there is one), and
// nothing crashes, hangs or runs on with a surprise.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/options.h"
#include "engine/replay.h"
#include "engine/scene_loader.h"
#include "engine/text_file.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::RunGame;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

/// `depth` arrays inside one another: [[[...]]].
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

/// A chain of `levels` objects, each the only child of the one before.
std::string ChildChain(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"id": "o)" + std::to_string(i) + R"(", "children": [)";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
}

std::string Scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

/// Puts a folder or a FIFO where a file is expected.
void MakeFolder(const fs::path& p) { fs::create_directories(p); }
void MakeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }

/// A prefab "label" of one object "left" with a Label.
void MakeLabelPrefab(const fs::path& scenes) {
    fs::create_directories(scenes / "prefabs");
    std::ofstream(scenes / "prefabs/label.json") << Scene(R"({"id": "left", "components": [{"type": "Label"}]})");
}

// --- Scene files ----------------------------------------------------------------

struct BadScene {
    const char* name;
    std::string scene;                           ///< text of scenes/2.json (unless `special` replaces it)
    std::vector<std::string> mustMention;
    std::function<void(const fs::path& scenes)> special = nullptr;  ///< makes scenes/2.json or a prefab odd
};

class BadScenes : public ::testing::TestWithParam<BadScene> {};

TEST_P(BadScenes, AreRefusedInOneLineNamingTheFileAndTheGameStaysWhereItWas) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", GetParam().scene}});
    if (GetParam().special) GetParam().special(scenes);
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    e->world().LoadScene("2");
    RunFrames(*e, 2);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    ASSERT_EQ(e->log().Lines().size(), 1u);
    const std::string& msg = e->log().Lines()[0];
    EXPECT_EQ(msg.rfind("scenes/", 0), 0u) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    for (const std::string& word : GetParam().mustMention) EXPECT_NE(msg.find(word), std::string::npos) << msg;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadScenes,
    ::testing::Values(
        // Nesting: the loader copies and walks what it reads, recursively.
        BadScene{"DeepArrayInAnObjectsValue", Scene(R"({"id": "a", "tag": )" + Nested(100000) + "}"),
                 {"scenes/2.json", "line 1", "nested deeper than 64"}},
        BadScene{"DeepArrayInAComponentField",
                 Scene(R"({"id": "a", "components": [{"type": "Label", "text": )" + Nested(5000) + "}]}"),
                 {"scenes/2.json", "nested deeper"}},
        BadScene{"DeepChildren", Scene(ChildChain(40)), {"scenes/2.json", "nested deeper"}},
        BadScene{"DeepPrefab", Scene(R"({"prefab": "deep"})"), {"scenes/prefabs/deep.json", "nested deeper"},
                 [](const fs::path& s) {
                     fs::create_directories(s / "prefabs");
                     std::ofstream(s / "prefabs/deep.json") << Scene(ChildChain(2000));
                 }},
        // Numbers: large ones become infinite floats in Box2D, or break its solver.
        BadScene{"HugePosition", Scene(R"({"id": "a", "position": [1e39, 0]})"),
                 {"object 'a'", "field 'position'", "out of range", "1000000"}},
        BadScene{"HugeRotation", Scene(R"({"id": "a", "rotation": 1e39})"), {"object 'a'", "field 'rotation'"}},
        BadScene{"HugeEulerRotation", Scene(R"({"id": "a", "rotation": [0, 0, -3e38]})"), {"field 'rotation'"}},
        BadScene{"HugeScale", Scene(R"({"id": "a", "scale": 1e12})"), {"object 'a'", "field 'scale'"}},
        BadScene{"HugeColliderSize",
                 Scene(R"({"id": "a", "components": [{"type": "BoxCollider", "size": [1e20, 1]}]})"),
                 {"object 'a'", "BoxCollider.size", "out of range"}},
        BadScene{"HugeMass", Scene(R"({"id": "a", "components": [{"type": "RigidBody", "mass": 1e300}]})"),
                 {"RigidBody.mass", "out of range"}},
        BadScene{"HugePointInAList",
                 Scene(R"({"id": "a", "components": [{"type": "EdgeCollider", "points": [[0, 0], [3e38, 1]]}]})"),
                 {"object 'a'", "EdgeCollider.points", "out of range"}},
        BadScene{"NumberBeyondDoubles", Scene(R"({"id": "a", "position": [1e99999, 0]})"),
                 {"scenes/2.json", "not valid JSON", "1e99999"}},
        // Not a regular file.
        BadScene{"SceneIsAFolder", "", {"scenes/2.json", "is a folder, not a file"},
                 [](const fs::path& s) { fs::remove(s / "2.json"); MakeFolder(s / "2.json"); }},
        BadScene{"SceneIsAFifo", "", {"scenes/2.json", "not a regular file"},
                 [](const fs::path& s) { fs::remove(s / "2.json"); MakeFifo(s / "2.json"); }},
        BadScene{"PrefabIsAFolder", Scene(R"({"prefab": "odd"})"), {"scenes/prefabs/odd.json", "is a folder"},
                 [](const fs::path& s) { MakeFolder(s / "prefabs/odd.json"); }},
        BadScene{"PrefabIsAFifo", Scene(R"({"prefab": "odd"})"), {"scenes/prefabs/odd.json", "not a regular file"},
                 [](const fs::path& s) {
                     fs::create_directories(s / "prefabs");
                     MakeFifo(s / "prefabs/odd.json");
                 }},
        // A prefab's override names the scene that wrote it, not the prefab
        // (the first, with a comma for a dot, was found by fuzz_scene).
        BadScene{"OverrideWithAMisspeltKey", Scene(R"({"prefab": "label", "set": {"left.Label,text": "x"}})"),
                 {"scenes/2.json: object 'left', field 'Label,text'", "unknown key"}, MakeLabelPrefab},
        BadScene{"OverrideWithAWrongValue", Scene(R"({"prefab": "label", "set": {"left.Label.fontSize": "big"}})"),
                 {"scenes/2.json: object 'left', field 'Label.fontSize'", "expected a number"}, MakeLabelPrefab},
        BadScene{"AddedComponentUnknown", Scene(R"({"prefab": "label", "add": {"left": [{"type": "Lable"}]}})"),
                 {"scenes/2.json: object 'left', field 'Lable'", "did you mean 'Label'"}, MakeLabelPrefab},
        BadScene{"AddedComponentWithAHugeSize",
                 Scene(R"({"prefab": "label", "add": {"left": [{"type": "BoxCollider", "size": [1e20, 1]}]}})"),
                 {"scenes/2.json: object 'left', field 'BoxCollider.size'", "out of range"}, MakeLabelPrefab},
        BadScene{"OverrideWithAHugePosition", Scene(R"({"prefab": "label", "set": {"left.position": [1e39, 0]}})"),
                 {"scenes/2.json: object 'left', field 'position'", "out of range"}, MakeLabelPrefab},
        // Bytes from the file that would cut or split the printed line.
        BadScene{"ControlCharactersInAnId", Scene(R"({"id": "x\ny\u0007"}, {"id": "x\ny\u0007"})"),
                 {"object 'x\\ny\\x07'", "twice"}},
        BadScene{"NulInAnId", Scene(R"({"id": "a\u0000b"}, {"id": "a\u0000b"})"), {"object 'a\\0b'", "twice"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadScenes, NumbersUpToTheLimitStillLoad) {
    TempDir dir;
    std::string scenes = MakeScenesDir(
        dir, {{"2.json", Scene(R"({"id": "far", "position": [1000000, -1000000], "rotation": 1000000,
              "components": [{"type": "BoxCollider", "size": [1000, 0.5]}]})")}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "2");
    ASSERT_TRUE(e);
    RunFrames(*e, 3);
    EXPECT_FLOAT_EQ(e->world().FindById("far")->transform().Position().x, 1000000);
}

TEST(BadScenes, ChildrenNestedAsDeepAsAllowedLoadWithTheirParents) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", Scene(ChildChain(31))}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "2");
    ASSERT_TRUE(e);
    World& w = e->world();
    for (int i = 1; i < 31; ++i) {
        ASSERT_TRUE(w.FindById("o" + std::to_string(i)));
        EXPECT_EQ(w.FindById("o" + std::to_string(i))->Parent(), w.FindById("o" + std::to_string(i - 1)));
    }
}

// --- The build list ---------------------------------------------------------------

struct BadBuildList {
    const char* name;
    std::function<void(const fs::path& buildJson)> make;
    const char* message;
};

class BadBuildLists : public ::testing::TestWithParam<BadBuildList> {};

TEST_P(BadBuildLists, StopTheStartWithOneLineNamingTheFile) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {});
    fs::remove(fs::path(scenes) / "build.json");
    GetParam().make(fs::path(scenes) / "build.json");
    std::string why = testing_support::RefusalOf({.storeDir = dir.str() + "/store", .scenesDir = scenes});
    EXPECT_EQ(why.rfind("scenes/build.json: ", 0), 0u) << why;
    EXPECT_NE(why.find(GetParam().message), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadBuildLists,
    ::testing::Values(
        BadBuildList{"NumberBeyondDoubles",
                     [](const fs::path& p) { std::ofstream(p) << R"({"scenes": ["Menu"], "x": 1e99999})"; }, "1e99999"},
        BadBuildList{"DeepNesting", [](const fs::path& p) { std::ofstream(p) << R"({"scenes": )" + Nested(100000) + "}"; },
                     "nested deeper"},
        BadBuildList{"Folder", MakeFolder, "is a folder, not a file"},
        BadBuildList{"Fifo", MakeFifo, "not a regular file"},
        BadBuildList{"Missing", [](const fs::path&) {}, "the build list is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Replay files ------------------------------------------------------------------

struct BadReplayFile {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* message;
    ExitCode code = ExitCode::Refused;  ///< a line naming no object is found during play
};

class BadReplayFiles : public ::testing::TestWithParam<BadReplayFile> {};

TEST_P(BadReplayFiles, StopTheRunWithOneLine) {
    TempDir dir;
    fs::path file = dir.path() / "x.replay";
    GetParam().make(file);
    auto r = RunGame({"--headless", "--frames", "5", "--store", dir.str() + "/store", "--replay", file.string()});
    EXPECT_EQ(r.exitCode, GetParam().code) << r.err;
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadReplayFiles,
    ::testing::Values(BadReplayFile{"Folder", MakeFolder, "is a folder, not a file"},
                      BadReplayFile{"Fifo", MakeFifo, "not a regular file"},
                      BadReplayFile{"NulInAWord",
                                    [](const fs::path& p) { std::ofstream(p) << std::string("3 key down Le\0ft\n", 17); },
                                    "unknown key 'Le\\0ft'"},
                      BadReplayFile{"ControlCharacterInAnObjectId",
                                    [](const fs::path& p) { std::ofstream(p) << "3 pointer down @gh\x1b[2Jost\n"; },
                                    "no object 'gh\\x1b[2Jost'", ExitCode::RunError}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameNumber {
    const char* name;
    const char* line;
    uint64_t frame;       ///< the frame read (when `reason` is empty)
    const char* reason;   ///< why the line is refused ("" when it reads)
};

class ReplayFrameNumbers : public ::testing::TestWithParam<FrameNumber> {};

TEST_P(ReplayFrameNumbers, ReadEveryWholeNumberAndSayWhyOthersAreRefused) {
    Result<ReplayEvent> e = Replay::ParseLine(GetParam().line);
    if (std::string(GetParam().reason).empty()) {
        ASSERT_TRUE(e) << e.message();
        EXPECT_EQ(e->frame, GetParam().frame);
    } else {
        ASSERT_FALSE(e);
        EXPECT_NE(e.message().find(GetParam().reason), std::string::npos) << e.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplayFrameNumbers,
    ::testing::Values(FrameNumber{"Int32Max", "2147483647 key down Left", 2147483647u, ""},
                      FrameNumber{"AboveInt32", "2147483648 key down Left", 2147483648u, ""},
                      FrameNumber{"UInt64Max", "18446744073709551615 key down Left", UINT64_MAX, ""},
                      FrameNumber{"BeyondUInt64", "18446744073709551616 key down Left", 0, "too large"},
                      FrameNumber{"Negative", "-1 key down Left", 0, "0 or more"},
                      FrameNumber{"Signed", "+5 key down Left", 0, "0 or more"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Options -----------------------------------------------------------------------

struct MissingValue {
    const char* name;
    std::vector<const char*> args;
    const char* message;
};

class MissingOptionValues : public ::testing::TestWithParam<MissingValue> {};

TEST_P(MissingOptionValues, AreRefusedRatherThanTakingTheNextOption) {
    std::vector<char*> argv{const_cast<char*>("puzzle")};
    for (const char* a : GetParam().args) argv.push_back(const_cast<char*>(a));
    Result<Options> o = ParseOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_FALSE(o);
    EXPECT_EQ(o.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Args, MissingOptionValues,
    ::testing::Values(
        MissingValue{"StoreBeforeAFlag", {"--store", "--headless"}, "--store needs a value (DIR), not the option --headless"},
        MissingValue{"ReplayBeforeAnOption", {"--replay", "--frames", "5"}, "--replay needs a value (FILE), not the option --frames"},
        MissingValue{"ShortHelpAsAValue", {"--log", "-h"}, "--log needs a value (FILE), not the option -h"},
        MissingValue{"AtTheEnd", {"--headless", "--scene"}, "--scene needs a value (NAME)"},
        MissingValue{"UnknownOptionWithALineBreak", {"--fl\ny"}, "unknown option '--fl\\ny' (see --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintedMessages, ANulFromAFileIsShownNotCutShort) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", Scene(R"({"id": "a\u0000b\nc"}, {"id": "a\u0000b\nc"})")}});
    auto r = RunGame({"--headless", "--frames", "1", "--store", dir.str() + "/store", "--scenes", scenes, "--scene", "2"});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    EXPECT_EQ(r.err, "scenes/2.json: object 'a\\0b\\nc': the id is used twice in this scene; give each object its own "
                     "id (use a prefab's \"prefix\" when placing one prefab twice)\n");
}

TEST(PrintedMessages, PrintableEscapesOnlyControlCharacters) {
    EXPECT_EQ(Printable("Level 3: \"Put the ice\" \\ é 🍩"), "Level 3: \"Put the ice\" \\ é 🍩");
    EXPECT_EQ(Printable(std::string("a\0b\r\n\t\x1f\x7f", 8)), "a\\0b\\r\\n\\t\\x1f\\x7f");
}

}  // namespace
