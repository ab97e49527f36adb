// Files and options that are not what the game expects: too deep, numbers
// too large for the physics, a folder or a FIFO where a file belongs, bytes
// that would cut or split a printed message. Each is refused with one line
// that names the file (and the object and field where there is one), and
// nothing crashes, hangs or runs on with a surprise.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>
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
    // The opening loop writes one object per level and the closing loop then shuts them in
    // reverse, so the innermost object ends with an empty children list. With 2 levels the text is
    // {"id": "o0", "children": [{"id": "o1", "children": []}]}. Each level therefore adds two to
    // the JSON nesting, one for the object and one for its array.
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"id": "o)" + std::to_string(i) + R"(", "children": [)";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
}

// The objects text goes in verbatim between the brackets, so a caller may pass several objects
// separated by commas, or text that is broken on purpose. The wrapper adds two levels of nesting
// of its own, which counts towards the depth limit.
std::string Scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

/// Puts a folder or a FIFO where a file is expected.
void MakeFolder(const fs::path& p) { fs::create_directories(p); }
// ASSERT_EQ may only be used in a function returning void, and on failure it leaves just this
// helper, not the test that called it. mkfifo makes neither parent folders nor replacements: the
// folder must exist and the name must be free.
void MakeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }

/// A prefab "label" of one object "left" with a Label.
void MakeLabelPrefab(const fs::path& scenes) {
    // The folder has to come first because an ofstream does not create missing parents. Each
    // stream here is a temporary that closes at the end of its statement, so the file is complete
    // before an engine reads it.
    fs::create_directories(scenes / "prefabs");
    std::ofstream(scenes / "prefabs/label.json") << Scene(R"({"id": "left", "components": [{"type": "Label"}]})");
}

// --- Scene files ----------------------------------------------------------------

struct BadScene {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::string scene;                           ///< text of scenes/2.json (unless `special` replaces it)
    // Each entry is looked for separately with find, so the order of the entries says nothing
    // about their order in the message.
    std::vector<std::string> mustMention;
    // Gets the scenes folder after 2.json has been written there. A case that leaves it out keeps
    // the null default, which the test checks for before calling.
    std::function<void(const fs::path& scenes)> special = nullptr;  ///< makes scenes/2.json or a prefab odd
};

class BadScenes : public ::testing::TestWithParam<BadScene> {};

// The engine starts in a good scene and is then asked for the bad one, so a refusal has somewhere
// to stay. Exactly one log line after two frames also shows that the refusal is not repeated on
// the second frame.
TEST_P(BadScenes, AreRefusedInOneLineNamingTheFileAndTheGameStaysWhereItWas) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", GetParam().scene}});
    // This has to run between writing the folder and creating the engine: the special cases remove
    // or add files that MakeScenesDir has just laid out.
    if (GetParam().special) GetParam().special(scenes);
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    e->world().LoadScene("2");
    RunFrames(*e, 2);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    // An ASSERT, because the next line indexes the first entry and must not run on an empty log.
    ASSERT_EQ(e->log().Lines().size(), 1u);
    const std::string& msg = e->log().Lines()[0];
    // rfind with a start position of 0 can match at index 0 and nowhere else, so this is a test
    // for a prefix. It requires the path to be shown from scenes/ on, without the temporary folder
    // in front of it.
    EXPECT_EQ(msg.rfind("scenes/", 0), 0u) << msg.substr(0, 200);
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg.substr(0, 200);
    // Names are quoted clipped, so however long they are the line stays short.
    EXPECT_LT(msg.size(), 600u) << msg.substr(0, 200);
    for (const std::string& word : GetParam().mustMention) EXPECT_NE(msg.find(word), std::string::npos) << msg.substr(0, 600);
}

/// A name of `n` characters, as a scene author would never write one.
std::string LongName(size_t n) { return std::string(n, 'x'); }
/// How a message quotes it: 80 characters and an ellipsis.
const std::string kClippedName = LongName(80) + "\u2026";

// The lambda at the end turns each row's name into the test's suffix, so a single case can be
// picked with a filter such as *BadScenes*DeepChildren. A row without a fourth value uses its
// scene text as it stands; a row with one may replace 2.json or put a prefab beside it. Most depth
// cases go far past the limit of 64, but DeepChildren is close: 40 children give 2 + 2 * 40 = 82
// levels.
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
                     // The scene that names this prefab is shallow, so the depth limit has to be
                     // applied to the prefab file itself, and the message must name that file
                     // rather than 2.json. The 2000 objects make 4002 levels with the wrapper.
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
                     // Needed here but not in the folder case above, because mkfifo does not
                     // create parents while MakeFolder creates the whole path.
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
        // Names of thousands of characters are quoted clipped wherever they appear.
        BadScene{"LongUnknownComponentType",
                 Scene(R"({"id": "a", "components": [{"type": ")" + LongName(5000) + R"("}]})"),
                 {"unknown component class '" + kClippedName + "'", "check the name"}},
        BadScene{"LongIdUsedTwice", Scene(R"({"id": ")" + LongName(5000) + R"("}, {"id": ")" + LongName(5000) + R"("})"),
                 {"object '" + kClippedName + "'", "twice"}},
        BadScene{"LongUnknownField",
                 Scene(R"({"id": "a", "components": [{"type": "Label", ")" + LongName(5000) + R"(": 1}]})"),
                 {"field 'Label." + kClippedName + "'", "unknown field"}},
        BadScene{"LongPrefabName", Scene(R"({"prefab": ")" + LongName(5000) + R"("})"),
                 {"prefab '" + kClippedName + "' not found at prefabs/" + kClippedName + ".json"}},
        BadScene{"LongOverrideKey", Scene(R"({"prefab": "label", "set": {")" + LongName(5000) + R"(": 1}})"),
                 {"override '" + kClippedName + "'"}, MakeLabelPrefab},
        BadScene{"LongChoiceValue",
                 Scene(R"({"id": "a", "components": [{"type": "Label", "align": ")" + LongName(5000) + R"("}]})"),
                 {"'" + kClippedName + "' is unknown"}},
        // Texts longer than any scene needs are refused where the file is read,
        // before anything copies or compares them.
        BadScene{"TooLongText",
                 Scene(R"({"id": "a", "components": [{"type": "Label", "text": ")" + LongName(20000) + R"("}]})"),
                 {"scenes/2.json: line 1: a text of 20000 bytes; texts are at most 16384 bytes"}},
        BadScene{"TenMebibyteComponentType",
                 Scene("\n" R"({"id": "a", "components": [{"type": ")" + LongName(10u << 20) + R"("}]})"),
                 {"scenes/2.json: line 2: a text of 10485760 bytes"}},
        BadScene{"TooLongTextInAPrefab", Scene(R"({"prefab": "long"})"),
                 {"scenes/prefabs/long.json: line 1: a text of 17000 bytes"},
                 [](const fs::path& s) {
                     // The id of 17000 bytes is just over the limit of 16384, and the expected
                     // text names the prefab's own file and line. This shows that the limit holds
                     // for a prefab as well as for a scene.
                     fs::create_directories(s / "prefabs");
                     std::ofstream(s / "prefabs/long.json") << Scene(R"({"id": ")" + LongName(17000) + R"("})");
                 }},
        // Bytes from the file that would cut or split the printed line.
        BadScene{"ControlCharactersInAnId", Scene(R"({"id": "x\ny\u0007"}, {"id": "x\ny\u0007"})"),
                 {"object 'x\\ny\\x07'", "twice"}},
        BadScene{"NulInAnId", Scene(R"({"id": "a\u0000b"}, {"id": "a\u0000b"})"), {"object 'a\\0b'", "twice"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The counterpart of the refusals: 1000000 is the limit that the HugePosition message mentions,
// and it is inclusive with either sign and for a rotation too. Without this test, a check that
// refused the limit itself would go unnoticed.
TEST(BadScenes, NumbersUpToTheLimitStillLoad) {
    TempDir dir;
    std::string scenes = MakeScenesDir(
        dir, {{"2.json", Scene(R"({"id": "far", "position": [1000000, -1000000], "rotation": 1000000,
              "components": [{"type": "BoxCollider", "size": [1000, 0.5]}]})")}});
    // Here the scene under test is the starting scene, so a refusal would show up as no engine at
    // all.
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "2");
    ASSERT_TRUE(e);
    // Frames are run before the check so that the far collider also goes through some play, not
    // just through loading.
    RunFrames(*e, 3);
    // A float holds 1000000 exactly, since whole numbers up to 16777216 have no rounding, so the
    // position must come back as it was written.
    EXPECT_FLOAT_EQ(e->world().FindById("far")->transform().Position().x, 1000000);
}

// A chain of 31 is the longest that fits: the wrapper takes 2 levels and the children 2 * 31 = 62,
// which makes exactly 64. One more object would make 66. Changing the depth limit or the shape
// written by Scene or ChildChain means working out this number again.
TEST(BadScenes, ChildrenNestedAsDeepAsAllowedLoadWithTheirParents) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", Scene(ChildChain(31))}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "2");
    ASSERT_TRUE(e);
    World& w = e->world();
    // Starts at 1 because o0 is the root of the chain and has no earlier object to be compared
    // with. The ASSERT stops the test before a missing object would be dereferenced.
    for (int i = 1; i < 31; ++i) {
        ASSERT_TRUE(w.FindById("o" + std::to_string(i)));
        EXPECT_EQ(w.FindById("o" + std::to_string(i))->Parent(), w.FindById("o" + std::to_string(i - 1)));
    }
}

// --- The build list ---------------------------------------------------------------

struct BadBuildList {
    const char* name;
    // Receives the path where the build list belongs, with nothing there yet. Making nothing is a
    // valid choice, and it is how the Missing case works.
    std::function<void(const fs::path& buildJson)> make;
    const char* message;
};

class BadBuildLists : public ::testing::TestWithParam<BadBuildList> {};

// The build list is read at the start, so a bad one yields no engine to inspect; the test compares
// the refusal text instead. The prefix includes the colon and space, so the message has to open
// with the file's name and nothing else.
TEST_P(BadBuildLists, StopTheStartWithOneLineNamingTheFile) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {});
    // The name must be free before make runs: mkfifo fails on an existing name, and the Missing
    // case relies on the file being gone.
    fs::remove(fs::path(scenes) / "build.json");
    GetParam().make(fs::path(scenes) / "build.json");
    std::string why = testing_support::RefusalOf({.storeDir = dir.str() + "/store", .scenesDir = scenes});
    EXPECT_EQ(why.rfind("scenes/build.json: ", 0), 0u) << why.substr(0, 200);
    EXPECT_NE(why.find(GetParam().message), std::string::npos) << why.substr(0, 200);
    EXPECT_LT(why.size(), 600u) << why.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadBuildLists,
    ::testing::Values(
        BadBuildList{"NumberBeyondDoubles",
                     [](const fs::path& p) { std::ofstream(p) << R"({"scenes": ["Menu"], "x": 1e99999})"; }, "1e99999"},
        BadBuildList{"DeepNesting", [](const fs::path& p) { std::ofstream(p) << R"({"scenes": )" + Nested(100000) + "}"; },
                     "nested deeper"},
        BadBuildList{"LongNameWithoutAFile",
                     [](const fs::path& p) {
                         // Builds a list of Menu, 1 to 20, LAST and then a name of 5000 letters.
                         // The text looked for is the tail of the clipped quote, a few letters
                         // right before the ellipsis, so it matches only if the name was cut and
                         // not printed in full.
                         std::string list = R"({"scenes": ["Menu")";
                         for (int i = 1; i <= 20; ++i) list += ", \"" + std::to_string(i) + "\"";
                         std::ofstream(p) << list + R"(, "LAST", ")" + std::string(5000, 'y') + R"("]})";
                     },
                     "yyyyyyyy\u2026\" has no file"},
        BadBuildList{"Folder", MakeFolder, "is a folder, not a file"},
        BadBuildList{"Fifo", MakeFifo, "not a regular file"},
        BadBuildList{"Missing", [](const fs::path&) {}, "the build list is missing"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- Replay files ------------------------------------------------------------------

struct BadReplayFile {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* message;
    // Rows that give three values keep Refused, because their file is rejected as it is read. The
    // two rows about an unknown object pass RunError, since their lines are well formed and the
    // object is first looked up when the event is played.
    ExitCode code = ExitCode::Refused;  ///< a line naming no object is found during play
};

class BadReplayFiles : public ::testing::TestWithParam<BadReplayFile> {};

// Goes through the whole program rather than the replay reader alone, so that the exit code and
// the text on the error stream are both covered.
TEST_P(BadReplayFiles, StopTheRunWithOneLine) {
    TempDir dir;
    fs::path file = dir.path() / "x.replay";
    GetParam().make(file);
    // The run must be longer than the frame used in the replay lines: the events are at frame 3,
    // and 5 frames are enough to reach them. With fewer frames the unknown objects would never be
    // looked up.
    auto r = RunGame({"--headless", "--frames", "5", "--store", dir.str() + "/store", "--replay", file.string()});
    EXPECT_EQ(r.exitCode, GetParam().code) << r.err;
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err.substr(0, 200);
    // The first line break has to be the last character, which means exactly one line and that it
    // is finished. With empty output both sides would equal npos, so it is the checks above that
    // require some text.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err.substr(0, 200);
    EXPECT_LT(r.err.size(), 600u) << r.err.substr(0, 200);
}

// The NulInAWord row passes a length of 17 because a string built from the literal alone would
// stop at the NUL. The count is 11 for "3 key down ", 2 for "Le", 1 for the NUL, 2 for "ft" and 1
// for the line break. Changing the text means changing the number.
INSTANTIATE_TEST_SUITE_P(
    Files, BadReplayFiles,
    ::testing::Values(BadReplayFile{"Folder", MakeFolder, "is a folder, not a file"},
                      BadReplayFile{"Fifo", MakeFifo, "not a regular file"},
                      BadReplayFile{"NulInAWord",
                                    [](const fs::path& p) { std::ofstream(p) << std::string("3 key down Le\0ft\n", 17); },
                                    "unknown key 'Le\\0ft'"},
                      BadReplayFile{"ControlCharacterInAnObjectId",
                                    [](const fs::path& p) { std::ofstream(p) << "3 pointer down @gh\x1b[2Jost\n"; },
                                    "no object 'gh\\x1b[2Jost'", ExitCode::RunError},
                      BadReplayFile{"LongObjectId",
                                    [](const fs::path& p) {
                                        // The id is far too long but the line is valid, so it
                                        // passes the reader and fails in play. The message must
                                        // still clip it.
                                        std::ofstream(p) << "3 pointer down @" << std::string(100000, 'g') << "\n";
                                    },
                                    "gggggggg\u2026' in scene \"Menu\"", ExitCode::RunError},
                      BadReplayFile{"LongKeyName",
                                    [](const fs::path& p) {
                                        // A key name is checked while the file is read, unlike an
                                        // object id, so this row keeps the default exit code.
                                        std::ofstream(p) << "3 key down " << std::string(100000, 'k') << "\n";
                                    },
                                    "kkkkkkkk\u2026' (names as in docs/replay.md"}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct FrameNumber {
    const char* name;
    const char* line;
    uint64_t frame;       ///< the frame read (when `reason` is empty)
    // Also selects the branch of the test: an empty reason expects success and compares the frame,
    // while any other text expects a refusal and leaves the frame unused.
    const char* reason;   ///< why the line is refused ("" when it reads)
};

class ReplayFrameNumbers : public ::testing::TestWithParam<FrameNumber> {};

TEST_P(ReplayFrameNumbers, ReadEveryWholeNumberAndSayWhyOthersAreRefused) {
    Result<ReplayEvent> e = Replay::ParseLine(GetParam().line);
    // Converted to a string first, because comparing the pointer with "" would compare addresses.
    if (std::string(GetParam().reason).empty()) {
        ASSERT_TRUE(e) << e.message();
        EXPECT_EQ(e->frame, GetParam().frame);
    } else {
        ASSERT_FALSE(e);
        EXPECT_NE(e.message().find(GetParam().reason), std::string::npos) << e.message();
    }
}

// The rows sit on both sides of the places where a number type would overflow: 2147483647 and
// 2147483648 for a signed 32-bit integer, and 18446744073709551615 and one more for an unsigned
// 64-bit one. A sign is refused even when it is a plus.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplayFrameNumbers,
    ::testing::Values(FrameNumber{"Int32Max", "2147483647 key down Left", 2147483647u, ""},
                      FrameNumber{"AboveInt32", "2147483648 key down Left", 2147483648u, ""},
                      FrameNumber{"UInt64Max", "18446744073709551615 key down Left", UINT64_MAX, ""},
                      FrameNumber{"BeyondUInt64", "18446744073709551616 key down Left", 0, "too large"},
                      FrameNumber{"Negative", "-1 key down Left", 0, "0 or more"},
                      FrameNumber{"Signed", "+5 key down Left", 0, "0 or more"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Each word is 1 MiB long and stands at a different place in the line, because each place has its
// own message. The gyro case expects the correct form instead of a quote, so there it is the size
// check that shows the long word was not printed.
TEST(ReplayLineMessages, QuoteLongWordsClipped) {
    const std::string word(1u << 20, 'w');
    const std::string clipped = std::string(80, 'w') + "\u2026";
    const std::string digits(1u << 20, '7');
    struct Case {
        std::string line;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"5 key down " + word, "unknown key '" + clipped + "'"},
        {"5 " + word, "unknown event '" + clipped + "'"},
        {"5 gyro off " + word, "expected 'gyro"},
        {"5 pointer down 1 2 " + word, "unexpected '" + clipped + "' at the end"},
        {digits + " key down Left", "frame number " + std::string(80, '7') + "\u2026 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Result<ReplayEvent> e = Replay::ParseLine(c.line);
        ASSERT_FALSE(e);
        EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message().substr(0, 200);
        EXPECT_LT(e.message().size(), 400u);
    }
}

// --- Options -----------------------------------------------------------------------

/// ParseOptions on `args` (the program's name is added).
Result<Options> ParseArgs(std::vector<std::string> args) {
    // The strings are taken by value, so data() gives writable, NUL-terminated buffers that live
    // until ParseOptions returns. No null pointer ends the array as it would in main, so argc is
    // the sole bound. The cast on the program's name is valid as long as nobody writes through it.
    std::vector<char*> argv{const_cast<char*>("puzzle")};
    for (std::string& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

/// Every option --help lists, with what its value is called ("" for a flag).
std::vector<std::pair<std::string, std::string>> ListedOptions() {
    // Reads the options from the help text itself, so an option added there is picked up by the
    // tests below without a second list to maintain.
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream help(UsageText());
    std::string line;
    while (std::getline(help, line)) {
        std::istringstream words(line);
        std::string name, value;
        words >> name >> value;
        // Skips headings, blank lines and continuation lines. For a blank line the name stays
        // empty, since both strings are new on each pass.
        if (name.rfind("--", 0) != 0) continue;
        // The second word is a value's name only if it is one of these; otherwise it is the start
        // of the description and the option counts as a flag. A new kind of value has to be added
        // here, or its option would be tested as if it took none.
        bool named = value == "N" || value == "S" || value == "NAME" || value == "FILE" || value == "DIR" ||
                     value == "KEY=VALUE";
        out.emplace_back(name, named ? value : "");
    }
    return out;
}

/// A value each kind of option accepts.
std::string SampleValue(const std::string& kind) {
    // These values have to pass ParseOptions and nothing more. The final "x" serves names, files
    // and folders, and nothing by that name needs to exist, since parsing is as far as the test
    // goes.
    if (kind == "N") return "5";
    if (kind == "S") return "0.02";
    if (kind == "KEY=VALUE") return "level=5";
    return "x";
}

TEST(OptionValues, AnEmptyValueIsRefusedForEveryOptionThatTakesOne) {
    int checked = 0;
    for (const auto& [name, kind] : ListedOptions()) {
        if (kind.empty()) continue;
        SCOPED_TRACE(name);
        Result<Options> o = ParseArgs({"--headless", name, ""});
        ASSERT_FALSE(o);
        EXPECT_EQ(o.message(), name + " needs a value (" + kind + "), not an empty one");
        ++checked;
    }
    // Guards against an empty pass: if the layout of the help text changed and ListedOptions found
    // nothing, the loop would check nothing and the test would still succeed.
    EXPECT_GE(checked, 10) << "--help lists the options with values";
}

TEST(OptionValues, ASingleOptionGivenTwiceIsRefusedAndRepeatableOnesAddUp) {
    for (const auto& [name, kind] : ListedOptions()) {
        SCOPED_TRACE(name);
        std::vector<std::string> once{name};
        if (!kind.empty()) once.push_back(SampleValue(kind));
        // Repeats the option with the same value, for example --frames 5 --frames 5, so even a
        // repeat that changes nothing must be refused.
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        Result<Options> o = ParseArgs(twice);
        // The two repeatable options keep one entry per use. Both uses carry the same pair, so a
        // size of 2 also shows that equal entries are not merged. Another repeatable option would
        // have to be named here.
        if (name == "--set" || name == "--sdk") {
            ASSERT_TRUE(o) << o.message();
            EXPECT_EQ(name == "--set" ? o->sets.size() : o->sdkSets.size(), 2u);
        } else {
            ASSERT_FALSE(o);
            EXPECT_EQ(o.message(), name + " is given twice; give it once");
        }
    }
    // The short spelling of --help is the same option.
    EXPECT_EQ(ParseArgs({"--help", "-h"}).message(), "--help is given twice; give it once");
}

struct OptionMessage {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

class OptionMessages : public ::testing::TestWithParam<OptionMessage> {};

TEST_P(OptionMessages, SayWhatIsWrongInOneShortLine) {
    Result<Options> o = ParseArgs(GetParam().args);
    ASSERT_FALSE(o);
    // Compares the whole message, not a part of it, so a change of wording in ParseOptions has to
    // be repeated in the table below.
    EXPECT_EQ(o.message(), GetParam().message);
}

// The bound for frames is 2^63 - 1, and the row beyond it is exactly one more. StoreTwice puts
// another option between the two uses, so a repeat is found even when it is not adjacent. In
// HugeUnknownOption the two dashes count towards the 80 characters shown, which leaves 78 letters.
INSTANTIATE_TEST_SUITE_P(
    Args, OptionMessages,
    ::testing::Values(
        OptionMessage{"FramesEmpty", {"--frames", ""}, "--frames needs a value (N), not an empty one"},
        OptionMessage{"FramesNegative", {"--frames", "-1"},
                      "--frames needs a whole number of frames from 0 to 9223372036854775807"},
        OptionMessage{"FramesBeyondItsBound", {"--frames", "9223372036854775808"},
                      "--frames needs a whole number of frames from 0 to 9223372036854775807"},
        OptionMessage{"FramesTwice", {"--frames", "5", "--frames", "6"}, "--frames is given twice; give it once"},
        OptionMessage{"StoreTwice", {"--store", "a", "--headless", "--store", "b"}, "--store is given twice; give it once"},
        OptionMessage{"FlagTwice", {"--headless", "--headless"}, "--headless is given twice; give it once"},
        OptionMessage{"HugeUnknownOption", {"--" + std::string(10u << 20, 'q')},
                      "unknown option '--" + std::string(78, 'q') + "\u2026' (see --help)"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(OptionValues, FramesUpToItsBoundAreAccepted) {
    // The largest value of a signed 64-bit integer, one below the refused value in the table
    // above, so the two together fix the bound as inclusive.
    Result<Options> o = ParseArgs({"--frames", "9223372036854775807"});
    ASSERT_TRUE(o) << o.message();
    EXPECT_EQ(o->frames, 9223372036854775807L);
}

TEST(OptionValues, StandInSettingsQuoteLongKeysAndValuesClipped) {
    TempDir dir;
    const std::string clipped = std::string(80, 'z') + "\u2026";
    struct Case {
        std::pair<std::string, std::string> set;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{std::string(100000, 'z'), "1"}, "--sdk " + clipped + "=...: unknown stand-in setting '" + clipped + "'"},
        {{"video.outcome", std::string(100000, 'z')}, "--sdk video.outcome: '" + clipped + "' is not valid"},
    };
    for (const Case& c : cases) {
        // The pair is put straight into the options, past ParseOptions, so the refusal comes from
        // the step that applies the settings at the start. The message begins with the clipped
        // text, and the limit on its size is generous because of the list that follows.
        std::string why = testing_support::RefusalOf({.storeDir = dir.str() + "/store", .sdkSets = {c.set}});
        EXPECT_EQ(why.rfind(c.says, 0), 0u) << why.substr(0, 300);
        EXPECT_LT(why.size(), 2000u) << "the list of known settings follows";
    }
}

// An empty --store used to mean "not given": the run played on the player's
// own save folder.
TEST(OptionValues, AnEmptyStoreLeavesThePlayersOwnFolderAlone) {
    TempDir home;
    // Copied into a string because the pointer from getenv may no longer hold the old value once
    // setenv has changed the variable.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Kept after the change merely to tell whether the variable was set at all. Its text is copied
    // on the next line, and a variable that was not set is removed again at the end instead of
    // being left empty.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string keptData = oldData ? oldData : "";
    ::setenv("HOME", home.str().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    // Both variables now point into the temporary home, so a run that fell back to the per-user
    // folder would leave its files there and not in the real one.
    auto r = RunGame({"--headless", "--frames", "3", "--set", "level=9", "--store", ""});
    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldData) ::setenv("XDG_DATA_HOME", keptData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    EXPECT_EQ(r.err, "--store needs a value (DIR), not an empty one\n");
    // The data folder lies inside this home and was never created, so even an empty folder made by
    // the run would be noticed.
    EXPECT_TRUE(fs::is_empty(home.path())) << "something was written into the per-user folder";
}

struct MissingValue {
    const char* name;
    std::vector<const char*> args;
    const char* message;
};

class MissingOptionValues : public ::testing::TestWithParam<MissingValue> {};

TEST_P(MissingOptionValues, AreRefusedRatherThanTakingTheNextOption) {
    // Builds the same kind of array as ParseArgs, but from literals, so nothing may be written
    // through these pointers.
    std::vector<char*> argv{const_cast<char*>("puzzle")};
    for (const char* a : GetParam().args) argv.push_back(const_cast<char*>(a));
    Result<Options> o = ParseOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_FALSE(o);
    EXPECT_EQ(o.message(), GetParam().message);
}

// When another option follows, the message names it; at the end of the line there is nothing to
// name, so that part is left out. The short -h counts as an option here just as the long ones do.
// The last row checks that a line break in an argument is escaped too.
INSTANTIATE_TEST_SUITE_P(
    Args, MissingOptionValues,
    ::testing::Values(
        MissingValue{"StoreBeforeAFlag", {"--store", "--headless"}, "--store needs a value (DIR), not the option --headless"},
        MissingValue{"ReplayBeforeAnOption", {"--replay", "--frames", "5"}, "--replay needs a value (FILE), not the option --frames"},
        MissingValue{"ShortHelpAsAValue", {"--log", "-h"}, "--log needs a value (FILE), not the option -h"},
        MissingValue{"AtTheEnd", {"--headless", "--scene"}, "--scene needs a value (NAME)"},
        MissingValue{"UnknownOptionWithALineBreak", {"--fl\ny"}, "unknown option '--fl\\ny' (see --help)"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PrintedMessages, ANulFromAFileIsShownNotCutShort) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", Scene(R"({"id": "a\u0000b\nc"}, {"id": "a\u0000b\nc"})")}});
    auto r = RunGame({"--headless", "--frames", "1", "--store", dir.str() + "/store", "--scenes", scenes, "--scene", "2"});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    // Checks the full text after the NUL, since printing through a C string would stop right there
    // and lose the rest along with the line break.
    EXPECT_EQ(r.err, "scenes/2.json: object 'a\\0b\\nc': the id is used twice in this scene; give each object its own "
                     "id (use a prefab's \"prefix\" when placing one prefab twice)\n");
}

TEST(PrintedMessages, ClippedNamesKeepTheirFirst80CharactersWhole) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // Eighty letters of two bytes each, 160 bytes in all. A limit that counted bytes would cut
    // this text after 40 letters.
    const std::string e80 = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "\u00e9";
        return s;
    }();
    // The limit counts characters of the text, not of what is shown. In the row with 79 letters
    // and a line break, the line break is the 80th character and is printed as two, so 81
    // characters stand before the ellipsis. A text of exactly 80 gets no ellipsis.
    const std::vector<Case> cases = {
        {"Label", "Label"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(80, 'a') + "\u2026"},
        // Two-byte letters count as one and are never cut in half.
        {e80, e80},
        {e80 + "\u00e9", e80 + "\u2026"},
        // Control characters are escaped, as Printable does.
        {std::string(79, 'a') + "\n" + "bbb", std::string(79, 'a') + "\\n\u2026"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Clipped(c.text), c.shown) << c.text.size() << " bytes";
}

TEST(PrintedMessages, PrintableEscapesOnlyControlCharacters) {
    // Quotes, backslashes and the bytes of UTF-8 letters pass through unchanged. The result is
    // meant for reading and cannot be turned back: a backslash followed by a zero in the text
    // looks the same as an escaped NUL.
    EXPECT_EQ(Printable("Level 3: \"Put the ice\" \\ é 🍩"), "Level 3: \"Put the ice\" \\ é 🍩");
    // The length of 8 counts the characters including the NUL, which would otherwise end the
    // string after the first letter.
    EXPECT_EQ(Printable(std::string("a\0b\r\n\t\x1f\x7f", 8)), "a\\0b\\r\\n\\t\\x1f\\x7f");
}

}  // namespace

// The one reader behind the store file and every other text file: what it
// found, for each kind of thing that may stand at a file's name.
TEST(WholeFiles, SayWhatStandsAtTheNameAndReadOnlyRegularFilesUpToTheLimit) {
    using Outcome = FileBytes::Outcome;
    // Declared before the cases because their lambdas hold it by reference, and it must outlive
    // the loop that calls them.
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::string()> make;  ///< makes it; returns its path
        Outcome outcome;
        std::string bytes;
    };
    const Case cases[] = {
        {"a file", [&] { return dir.Write("a.txt", "12345"); }, Outcome::Read, "12345"},
        {"an empty file", [&] { return dir.Write("empty.txt", ""); }, Outcome::Read, ""},
        {"a file exactly at the limit", [&] { return dir.Write("at.txt", "12345678"); }, Outcome::Read, "12345678"},
        // What was read before the limit was passed stays, for a caller that keeps it.
        {"a file past the limit", [&] { return dir.Write("past.txt", std::string(20000, 'x')); }, Outcome::TooLarge, ""},
        {"nothing", [&] { return (dir.path() / "none.txt").string(); }, Outcome::Missing, ""},
        {"a folder", [&] {
             std::filesystem::create_directory(dir.path() / "folder");
             return (dir.path() / "folder").string();
         }, Outcome::Folder, ""},
        {"a FIFO, which must not block", [&] {
             // Opening a FIFO for reading normally waits for a writer, and there is none here. If
             // the reader opened it that way, the test would hang instead of failing.
             std::string p = (dir.path() / "fifo").string();
             EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
             return p;
         }, Outcome::NotRegular, ""},
        {"a device", [] { return std::string("/dev/null"); }, Outcome::NotRegular, ""},
        {"a name under a file", [&] { return dir.Write("plain.txt", "x") + "/inside"; }, Outcome::OpenFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each thing is made just before it is read. The limit of 8 bytes matches the rows above:
        // "12345678" fits exactly and 20000 letters do not.
        FileBytes got = ReadWholeFile(c.make(), 8);
        EXPECT_EQ(got.outcome, c.outcome);
        // How much was read before giving up is not fixed, so the test asks for more than the
        // limit and ignores the row's bytes.
        if (c.outcome == Outcome::TooLarge) {
            EXPECT_GT(got.bytes.size(), 8u);
        } else {
            EXPECT_EQ(got.bytes, c.bytes);
        }
        // An equality of two conditions, so it checks both directions: a failed open must carry an
        // error number, and the other outcomes must leave it at zero, including a missing file.
        EXPECT_EQ(got.error != 0, c.outcome == Outcome::OpenFailed) << ErrnoText(got.error);
    }
}
