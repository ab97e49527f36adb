// Recording: input read during a run is written as replay lines that give
// the game the same input again, frame by frame.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/recorder.h"
#include "engine/replay.h"
#include "platform/store.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::TempDir;

namespace {

// A file that cannot be opened reads as "", the same as an empty one.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// Writes recorded events as lines and applies them to `state` as the replay
/// reader does.
void ApplyLines(const std::vector<ReplayEvent>& events, uint64_t frame, InputState& state, const World& world) {
    // Going through text rather than handing the events over directly is the point: a digit lost
    // by FormatLine or an escape misread by Parse shows up as a difference in ExpectSame.
    std::string text;
    for (const auto& e : events) text += Replay::FormatLine(e) + "\n";
    // A new Replay for each call holds this frame's lines alone, so nothing from earlier steps can
    // be applied again.
    Replay r;
    Status parsed = r.Parse(text, "recorded");
    // A failed ASSERT leaves only this helper; the calling test goes on to its next statement.
    ASSERT_TRUE(parsed) << parsed.message() << "\n" << text;
    Status applied = r.Apply(frame, state, world);
    ASSERT_TRUE(applied) << applied.message();
}

// Compares two input states field by field with exact equality, floats included, since a replayed
// position that is off in the last bit is already a different input. `what` names the step in each
// failure.
void ExpectSame(const InputState& a, const InputState& b, const std::string& what) {
    // Starts at 1, so the key with value 0 is not compared.
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        EXPECT_EQ(a.KeyHeld(k), b.KeyHeld(k)) << what << " key " << KeyName(k);
        // The went-down and went-up marks are checked apart from the held state, because a key
        // tapped within one frame leaves the held state as it was.
        EXPECT_EQ(a.KeyWentDown(k), b.KeyWentDown(k)) << what << " key " << KeyName(k);
        EXPECT_EQ(a.KeyWentUp(k), b.KeyWentUp(k)) << what << " key " << KeyName(k);
    }
    EXPECT_EQ(a.PointerHeld(), b.PointerHeld()) << what;
    EXPECT_EQ(a.PointerWentDown(), b.PointerWentDown()) << what;
    EXPECT_EQ(a.PointerWentUp(), b.PointerWentUp()) << what;
    EXPECT_EQ(a.PointerPosition(), b.PointerPosition()) << what;
    // Fatal, because the loop below indexes b's touches by a's count.
    ASSERT_EQ(a.TouchCount(), b.TouchCount()) << what;
    for (int i = 0; i < a.TouchCount(); ++i) {
        const Touch& x = a.Touches()[static_cast<size_t>(i)];
        const Touch& y = b.Touches()[static_cast<size_t>(i)];
        EXPECT_EQ(x.fingerId, y.fingerId) << what;
        EXPECT_EQ(x.position, y.position) << what;
        EXPECT_EQ(x.deltaPosition, y.deltaPosition) << what;
        EXPECT_EQ(x.phase, y.phase) << what;
    }
    EXPECT_EQ(a.Acceleration(), b.Acceleration()) << what;
    EXPECT_EQ(a.GyroPresent(), b.GyroPresent()) << what;
    EXPECT_EQ(a.GyroAttitude(), b.GyroAttitude()) << what;
    EXPECT_EQ(a.TypedText(), b.TypedText()) << what;
}

}  // namespace

// Drives one state directly and a second only through recorded lines, and compares the two after
// every step. Both states live through the whole list, so an error that one step leaves behind
// also shows in the later ones.
TEST(Recorder, DiffLinesRebuildTheSameInputState) {
    TempDir dir;
    // Needed only for its world, which Replay::Apply takes as an argument; the engine runs no
    // frames here.
    auto engine = testing_support::MakeFixtureEngine(testing_support::MakeScenesDir(dir, {}),
                                                     (dir.path() / "store").string(), "Menu");
    ASSERT_TRUE(engine);
    // Each step changes the devices as a frame of real play might.
    using Step = std::function<void(InputState&)>;
    // Order matters, as each step builds on the last: Left is still held from the first step when
    // the third releases and presses it again. Several steps end with the same held state they
    // began with, so a diff of held states alone would record nothing for them. Fractions such as
    // 0.1f / 3 have no short decimal form and test that the written number reads back to the same
    // float.
    const std::vector<std::pair<const char*, Step>> steps = {
        {"key press", [](InputState& s) { s.SetKey(Key::Left, true); }},
        {"key held, another tapped", [](InputState& s) { s.SetKey(Key::R, true); s.SetKey(Key::R, false); }},
        {"key released and pressed again", [](InputState& s) { s.SetKey(Key::Left, false); s.SetKey(Key::Left, true); }},
        {"pointer down at an odd position", [](InputState& s) { s.SetPointer({123.456789f, 0.1f / 3}); s.SetPointerButton(true); }},
        {"pointer drag", [](InputState& s) { s.SetPointer({200.25f, 1.0f / 7}); }},
        {"pointer up and down in one frame", [](InputState& s) { s.SetPointerButton(false); s.SetPointerButton(true); }},
        {"pointer up", [](InputState& s) { s.SetPointer({5, 6}); s.SetPointerButton(false); }},
        {"two touches begin, one moves at once", [](InputState& s) { s.TouchDown(0, {10, 10}); s.TouchDown(1, {20, 20}); s.TouchMove(1, {25.5f, 21}); }},
        {"a touch moves", [](InputState& s) { s.TouchMove(0, {11, 13.75f}); }},
        {"nothing happens", [](InputState&) {}},
        {"a tap begins and ends in one frame", [](InputState& s) { s.TouchDown(2, {300, 300}); s.TouchUp(2, {301, 300}); }},
        {"touches end", [](InputState& s) { s.TouchUp(0, {12, 14}); s.TouchUp(1, {26, 22}); }},
        {"shake", [](InputState& s) { s.SetAcceleration({3.6f, 0.8f, -1.0f / 3}); }},
        {"gyro attitude", [](InputState& s) { s.SetGyro(true, Quat::Euler(0, 0, 33.3f)); }},
        {"gyro gone", [](InputState& s) { s.SetGyro(false, Quat{}); }},
        {"typed text with escapes", [](InputState& s) { s.AddText(" a\\b\nc "); }},
    };
    InputState live, replayed;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Copied before BeginFrame, so Diff gets the state as the previous frame left it, with
        // that frame's marks still in place.
        InputState before = live;
        live.BeginFrame();
        steps[i].second(live);
        // The step index serves as the frame number both here and in ApplyLines; with different
        // numbers the lines would not be due when applied.
        auto events = Recorder::Diff(i, before, live);
        // The replayed state must start its frame just as the live one does, or the marks of the
        // last frame would differ for reasons that have nothing to do with the recording.
        replayed.BeginFrame();
        ApplyLines(events, i, replayed, engine->world());
        ExpectSame(live, replayed, steps[i].first);
    }
}

// A scripted session is recorded while it plays, and the recording is then played into a fresh
// store. Both runs must print the same lines and leave the same store.
TEST(Recorder, RecordingOfAReplayedSessionReplaysToTheSameLogAndStore) {
    TempDir dir;
    // Start the game, go to level 3 and solve it (the loose I into the sign),
    // with a few keys, motion and text on the way.
    std::string replay = dir.Write("session.replay",
                                   "3 pointer move 100 100\n"
                                   "5 pointer down @startButton\n"
                                   "6 pointer up @startButton\n"
                                   "20 key down Left\n"
                                   "30 key up Left\n"
                                   "31 accel 0.5 -0.25 -1\n"
                                   "32 gyro euler 0 0 90\n"
                                   "33 text hi there\n"
                                   "40 touch 0 down world 1 1\n"
                                   "42 touch 0 move world 2 1.5\n"
                                   "44 touch 0 up world 2 1.5\n"
                                   "60 pointer down @letterI\n"
                                   "61 pointer move world 0.9 0.4\n"
                                   "63 pointer up world 0.9 0.4\n");
    // Both runs share the frame count, level and options, so they differ only in the replay file,
    // the store and whether they record. The script's last line is at frame 63, which leaves the
    // remaining frames of the 150 for the solved level to finish.
    auto run = [&](const std::string& file, const std::string& storeDir, const std::string& recordTo) {
        std::vector<std::string> args = {"--headless", "--frames", "150", "--store", storeDir, "--set", "level=3",
                                         "--replay", file};
        if (!recordTo.empty()) {
            args.push_back("--record");
            args.push_back(recordTo);
        }
        return testing_support::RunGame(args);
    };
    std::string recorded = (dir.path() / "recorded.replay").string();
    auto first = run(replay, (dir.path() / "a").string(), recorded);
    ASSERT_EQ(first.exitCode, knack::ExitCode::Ok) << first.err;
    std::string text = Slurp(recorded);
    // Checks the recording has content of its own, both pointer and text, before it is trusted as
    // input for the second run.
    EXPECT_NE(text.find("pointer down"), std::string::npos) << text;
    EXPECT_NE(text.find("text hi there"), std::string::npos) << text;

    // Uses store "b", because the first run has moved "a" on to level 4 and a shared store would
    // start the replay from another state.
    auto second = run(recorded, (dir.path() / "b").string(), "");
    ASSERT_EQ(second.exitCode, knack::ExitCode::Ok) << second.err;
    EXPECT_EQ(first.Lines(), second.Lines());
    // Reads a store through the game's own --print-store rather than from its files, so the test
    // does not depend on how they are laid out.
    auto storeOf = [&](const std::string& d) {
        return testing_support::RunGame({"--headless", "--store", (dir.path() / d).string(), "--print-store"}).out;
    };
    EXPECT_EQ(storeOf("a"), storeOf("b"));
    // Equal stores alone would also result from two runs that both did nothing; reaching level 4
    // shows that the letter was really dragged into place.
    EXPECT_NE(storeOf("a").find("level=4"), std::string::npos) << "the run got through level 3: " << storeOf("a");
}

TEST(Recorder, UnwritableFileIsAClearError) {
    testing_support::TempDir dir;  // the recording is opened after the store is read: a private one
    auto r = testing_support::RunGame(
        {"--headless", "--frames", "1", "--store", dir.str(), "--record", "/nonexistent-folder/x.replay"});
    // The run must end with the refusal code and a message that names the path, not play on
    // without a recording.
    EXPECT_EQ(r.exitCode, knack::ExitCode::Refused);
    EXPECT_NE(r.err.find("cannot write the recording /nonexistent-folder/x.replay"), std::string::npos) << r.err;
}

// --- The session's seed ---------------------------------------------------------

namespace {

/// Level 20's number in a state dump ("" when it is not shown).
std::string NumberIn(const std::string& dumpPath) {
    // Searches the dump as plain text, so it depends on the dump's spacing, such as the blank
    // after each colon. When the label or its text is absent it returns a marker in angle
    // brackets, which then shows in the failed comparison.
    std::string text = Slurp(dumpPath);
    auto at = text.find("\"id\": \"number\"");
    if (at == std::string::npos) return "<no number label in the dump>";
    // The control entry holds its text next to its id.
    auto open = text.rfind('{', at);
    // The nearest brace on either side of the id bounds the entry. This holds as long as the entry
    // has no nested object next to the id.
    auto close = text.find('}', at);
    std::string entry = text.substr(open, close - open);
    auto t = entry.find("\"text\": \"");
    if (t == std::string::npos) return "<no text>";
    // Skips the 9 characters of the pattern just found, quotes, colon and blank included, to reach
    // the first character of the value; the next quote ends it.
    t += 9;
    return entry.substr(t, entry.find('"', t) - t);
}

/// Level 20 for a few frames headless with `extra` options; returns its number.
std::string HeadlessNumber(const TempDir& dir, const std::string& name, std::vector<std::string> extra) {
    // The dump and the store are both named after `name`, so calls in one test need different
    // names to keep their progress apart.
    std::string dump = (dir.path() / (name + ".json")).string();
    std::vector<std::string> args = {"--headless", "--frames", "20", "--scene", "20", "--store",
                                     (dir.path() / (name + "-store")).string(), "--dump-state", dump};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testing_support::RunGame(args);
    // Not an ASSERT, since gtest's fatal checks need a function that returns void.
    EXPECT_EQ(r.exitCode, ExitCode::Ok) << r.err;
    return NumberIn(dump);
}

// Asks the shell, whose `command -v` exits with 0 only when it finds the tool.
bool Installed(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// Level 20's number stands in for the seed: runs with the same seed show the same number, which
// lets the test see which seed a run really used.
TEST(Seed, ARecordingNamesItsSeedAndItsReplayUsesIt) {
    TempDir dir;
    std::string withDefault = (dir.path() / "default.replay").string();
    std::string withSeven = (dir.path() / "seven.replay").string();
    const std::string base = HeadlessNumber(dir, "default", {"--record", withDefault});
    // This value follows from seed 1 and the way the level draws its number; a change to either
    // changes it.
    EXPECT_EQ(base, "3501114") << "headless runs keep the fixed default seed";
    const std::string seven = HeadlessNumber(dir, "seven", {"--seed", "7", "--record", withSeven});
    // Fatal, because if seeds 7 and 1 gave the same number the checks below could not tell which
    // one was used.
    ASSERT_NE(seven, base);
    // The line breaks on both sides make this match the whole line, so a seed such as 12 would not
    // pass for 1.
    EXPECT_NE(Slurp(withDefault).find("\n#! seed 1\n"), std::string::npos) << Slurp(withDefault);
    EXPECT_NE(Slurp(withSeven).find("\n#! seed 7\n"), std::string::npos) << Slurp(withSeven);

    EXPECT_EQ(HeadlessNumber(dir, "replayed", {"--replay", withSeven}), seven) << "the replay plays with its own seed";
    // The file says 7 and the option says 1. Getting the number of the default run back shows the
    // option was used, as the default seed is 1 too.
    EXPECT_EQ(HeadlessNumber(dir, "told", {"--replay", withSeven, "--seed", "1"}), base) << "--seed wins";
    std::string old = dir.Write("old.replay", "# written before seed lines\n3 pointer move 100 100\n");
    EXPECT_EQ(HeadlessNumber(dir, "old", {"--replay", old}), base) << "a replay without a seed line keeps the default";
}

// A person's run in a window draws new numbers at every launch; its recording
// still replays to exactly what was shown.
TEST(Seed, WindowedRunsSeedFromTheClockAndTheirRecordingsReplayThem) {
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    // Xvfb picks a free display number itself and writes it to descriptor 3, here a file; the loop
    // waits for that file for up to 50 times 0.1 s, or 5 s. Both runs share the display, but each
    // has its own store, recording and dump, so the second does not start from the first one's
    // progress.
    std::string script = dir.Write("windowed.sh", R"sh(#!/bin/bash
dir="$1"; game="$2"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$dir/display")"
for run in a b; do
  # The X libraries' own allocations are not ours to free (as in the full-screen tests).
  ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "$game" --store "$dir/store-$run" --scene 20 --frames 20 \
    --record "$dir/$run.replay" --dump-state "$dir/$run.json" >/dev/null 2>"$dir/$run.err" || echo "run $run failed"
done
kill $xvfb; wait $xvfb 2>/dev/null
)sh");
    // The directory and the game's binary become $1 and $2 in the script, and what it prints goes
    // to "out".
    std::string cmd = "bash " + script + " " + dir.str() + " " + PUZZLE_BINARY + " > " + (dir.path() / "out").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A failed run does not fail the script, which only prints "run a failed" or the like; so
    // success is an empty "out", not just the exit status above.
    ASSERT_EQ(Slurp((dir.path() / "out").string()), "") << Slurp((dir.path() / "a.err").string());

    std::string a = Slurp((dir.path() / "a.replay").string()), b = Slurp((dir.path() / "b.replay").string());
    auto seedOf = [](const std::string& text) {
        auto at = text.find("#! seed ");
        // The tag "#! seed " is 8 characters long, and the seed is what lies between it and the
        // end of the line.
        return at == std::string::npos ? std::string("<none>") : text.substr(at + 8, text.find('\n', at) - at - 8);
    };
    EXPECT_NE(seedOf(a), "<none>") << a;
    EXPECT_NE(seedOf(a), seedOf(b)) << "two launches, two seeds";
    const std::string numberA = NumberIn((dir.path() / "a.json").string());
    const std::string numberB = NumberIn((dir.path() / "b.json").string());
    // Fails only when both numbers equal the headless default, since a single clock seed might
    // happen to draw that number.
    EXPECT_FALSE(numberA == "3501114" && numberB == "3501114") << "the fixed default is for headless runs";
    // The replays run headless, where the seed would be the fixed default without a seed line.
    // Matching the windowed number therefore shows that the seed came from the recording.
    EXPECT_EQ(HeadlessNumber(dir, "ra", {"--replay", (dir.path() / "a.replay").string()}), numberA);
    EXPECT_EQ(HeadlessNumber(dir, "rb", {"--replay", (dir.path() / "b.replay").string()}), numberB);
}
