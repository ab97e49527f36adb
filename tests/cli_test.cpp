// The game binary as support and tests use it: headless runs, replays,
// --set / --print-store, --until-scene, and bad input of every kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/options.h"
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

// Starts from an empty store, so the stored level reads as 0 and this is the first counted start.
// The lines are compared as a whole: an extra line on standard output fails the test too.
TEST(Cli, MenuRunsHeadlessAndLogsTheStoredLevel) {
    TempDir dir;
    auto r = RunGame({"--headless", "--frames", "60", "--store", dir.str()});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    // The push stand-in's token comes after its 1 s delay: in the 60th frame at 1/60 s.
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{"0", "Game open: 1, remind rating: 3, is app rated: False",
                                                   "Received Registration Token: "}));
}

// Two runs share one store. The first presses start with nothing saved and must arrive in scene 1;
// the second has level 5 saved and must arrive there. The start counter going from 1 to 2 shows
// that the first run's save was read back by the second.
TEST(Cli, PressingStartReachesTheSavedLevel) {
    TempDir dir;
    std::string replay = dir.Write("start.replay", kPressStart);
    std::string store = dir.str() + "/store";
    // With --until-scene an Ok exit means that the scene was reached; 120 frames is only the
    // limit.
    auto fresh = RunGame({"--headless", "--frames", "120", "--store", store, "--replay", replay, "--until-scene", "1"});
    EXPECT_EQ(fresh.exitCode, knack::ExitCode::Ok) << fresh.err;
    EXPECT_EQ(fresh.Lines(),
              (std::vector<std::string>{"0", "Game open: 1, remind rating: 3, is app rated: False", "Added 1"}));

    // The set value is in place before the menu reads the store, so the first line printed is
    // already 5.
    auto saved = RunGame({"--headless", "--frames", "120", "--store", store, "--set", "level=5", "--replay", replay,
                          "--until-scene", "5"});
    EXPECT_EQ(saved.exitCode, knack::ExitCode::Ok) << saved.err;
    EXPECT_EQ(saved.Lines(),
              (std::vector<std::string>{"5", "Game open: 2, remind rating: 3, is app rated: False", "5"}));
    // Comparing the whole output also proves that the two runs stored no other key.
    auto print = RunGame({"--print-store", "--store", store});
    // Beside "level", the journey: level 1 entered in the first run, 5 in this one.
    EXPECT_EQ(print.out, "gameOpenCounter=2\nlevel=5\nlevelState1=1\nlevelState5=1\n");
}

TEST(Cli, UntilSceneFailsClearlyWhenTheFramesRunOut) {
    TempDir dir;
    // No input is given, so nothing presses start and the ten frames run out in the menu.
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
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of building a string.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Matched as plain text, so the space after the colon in the dump is part of what is checked.
    EXPECT_NE(text.find("\"scene\": \"LAST\""), std::string::npos);
    EXPECT_NE(text.find("\"text\": \"Start over\""), std::string::npos);
}

// An argument list that the game must refuse, with a piece of the line it must say. The test adds
// the common options itself.
struct BadRun {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class CliErrors : public ::testing::TestWithParam<BadRun> {};

// The case's own options go after the common ones. A store in a new temporary folder keeps one
// case's saves away from the others.
TEST_P(CliErrors, RefuseWithOneClearLineAndNonZeroExit) {
    TempDir dir;
    std::vector<std::string> args = {"--headless", "--store", dir.str()};
    const auto& own = GetParam().args;
    // A case about --frames gives its own (a second one would be refused as such).
    if (std::find(own.begin(), own.end(), "--frames") == own.end()) args.insert(args.end(), {"--frames", "5"});
    for (const auto& a : own) args.push_back(a);
    auto r = RunGame(args);
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

// SetOutOfRange has the right KEY=VALUE shape, but 99999999999 does not fit a 32-bit int and gets
// the same message as a missing value. UnknownScene and MissingReplay parse well and fail only
// when the file is looked for.
INSTANTIATE_TEST_SUITE_P(
    Options, CliErrors,
    ::testing::Values(BadRun{"UnknownOption", {"--fly"}, "unknown option '--fly'"},
                      BadRun{"BadFrames", {"--frames", "many"}, "--frames needs a whole number"},
                      BadRun{"BadSet", {"--set", "level"}, "--set needs KEY=VALUE"},
                      BadRun{"SetOutOfRange", {"--set", "level=99999999999"}, "--set needs KEY=VALUE"},
                      BadRun{"BadDt", {"--dt", "0"}, "--dt needs a frame time"},
                      BadRun{"UnknownScene", {"--scene", "99"}, "scenes/99.json: no such scene file"},
                      BadRun{"MissingReplay", {"--replay", "/nonexistent/x.replay"}, "cannot read the replay file"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- Exit codes and --help ---------------------------------------------------

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    knack::ExitCode code;
};

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

// Five frames are enough for each ending, including the replay error, which comes on frame 2.
TEST_P(ExitCodes, NameWhatEndedTheRun) {
    TempDir dir;
    // Parses without complaint; only when the event is played does it turn out that no object has
    // this id. That makes it an error of the run and not a refusal before it.
    std::string ghost = dir.Write("ghost.replay", "2 pointer down @ghost\n");
    std::vector<std::string> args = {"--headless", "--frames", "5", "--store", dir.str()};
    // The word GHOST stands for the replay's path in the cases, because the temporary folder does
    // not exist yet when the case table is built.
    for (const auto& a : GetParam().args) args.push_back(a == "GHOST" ? ghost : a);
    auto r = RunGame(args);
    EXPECT_EQ(r.exitCode, GetParam().code) << r.err;
}

// BadOption gives --dt as the last word with no value after it. SceneReached names the scene the
// game starts in, so it needs no input. The last case fails in two ways at once and fixes which
// code wins.
INSTANTIATE_TEST_SUITE_P(
    Runs, ExitCodes,
    ::testing::Values(ExitCase{"FramesDone", {}, knack::ExitCode::Ok},
                      ExitCase{"SceneReached", {"--until-scene", "Menu"}, knack::ExitCode::Ok},
                      ExitCase{"SceneNotReached", {"--until-scene", "3"}, knack::ExitCode::NotReached},
                      ExitCase{"BadOption", {"--dt"}, knack::ExitCode::Refused},
                      ExitCase{"ReplayNamesNoObject", {"--replay", "GHOST"}, knack::ExitCode::RunError},
                      ExitCase{"ScreenshotUnwritable", {"--screenshot", "/nonexistent/dir/x.png"},
                               knack::ExitCode::OutputError},
                      ExitCase{"PlayErrorOutranksAnUnwritableScreenshot",
                               {"--replay", "GHOST", "--screenshot", "/nonexistent/dir/x.png"},
                               knack::ExitCode::RunError}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Cli, HelpListsTheExitCodesByNumber) {
    auto r = RunGame({"--help"});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Ok);
    // The short form must print the same text, so the checks below hold for both.
    EXPECT_EQ(RunGame({"-h"}).out, r.out);
    // The codes are listed by hand, so a new one must be added here to be checked.
    for (auto code : {knack::ExitCode::Ok, knack::ExitCode::NotReached, knack::ExitCode::Refused,
                      knack::ExitCode::RunError, knack::ExitCode::OutputError}) {
        // Looks for a line that begins with two spaces, the number and two more spaces, so a digit
        // elsewhere in the help does not count.
        EXPECT_NE(r.out.find("\n  " + std::to_string(knack::ToInt(code)) + "  "), std::string::npos) << r.out;
    }
}

// Reads the help text as data. A line whose first word starts with two dashes is an option and its
// second word may name a kind of value. For "--frames N" it parses the arguments puzzle, --frames
// and 5. An option listed in the help but unknown to the parser fails here.
TEST(Cli, EveryOptionTheHelpListsIsAccepted) {
    // A sample value for each kind of value --help names.
    const std::map<std::string, std::string> samples = {{"N", "5"},    {"S", "0.02"}, {"NAME", "Menu"},
                                                        {"FILE", "x"}, {"DIR", "d"},  {"KEY=VALUE", "level=5"}};
    std::istringstream help(knack::UsageText());
    std::string line;
    int listed = 0;
    while (std::getline(help, line)) {
        std::istringstream words(line);
        std::string option, value;
        words >> option;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. It skips prose, blank lines and the exit code list.
        if (option.rfind("--", 0) != 0) continue;
        ++listed;
        // The first argument takes the place of the program's name.
        std::vector<std::string> args = {"puzzle", option};
        // A second word that is not in samples is taken as the start of the description, and the
        // option is parsed without a value. A new kind of value in the help therefore needs a
        // sample above.
        if (words >> value && samples.count(value)) args.push_back(samples.at(value));
        std::vector<char*> argv;
        // The pointers refer to the strings in args, so args must be complete first: adding to it
        // later could move the strings and leave the pointers dangling.
        for (auto& a : args) argv.push_back(a.data());
        auto parsed = knack::ParseOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_TRUE(parsed) << line << ": " << parsed.message();
    }
    // Without this, a help text whose layout changed would list no option and the test would pass
    // having checked nothing.
    EXPECT_GT(listed, 0);
}

TEST(Cli, WithoutADisplayTheWindowedGameSaysSoInOneLine) {
    TempDir dir;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The one run here without --headless, so the game has to look for a display.
    auto r = RunGame({"--frames", "1", "--store", dir.str()});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("no display found"), std::string::npos) << r.err;
    // Counting line breaks holds the message to one line, so other output on standard error would
    // fail too.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// The 64 zero bytes are no valid store. The run must still end well, with the level read as 0, and
// the old file must stay in the folder under a name containing "damaged".
TEST(Cli, DamagedStoreReadsAsEmptyWithOneLineAndIsKeptAside) {
    TempDir dir;
    dir.Write("store.txt", std::string(64, '\0'));
    auto r = RunGame({"--headless", "--frames", "3", "--store", dir.str()});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    // The damage message, the level and the start count. Three frames are too few for the token
    // line, which needs a second of game time.
    ASSERT_EQ(r.Lines().size(), 3u) << r.out;
    EXPECT_NE(r.Lines()[0].find("damaged"), std::string::npos) << r.Lines()[0];
    EXPECT_EQ(r.Lines()[1], "0");
    int kept = 0;
    // Exactly one copy may be found, so neither losing the file nor setting it aside twice passes.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().find("damaged") != std::string::npos) ++kept;
    }
    EXPECT_EQ(kept, 1);
}

// --- Replay files ------------------------------------------------------------

struct BadLine {
    // Written as the third line of the replay file, after a comment and a valid event.
    const char* line;
    const char* reason;
};

class ReplayErrors : public ::testing::TestWithParam<BadLine> {};

// Each bad line is parsed after two good ones, and the error must begin with "x.replay:3: ". That
// proves that comment lines are counted.
TEST_P(ReplayErrors, NameTheFileTheLineAndTheReason) {
    knack::Replay replay;
    // The valid event on frame 4 is what makes "0 key up Left" an error: frame numbers may not go
    // backwards.
    std::string text = std::string("# fine\n4 key down Left\n") + GetParam().line + "\n";
    knack::Status st = replay.Parse(text, "x.replay");
    EXPECT_FALSE(st);
    const std::string& error = st.message();
    // Position 0 means that the error starts with the file and the line, not merely that it
    // mentions them.
    EXPECT_EQ(error.rfind("x.replay:3: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// 18446744073709551616 is 2 to the 64th, one more than a uint64_t can hold. A line beginning with
// "#!" must be a correct seed line: "#!seed 5" is refused although a plain "#" begins a comment.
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
                                           BadLine{"0 key up Left", "go backwards"},
                                           BadLine{"#! seed", "'#! seed N'"},
                                           BadLine{"#! seed soon", "'#! seed N'"},
                                           BadLine{"#! seed -1", "'#! seed N'"},
                                           BadLine{"#! seed 1 2", "'#! seed N'"},
                                           BadLine{"#! seed 18446744073709551616", "'#! seed N'"},
                                           BadLine{"#!seed 5", "'#! seed N'"},
                                           BadLine{"#! speed 5", "'#! seed N'"}),
                         [](const auto& tc) { return testing_support::TestName(tc.param.line); });

// One Replay object is parsed into four times, so the test covers the largest seed, the
// formatter's own line, a file without a seed and a second seed line in one file.
TEST(Replay, SeedLineNamesTheSessionsSeedOnce) {
    knack::Replay replay;
    ASSERT_TRUE(replay.Parse("# a comment\n#! seed 18446744073709551615\n0 key down Left\n", "x.replay"));
    EXPECT_EQ(replay.Seed(), std::optional<uint64_t>(18446744073709551615ull));
    // The seed line is kept apart from the events, so only the key press counts.
    EXPECT_EQ(replay.Events().size(), 1u);
    ASSERT_TRUE(replay.Parse(knack::Replay::FormatSeedLine(3501114) + "\n", "y.replay"));
    EXPECT_EQ(replay.Seed(), std::optional<uint64_t>(3501114));
    // Parsing replaces what the object held before, the seed included, and does not add to it.
    ASSERT_TRUE(replay.Parse("0 key down Left\n", "z.replay"));
    EXPECT_FALSE(replay.Seed()) << "read again, the old seed is gone";
    knack::Status twice = replay.Parse("#! seed 1\n0 key down Left\n#! seed 2\n", "w.replay");
    EXPECT_EQ(twice.message(), "w.replay:3: a second seed line (the first is line 1)");
}

// Goes from text to events and back to text. The input has to be written just as the formatter
// would write it, since a number spelled another way, such as 1.50, would come back shorter and
// fail the comparison.
TEST(Replay, FormatAndParseAgree) {
    knack::Replay replay;
    const std::string text =
        "0 key down Left\n1 pointer down @startButton\n2 pointer move world 1.5 -2\n3 pointer up 10 20\n"
        "4 touch 2 down 100 200\n5 accel 0 0 -3.5\n6 gyro 0 0 1 0\n7 gyro off\n8 text may the force\\n\n";
    knack::Status st = replay.Parse(text, "x.replay");
    ASSERT_TRUE(st) << st.message();
    std::string again;
    // FormatLine gives the line without its end, so the break is added here.
    for (const auto& e : replay.Events()) again += knack::Replay::FormatLine(e) + "\n";
    EXPECT_EQ(again, text);
}

// Every event kind written by the one formatter reads back to the same event.
struct RoundTrip {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    knack::ReplayEvent event;
};

// Fields other than the type and the frame keep their defaults, which the round trip later
// compares as well.
knack::ReplayEvent Event(knack::ReplayEvent::Type type, uint64_t frame) {
    knack::ReplayEvent e;
    e.type = type;
    e.frame = frame;
    return e;
}

// Lets a table entry set the fields its kind needs within a single expression. The callback gets
// the event by reference, before it is copied into the table.
template <class Fn>
knack::ReplayEvent Event(knack::ReplayEvent::Type type, uint64_t frame, Fn fill) {
    knack::ReplayEvent e = Event(type, frame);
    fill(e);
    return e;
}

using T = knack::ReplayEvent::Type;
using knack::ReplayEvent;
using knack::ReplayPosition;

// The numbers are chosen to be hard to write down: a seventh, a third and a thirtieth have no
// exact decimal form, so the formatter must print enough digits to give back the same float. Other
// entries cover a missing position, an object id with a dot and an underscore, and text with a
// backslash, a line break, a "#" and spaces at both ends.
const RoundTrip kRoundTrips[] = {
    {"KeyDown", Event(T::KeyDown, 0, [](ReplayEvent& e) { e.key = knack::Key::Left; })},
    {"KeyUp", Event(T::KeyUp, 7, [](ReplayEvent& e) { e.key = knack::Key::Num5; })},
    {"PointerDownAtOddPixels",
     Event(T::PointerDown, 12, [](ReplayEvent& e) { e.position = ReplayPosition::AtPixels({123.456789f, 0.1f / 3}); })},
    {"PointerDownWhereItIs", Event(T::PointerDown, 12)},
    {"PointerMoveInWorldUnits",
     Event(T::PointerMove, 13, [](ReplayEvent& e) { e.position = {ReplayPosition::Kind::World, {-1.0f / 7, 2.5f}, {}}; })},
    {"PointerUpOnAnObject",
     Event(T::PointerUp, 14, [](ReplayEvent& e) { e.position = {ReplayPosition::Kind::Object, {}, "startButton"}; })},
    {"TouchDown", Event(T::TouchDown, 20, [](ReplayEvent& e) {
         // Not 0, so that a finger lost on the way would show.
         e.finger = 3;
         // One coordinate is close to zero and the other just below 720; rounding to a few
         // decimals would turn them into 0 and 720.
         e.position = ReplayPosition::AtPixels({1e-7f, 719.99994f});
     })},
    {"TouchMove", Event(T::TouchMove, 21, [](ReplayEvent& e) {
         e.finger = 0;
         e.position = {ReplayPosition::Kind::World, {1e6f, -3}, {}};
     })},
    {"TouchUp", Event(T::TouchUp, 22, [](ReplayEvent& e) {
         e.finger = 12;
         e.position = {ReplayPosition::Kind::Object, {}, "level.door_2"};
     })},
    {"RightDown", Event(T::RightDown, 23, [](ReplayEvent& e) { e.position = ReplayPosition::AtPixels({640, 360.5f}); })},
    {"RightMove", Event(T::RightMove, 24, [](ReplayEvent& e) { e.position = {ReplayPosition::Kind::World, {-2, 0.25f}, {}}; })},
    {"RightUp", Event(T::RightUp, 25, [](ReplayEvent& e) { e.position = {ReplayPosition::Kind::Object, {}, "boxLeft"}; })},
    {"Accel", Event(T::Accel, 30, [](ReplayEvent& e) { e.vector = {3.6f, 0.8f, -1.0f / 3}; })},
    {"Gyro", Event(T::Gyro, 31, [](ReplayEvent& e) { e.attitude = knack::Quat::Euler(10, 20, 33.3f); })},
    {"GyroOff", Event(T::GyroOff, 32)},
    {"TextWithEscapesAndSpaces", Event(T::Text, 40, [](ReplayEvent& e) { e.text = " a\\b\nc # not a comment "; })},
    {"EmptyText", Event(T::Text, 41)},
};

class ReplayLines : public ::testing::TestWithParam<RoundTrip> {};

// Writes the event, reads the line back alone and then as part of a file. All fields are compared,
// also those the kind does not use, so a parser that fills in something extra is caught.
TEST_P(ReplayLines, ReadBackToTheEventTheyWereWrittenFrom) {
    const ReplayEvent& want = GetParam().event;
    std::string line = knack::Replay::FormatLine(want);
    knack::Result<ReplayEvent> got = knack::Replay::ParseLine(line);
    ASSERT_TRUE(got) << line << ": " << got.message();
    EXPECT_EQ(got->type, want.type) << line;
    EXPECT_EQ(got->frame, want.frame) << line;
    EXPECT_EQ(got->key, want.key) << line;
    EXPECT_EQ(got->finger, want.finger) << line;
    EXPECT_EQ(got->position.kind, want.position.kind) << line;
    // Compared exactly, with no tolerance: a replay must give the run the same numbers that were
    // recorded.
    EXPECT_EQ(got->position.value, want.position.value) << line;
    EXPECT_EQ(got->position.object, want.position.object) << line;
    EXPECT_EQ(got->vector, want.vector) << line;
    EXPECT_EQ(got->attitude, want.attitude) << line;
    EXPECT_EQ(got->text, want.text) << line;
    // The line is also what a whole file holds.
    knack::Replay file;
    knack::Status st = file.Parse("# one event\n" + line + "\n", "x.replay");
    ASSERT_TRUE(st) << st.message();
    ASSERT_EQ(file.Events().size(), 1u);
    EXPECT_EQ(file.Events()[0].line, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ReplayLines, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Keeps the table complete: a kind without an entry in kRoundTrips fails with its number.
TEST(ReplayRoundTrips, CoverEveryEventKind) {
    // Relies on the kinds being numbered from 0 without gaps and on Text being the last. A kind
    // added after Text needs this bound moved, or it goes unchecked.
    for (int t = 0; t <= static_cast<int>(T::Text); ++t) {
        bool covered = std::any_of(std::begin(kRoundTrips), std::end(kRoundTrips),
                                   [t](const RoundTrip& r) { return static_cast<int>(r.event.type) == t; });
        EXPECT_TRUE(covered) << "no round trip for event type " << t;
    }
}

TEST(Replay, AnUnknownObjectStopsTheRunWithFileAndLine) {
    TempDir dir;
    std::string replay = dir.Write("ghost.replay", "# aims at nothing\n3 pointer down @ghost\n");
    auto r = RunGame({"--headless", "--frames", "10", "--store", dir.str(), "--replay", replay});
    EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
    EXPECT_NE(r.err.find("ghost.replay:2: no object 'ghost' in scene \"Menu\""), std::string::npos) << r.err;
}

// A headless replay without --frames ends once its input is over and the
// grace after it has passed; it used to run on at full speed for ever.
struct ReplayEnd {
    const char* name;
    // Merged with the replay and the store inside the test, so a value given for those two would
    // be overwritten.
    knack::Options options;    ///< besides the replay and the store
    uint64_t frames;           ///< frames run
    knack::ExitCode code;
};

class ReplayEnds : public ::testing::TestWithParam<ReplayEnd> {};

// Runs the engine in this process, counting on Frame to return false when the run is over, and
// then checks the clock and the exit code that Finish gives.
TEST_P(ReplayEnds, AfterTheLastEventAndItsGraceUnlessFramesSaysOtherwise) {
    TempDir dir;
    knack::Options options = GetParam().options;
    // The taps at pixel 10, 10 hit nothing, so the game stays in the menu and only the end of the
    // input decides when the run stops. The last event is on frame 8.
    options.replay = dir.Write("taps.replay", "# two taps on nothing\n2 pointer down 10 10\n3 pointer up 10 10\n"
                                              "7 pointer down 10 10\n8 pointer up 10 10\n");
    options.storeDir = dir.str() + "/store";
    auto e = testing_support::StartEngine(options);
    ASSERT_TRUE(e);
    long frames = 0;
    // A limit of 0 frames means that Frame must not be called even once.
    bool going = options.frames != 0;
    // The cap lies far above the largest expected count, 3609, and turns a run that does not end
    // into a failure instead of a hang.
    while (going && frames < 100000) {
        going = e->Frame();
        ++frames;
    }
    // Exact on purpose: ending one frame early or late is an error.
    EXPECT_EQ(e->clock().frame, GetParam().frames);
    EXPECT_FALSE(going) << "still running";
    EXPECT_EQ(e->Finish(), GetParam().code);
}

// Frames 0 to 8 make nine, which is the 8 + 1. The grace is 60 s of game time: 3600 frames at 1/60
// s, but 60 / 0.25 = 240 frames at a quarter of a second, giving 249. An explicit frame count wins
// in both directions, 20 being under 249 and 400 over it.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReplayEnds,
    ::testing::Values(
        // The last event is on frame 8; 60 s after it is 3600 frames of 1/60 s.
        ReplayEnd{"SixtySecondsAfterTheLastEvent", {}, 8 + 1 + 3600, knack::ExitCode::Ok},
        ReplayEnd{"TheGraceIsGameTime", {.dt = 0.25}, 8 + 1 + 240, knack::ExitCode::Ok},
        ReplayEnd{"AnUnreachedSceneFailsThere", {.untilScene = "3", .dt = 0.25}, 8 + 1 + 240,
                  knack::ExitCode::NotReached},
        ReplayEnd{"FramesEndsItEarlier", {.frames = 20}, 20, knack::ExitCode::Ok},
        ReplayEnd{"FramesEndsItLater", {.frames = 400, .dt = 0.25}, 400, knack::ExitCode::Ok}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Replay, AHeadlessRunThatEndsWithItsReplaySaysWhyTheSceneWasNotReached) {
    TempDir dir;
    std::string replay = dir.Write("tap.replay", "8 pointer down 10 10\n");
    // The same run in this process first: a game that never ends would hang the test.
    auto e = testing_support::StartEngine(
        {.untilScene = "3", .dt = 0.25, .replay = replay, .storeDir = dir.str() + "/first"});
    ASSERT_TRUE(e);
    // The counter only caps the loop. It is not raised for the call that returns false, so the
    // clock is read for the number of frames run.
    for (int frame = 0; frame < 100000 && e->Frame();) ++frame;
    // Nine frames up to the last event, then 240 of grace. Fatal, so the game binary is not
    // started if the engine does not end by itself.
    ASSERT_EQ(e->clock().frame, 249u) << "the run did not end with its replay";
    // Uses another store than the first run, so nothing saved there can affect it.
    auto r = RunGame({"--headless", "--dt", "0.25", "--store", dir.str() + "/store", "--replay", replay,
                      "--until-scene", "3"});
    EXPECT_EQ(r.exitCode, knack::ExitCode::NotReached);
    // The whole of standard error is compared. Without --frames the user gave no limit, so the
    // message has to explain where the 249 comes from.
    EXPECT_EQ(r.err, "scene \"3\" was not reached within 249 frames (the replay's last event is on frame 8, the "
                     "run ends 60 s after it; the active scene is \"Menu\")\n");
}

// A run that is refused, or stopped by an error, leaves the store as it was:
// --set is written only once the whole run has been checked, and a replay
// error found during play adds no save at exit.
TEST(Cli, RefusedRunsLeaveTheStoreAsItWas) {
    // One way for a run to fail, and what it must say.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
        bool withSet = true;  ///< a --set that must not be written
    };
    TempDir dir;
    const std::string badLine = dir.Write("bad.replay", "3 key down Lefty\n");
    const std::string ghost = dir.Write("ghost.replay", "3 pointer down @ghost\n");
    // The first four fail while the run is being checked, so their --set must not reach the disk.
    // The ghost replay fails on frame 3, when the checks are over and a --set would rightly have
    // been written; that case goes without one and watches only for the save at exit.
    const std::vector<Case> cases = {
        {"an unreadable replay line", {"--replay", badLine}, "unknown key 'Lefty'"},
        {"a missing scene", {"--scene", "99"}, "no such scene file"},
        {"a bad stand-in setting", {"--sdk", "video.outcome=maybe"}, "expected watch, skip or fail"},
        {"an unknown --until-scene, without --frames", {"--until-scene", "Nope"}, "no scene \"Nope\" in the build list"},
        // The menu counts the start in memory; the error leaves it unsaved.
        {"a replay error during play", {"--replay", ghost, "--frames", "20"}, "no object 'ghost'", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a store folder that does not exist yet, so finding store.txt there
        // afterwards means that this very run wrote it.
        const std::string store = (dir.path() / ("store" + std::to_string(index++))).string();
        std::vector<std::string> args = {"--headless", "--store", store};
        if (c.withSet) args.insert(args.end(), {"--set", "level=5"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunGame(args);
        EXPECT_NE(r.exitCode, knack::ExitCode::Ok);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(store) / "store.txt")) << "the store was written";
    }
}

// A key may hold any bytes; printed raw, a line break in one made a line of
// its own that read as a stored value.
TEST(Cli, PrintStoreEscapesKeysAsMessagesDo) {
    TempDir dir;
    // One key holds a line break followed by "level=20" and the other a tab and an escape
    // character. The hex escape ends at the equals sign, since that is no hex digit.
    auto set = RunGame({"--print-store", "--store", dir.str(), "--set", "x\nlevel=20", "--set", "tab\tand\x1b=3"});
    ASSERT_EQ(set.exitCode, knack::ExitCode::Ok) << set.err;
    // A second run without --set, so the keys come from the saved file and have survived writing
    // and reading with their raw bytes.
    auto r = RunGame({"--print-store", "--store", dir.str()});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    // The escapes are visible text here: a backslash and a letter in place of the control byte. No
    // line starts with "level=".
    EXPECT_EQ(r.out, "tab\\tand\\x1b=3\nx\\nlevel=20\n");
    EXPECT_EQ(r.Lines().size(), 2u);
}

TEST(Cli, DumpStateWritesStoreKeysThatAreNotUtf8) {
    TempDir dir;
    const std::string dump = (dir.path() / "state.json").string();
    // The bytes ff and fe cannot occur in UTF-8, and the k after them is no hex digit, so the
    // escape stops there.
    auto r = RunGame({"--headless", "--frames", "2", "--store", dir.str(), "--set", "bad\xff\xfekey=3", "--dump-state", dump});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    std::ifstream in(dump);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each bad byte becomes one replacement character, U+FFFD, whose UTF-8 form is ef bf bd. The
    // rest of the key and its value stay readable.
    EXPECT_NE(text.find("\"bad\xef\xbf\xbd\xef\xbf\xbdkey\": 3"), std::string::npos) << text;
}

// --- Outputs and inputs --------------------------------------------------------

std::string Slurp(const std::filesystem::path& p) {
    // Binary mode, so that the bytes are compared as they are on disk. A file that cannot be
    // opened gives an empty string, which differs from the non-empty texts the tests expect.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An output that is one of the run's inputs (or another output), by any of
// its names, is refused before anything is opened: the input keeps every
// byte and the output is not created.
TEST(Cli, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsOpened) {
    namespace fs = std::filesystem;
    // The arguments and the message are templates: short names stand for paths that are known only
    // once the temporary folder exists.
    struct Case {
        const char* what;
        std::vector<std::string> args;  // R: the replay, S: the store folder, C: the stand-ins' config
        const char* says;
    };
    // Besides the plain path, a file is reached through a hard link, a symlink and a path with
    // "./" in it, so comparing the names as text would not be enough. Files beside the store, such
    // as a kept damaged copy and the window's place, count as saved data as well.
    const std::vector<Case> cases = {
        {"the recording onto the replay", {"--replay", "R", "--record", "R"}, "--record R is the same file as --replay R"},
        {"the recording onto a hard link of the replay", {"--replay", "R", "--record", "D/hard.replay"}, "is the same file as --replay R"},
        {"the log onto the store file", {"--log", "S/store.txt"}, "is the same file as the saved data"},
        {"the state dump onto the store file", {"--dump-state", "S/store.txt"}, "the saved data"},
        {"the screenshot onto the store file", {"--screenshot", "S/store.txt"}, "the saved data"},
        {"the recording onto the store file", {"--record", "S/store.txt"}, "the saved data"},
        {"the log through a symlink to the store file", {"--log", "D/link.txt"}, "the saved data"},
        {"the log onto a kept damaged copy", {"--log", "S/store.txt.damaged-1"}, "the saved data"},
        {"the log onto the window's place", {"--log", "S/window.txt"}, "the saved data"},
        {"the log onto the stand-ins' config", {"--sdk-config", "C", "--log", "C"}, "the same file as --sdk-config C"},
        {"the log onto a scene file", {"--scenes", "D/scenes", "--log", "D/scenes/Menu.json"}, "a scene file"},
        {"the log onto a prefab", {"--scenes", "D/scenes", "--log", "D/scenes/prefabs/character.json"}, "a scene file"},
        {"two outputs onto one file", {"--log", "D/out.txt", "--dump-state", "D/./out.txt"}, "each output needs a file of its own"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so damage done in one cannot hide or cause a failure in the
        // next.
        TempDir dir;
        const fs::path store = dir.path() / ("store" + std::to_string(index++));
        fs::create_directories(store);
        const std::string saved = "knack-store 1\nlevel=12\ncrc32 00000000\n";  // any bytes: nothing may change them
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the game starts.
        std::ofstream(store / "store.txt") << saved;
        std::ofstream(store / "store.txt.damaged-1") << "kept";
        std::ofstream(store / "window.txt") << "10 10 1280 720 0\n";
        const std::string replay = dir.Write("in.replay", kPressStart);
        const std::string config = dir.Write("sdk.json", "{}\n");
        // Two names for one file with no link between the paths; only the identity of the file
        // itself shows that they are the same.
        fs::create_hard_link(replay, dir.path() / "hard.replay");
        fs::create_symlink(store / "store.txt", dir.path() / "link.txt");
        // A copy of the real scenes, so that the game can start from them and a failed refusal
        // would overwrite only the copy.
        fs::copy(knack::DefaultScenesDir(), dir.path() / "scenes", fs::copy_options::recursive);
        const std::string menu = Slurp(dir.path() / "scenes/Menu.json");
        const std::string prefab = Slurp(dir.path() / "scenes/prefabs/character.json");

        std::vector<std::string> args = {"--headless", "--frames", "5", "--store", store.string()};
        // Turns a short name into a real path: "S/store.txt" becomes store.txt in this case's
        // store folder, and "D/" leads into the temporary folder. The rest is joined as it stands,
        // so "D/./out.txt" keeps its "./" and remains a second spelling of "D/out.txt". Other
        // words pass through unchanged.
        auto name = [&](const std::string& a) {
            if (a == "R") return replay;
            if (a == "C") return config;
            if (a.rfind("S/", 0) == 0) return (store / a.substr(2)).string();
            if (a.rfind("D/", 0) == 0) return (dir.path() / a.substr(2)).string();
            return a;
        };
        std::string says, word;
        // Translates the expected message word by word, so "--replay R" becomes "--replay" and the
        // real path. This works only while a short name stands alone between spaces.
        for (std::istringstream words(c.says); words >> word;) says += (says.empty() ? "" : " ") + name(word);
        for (const auto& a : c.args) args.push_back(name(a));
        auto r = RunGame(args);
        EXPECT_EQ(r.exitCode, knack::ExitCode::Refused) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << "the run started";
        // From here on, every input is compared with the bytes it had before the run, whichever of
        // them the case aimed at.
        EXPECT_EQ(Slurp(store / "store.txt"), saved);
        EXPECT_EQ(Slurp(store / "store.txt.damaged-1"), "kept");
        EXPECT_EQ(Slurp(replay), kPressStart);
        EXPECT_EQ(Slurp(config), "{}\n");
        EXPECT_EQ(Slurp(dir.path() / "scenes/Menu.json"), menu);
        EXPECT_EQ(Slurp(dir.path() / "scenes/prefabs/character.json"), prefab);
        // The output path of the case with two outputs onto one file: the refusal must come before
        // either creates it.
        EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
    }
}

// A store that was never saved is an input too: the log would become the
// store file and be moved aside as damage on the next start.
TEST(Cli, AnOutputOntoAStoreNotSavedYetIsRefused) {
    TempDir dir;
    // Only a path so far: the folder is not made, so the game cannot recognise the store file by
    // looking at an existing one.
    const std::string store = dir.str() + "/fresh";
    auto r = RunGame({"--headless", "--frames", "5", "--store", store, "--log", store + "/store.txt"});
    EXPECT_EQ(r.exitCode, knack::ExitCode::Refused);
    EXPECT_NE(r.err.find("the saved data"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(store)) << "nothing was opened or created";
}

// Outputs are opened once every input has been read: a refused input
// creates none of them, and the log file still holds what was said while
// the inputs were read.
TEST(Cli, OutputsAreOpenedOnlyAfterEveryInputWasRead) {
    // The first half shows that a refused replay leaves neither output behind. The second shows
    // the price of opening late: lines said before the log was open must still end up in it.
    TempDir dir;
    const std::string bad = dir.Write("bad.replay", "3 key down Lefty\n");
    const std::string log = dir.str() + "/run.log", rec = dir.str() + "/run.replay";
    auto refused = RunGame({"--headless", "--frames", "5", "--store", dir.str() + "/s", "--replay", bad, "--log", log,
                            "--record", rec});
    EXPECT_EQ(refused.exitCode, knack::ExitCode::Refused);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(rec));

    // Read while the inputs are being checked, so the message about it comes before the log file
    // is open.
    dir.Write("damaged/store.txt", "not a store\n");
    auto r = RunGame({"--headless", "--frames", "5", "--store", dir.str() + "/damaged", "--log", log});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_NE(r.out.find("is damaged"), std::string::npos) << r.out;
    // The log must equal standard output byte for byte, so an early line that is missing, repeated
    // or out of order is caught.
    EXPECT_EQ(Slurp(log), r.out) << "the log file holds every line, the store's own first";
}

// Every output is written whole or reported: exit 4, one line naming the
// file, and no cut-short regular file left behind.
TEST(Cli, AnOutputThatCannotBeWrittenExitsFourAndLeavesNoPartialFile) {
    // An output option, the start of its error message, and the run that gives it enough to write.
    struct Case {
        const char* option;
        const char* says;
        std::vector<std::string> run;  ///< what makes the output large enough to fail
    };
    TempDir dir;
    std::string moves;  // input the recording writes down, line by line
    // 299 lines on frames 1 to 299, about 7 KB in all, well over the 2048 bytes that the cut-short
    // run below is allowed.
    for (int f = 1; f < 300; ++f) moves += std::to_string(f) + " pointer move " + std::to_string(f) + " 100\n";
    const std::string replay = dir.Write("moves.replay", moves);
    const std::vector<Case> cases = {
        {"--screenshot", "cannot write the screenshot", {}},
        {"--dump-state", "cannot write the state dump", {}},
        {"--log", "cannot write the log file", {"--scene", "8", "--frames", "600"}},  // a line a frame
        {"--record", "cannot write the recording", {"--replay", replay, "--frames", "300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A full disk: /dev/full refuses every write with ENOSPC.
        std::vector<std::string> args = {"--headless", "--store", dir.str() + "/s"};
        args.insert(args.end(), c.run.begin(), c.run.end());
        // The cases with a run of their own bring their own --frames, so it is added only for the
        // others.
        if (c.run.empty()) args.insert(args.end(), {"--frames", "5"});  // an option is given once
        std::vector<std::string> full = args;
        full.insert(full.end(), {c.option, "/dev/full"});
        // Opening the device works and the writes fail, so the error must be noticed when writing
        // or closing.
        auto r = RunGame(full);
        EXPECT_EQ(r.exitCode, knack::ExitCode::OutputError) << r.err;
        EXPECT_NE(r.err.find(std::string(c.says) + " /dev/full: No space left on device"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";

        // A disk that fills up during the write: the partial file is removed.
        const std::string out = dir.str() + "/partial.out";
        // Starts again from the shared arguments and not from full, because the output option may
        // be given only once.
        std::vector<std::string> cut = args;
        cut.insert(cut.end(), {c.option, out});
        // The second argument limits how much the run can write to a file, so the output begins
        // well and fails part of the way.
        r = RunGame(cut, 2048);
        EXPECT_EQ(r.exitCode, knack::ExitCode::OutputError) << r.err;
        EXPECT_NE(r.err.find(std::string(c.says) + " " + out), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("the partial file was removed"), std::string::npos) << r.err;
        // The message alone is not enough; the file must really be gone.
        EXPECT_FALSE(std::filesystem::exists(out));

        // And with room, the same run writes it.
        r = RunGame(cut);
        EXPECT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
        EXPECT_GT(std::filesystem::file_size(out), 2048u);
        // Cleared for the next option, which uses the same path and has to start without a file
        // there.
        std::filesystem::remove(out);
    }
}

// A run error still names the exit code; the failed output is said too.
TEST(Cli, APlayErrorOutranksAFailedOutputButBothAreSaid) {
    TempDir dir;
    const std::string ghost = dir.Write("ghost.replay", "2 pointer down @ghost\n");
    auto r = RunGame({"--headless", "--frames", "5", "--store", dir.str(), "--replay", ghost, "--log", "/dev/full"});
    EXPECT_EQ(r.exitCode, knack::ExitCode::RunError);
    EXPECT_NE(r.err.find("no object 'ghost'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot write the log file /dev/full"), std::string::npos) << r.err;
}

}  // namespace
