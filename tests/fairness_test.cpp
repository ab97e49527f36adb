// Levels played with a person's timing: every level's solving replay, with
// each gesture started up to 150 ms early or late and each hold up to 30 %
// shorter or longer, must still solve the level in at least 9 of 10 plays.
// A level that fails more often asks for frame-exact play nobody manages.
// Levels 8 and 10 are survived by reacting to what falls, which a shifted
// fixed replay cannot do; their own test plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/human_timing.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::vector<ReplayLine> LevelReplay(int level) {
    std::ifstream in(ReplayPath("level" + std::to_string(level) + ".replay"));
    std::stringstream text;
    text << in.rdbuf();
    return ParseReplay(text.str());
}

/// Each device's lines in their order, frames left out.
std::map<std::string, std::vector<std::string>> LinesByDevice(const std::vector<ReplayLine>& events) {
    std::map<std::string, std::vector<std::string>> out;
    for (const ReplayLine& e : events) out[UseOf(e.event).device].push_back(e.event);
    return out;
}

struct Hold {
    std::string device;
    uint64_t down, up;
};

/// Every press with its release, in the order of the presses.
std::vector<Hold> HoldsOf(const std::vector<ReplayLine>& events) {
    std::vector<Hold> out;
    std::map<std::string, size_t> open;
    for (const ReplayLine& e : events) {
        DeviceUse use = UseOf(e.event);
        if (use.kind == DeviceUse::Press) {
            open[use.device] = out.size();
            out.push_back({use.device, e.frame, e.frame});
        } else if (use.kind == DeviceUse::Release && open.count(use.device)) {
            out[open[use.device]].up = e.frame;
            open.erase(use.device);
        }
    }
    return out;
}

const std::vector<uint32_t>& Seeds() {
    static const std::vector<uint32_t> seeds = [] {
        std::vector<uint32_t> s;
        for (uint32_t i = 1; i <= 40; ++i) s.push_back(i * 7919);
        return s;
    }();
    return seeds;
}

// --- the variants themselves --------------------------------------------------

TEST(HumanTiming, ReadsReplayLinesAndRefusesALineWithoutAFrame) {
    auto events = ParseReplay("# a drag\n\n5 pointer down @word\n6 pointer move world 1 -2\r\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].frame, 6u);
    EXPECT_EQ(events[1].event, "pointer move world 1 -2");
    EXPECT_EQ(FormatReplay(events), "5 pointer down @word\n6 pointer move world 1 -2\n");
    EXPECT_THROW(ParseReplay("5 key down Up\nkey up Up\n"), std::invalid_argument);
}

TEST(HumanTiming, ActionsAreGesturesJoinedByTheirHolds) {
    struct Case {
        const char* name;
        const char* replay;
        std::vector<std::pair<size_t, size_t>> actions;
    };
    const Case cases[] = {
        // Lines two frames apart are two gestures...
        {"TwoTaps", "5 pointer down 1 1\n6 pointer up 1 1\n8 pointer down 2 2\n9 pointer up 2 2\n", {{0, 1}, {2, 3}}},
        // ...unless a hold runs from one into the other: a drag moves as one.
        {"SlowDrag", "5 pointer down @a\n8 pointer move 3 3\n12 pointer up 3 3\n", {{0, 2}}},
        // A key held over a tap takes the tap into its action.
        {"TapDuringAWalk", "10 key down Right\n20 pointer down 1 1\n21 pointer up 1 1\n40 key up Right\n", {{0, 3}}},
        // A key never let go joins nothing.
        {"WalkThenJumps", "20 key down Right\n100 key down Up\n101 key up Up\n166 key down Up\n167 key up Up\n",
         {{0, 0}, {1, 2}, {3, 4}}},
        // Two fingers of one spread are one action.
        {"Spread", "10 touch 0 down 1 1\n10 touch 1 down 2 2\n12 touch 0 move 0 1\n14 touch 0 up 0 1\n14 touch 1 up 2 2\n",
         {{0, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<size_t, size_t>> got;
        for (const Action& a : ActionsOf(ParseReplay(c.replay))) got.push_back({a.first, a.last});
        EXPECT_EQ(got, c.actions) << c.name;
    }
}

TEST(HumanTiming, NoSpreadKeepsTheFramesAndAFasterRateScalesThem) {
    auto replay = LevelReplay(19);
    EXPECT_EQ(FormatReplay(HumanVariant(replay, {.shiftMs = 0, .stretch = 0}, 3)), FormatReplay(replay));
    auto doubled = HumanVariant(replay, {.shiftMs = 0, .stretch = 0, .outFps = 120}, 3);
    ASSERT_EQ(doubled.size(), replay.size());
    for (size_t i = 0; i < replay.size(); ++i) EXPECT_EQ(doubled[i].frame, replay[i].frame * 2) << replay[i].event;
}

// The properties below hold for every level's replay and every seed.
class HumanTimingOfLevel : public testing::TestWithParam<int> {};

// A device's lines in their order also mean no press lands inside another
// hold of the same key, pointer or finger.
TEST_P(HumanTimingOfLevel, KeepsEveryLineInItsDevicesOrder) {
    auto replay = LevelReplay(GetParam());
    for (uint32_t seed : Seeds()) {
        auto variant = HumanVariant(replay, {}, seed);
        EXPECT_EQ(LinesByDevice(variant), LinesByDevice(replay)) << "seed " << seed;
        EXPECT_TRUE(std::is_sorted(variant.begin(), variant.end(),
                                   [](const ReplayLine& a, const ReplayLine& b) { return a.frame < b.frame; }))
            << "seed " << seed;
        for (size_t i = 0; i < replay.size(); ++i) {
            if (replay[i].frame == 0) {
                EXPECT_EQ(variant[i].frame, 0u) << "seed " << seed << ": " << replay[i].event;
            }
        }
        EXPECT_EQ(FormatReplay(HumanVariant(replay, {}, seed)), FormatReplay(variant)) << "seed " << seed;
    }
}

TEST_P(HumanTimingOfLevel, ActionsStartInTheirOrderAndNeverEarlierThanTheSpread) {
    auto replay = LevelReplay(GetParam());
    auto actions = ActionsOf(replay);
    for (uint32_t seed : Seeds()) {
        // The variant keeps the lines' order within each frame, so an
        // action's first line is found by its text and device order.
        auto variant = HumanVariant(replay, {}, seed);
        std::map<std::string, size_t> seen;
        std::vector<uint64_t> frameOfLine(replay.size());
        std::map<std::string, std::vector<size_t>> lineOfDevice;
        for (size_t i = 0; i < replay.size(); ++i) lineOfDevice[UseOf(replay[i].event).device].push_back(i);
        for (const ReplayLine& e : variant) {
            std::string device = UseOf(e.event).device;
            frameOfLine[lineOfDevice[device][seen[device]++]] = e.frame;
        }
        for (size_t k = 0; k < actions.size(); ++k) {
            uint64_t was = replay[actions[k].first].frame, now = frameOfLine[actions[k].first];
            EXPECT_GE(static_cast<double>(now), static_cast<double>(was) - 9.0 - 0.5) << "seed " << seed << ", action at frame " << was;
            if (k > 0) {
                EXPECT_GT(now, frameOfLine[actions[k - 1].first]) << "seed " << seed << ", action at frame " << was;
            }
        }
    }
}

TEST_P(HumanTimingOfLevel, HoldsStretchByAtMostThirtyPercentAndNeverVanish) {
    auto replay = LevelReplay(GetParam());
    auto was = HoldsOf(replay);
    for (uint32_t seed : Seeds()) {
        auto now = HoldsOf(HumanVariant(replay, {}, seed));
        ASSERT_EQ(now.size(), was.size());
        for (size_t i = 0; i < was.size(); ++i) {
            double before = double(was[i].up - was[i].down), after = double(now[i].up - now[i].down);
            if (before == 0) {
                EXPECT_EQ(after, 0) << "seed " << seed << ": " << was[i].device << " at " << was[i].down;
                continue;
            }
            EXPECT_GE(after, std::max(1.0, 0.7 * before - 1)) << "seed " << seed << ": " << was[i].device << " at " << was[i].down;
            EXPECT_LE(after, std::max(1.0, 1.3 * before + 1)) << "seed " << seed << ": " << was[i].device << " at " << was[i].down;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HumanTimingOfLevel, testing::Range(1, 21),
                         [](const auto& tc) { return "Level" + std::to_string(tc.param); });

// Over many seeds the spread is used to its ends, both ways: a generator
// that moved nothing would pass every test above.
TEST(HumanTiming, ShiftsAndStretchesReachNearTheirLimitsBothWays) {
    auto replay = ParseReplay("30 key down Right\n90 key up Right\n300 pointer down 1 1\n301 pointer up 1 1\n");
    int earliest = 0, latest = 0;
    double shortest = 2, longest = 0;
    for (uint32_t seed : Seeds()) {
        auto v = HumanVariant(replay, {}, seed);
        earliest = std::min(earliest, int(v[0].frame) - 30);
        latest = std::max(latest, int(v[0].frame) - 30);
        double stretch = static_cast<double>(v[1].frame - v[0].frame) / 60.0;
        shortest = std::min(shortest, stretch);
        longest = std::max(longest, stretch);
    }
    EXPECT_LE(earliest, -7);
    EXPECT_GE(latest, 7);
    EXPECT_LE(shortest, 0.8);
    EXPECT_GE(longest, 1.2);
}

// --- the levels with that timing ----------------------------------------------

/// Each level and the scene its solve loads: the next one in the build
/// list, except scene "15", which ends the game like level 20.
const std::vector<std::pair<int, std::string>>& FairLevels() {
    static const std::vector<std::pair<int, std::string>> levels = [] {
        std::vector<std::pair<int, std::string>> out;
        for (int level = 1; level <= 20; ++level) {
            if (level == 8 || level == 10) continue;
            out.push_back({level, level == 15 || level == 20 ? "LAST" : std::to_string(level + 1)});
        }
        return out;
    }();
    return levels;
}

struct FairCase {
    int level;
    std::string next;
    double shiftMs;
    double hz = 60;  ///< the frame rate the level is played at
};

void PrintTo(const FairCase& c, std::ostream* os) {
    *os << "level " << c.level << " at " << c.shiftMs << " ms, " << c.hz << " Hz";
}

// The variants run one after another: all of them take a few seconds, and
// the engines of one process share a table of object lifetimes that is not
// made for threads.
class HumanTimedLevel : public testing::TestWithParam<FairCase> {};

TEST_P(HumanTimedLevel, SolvesAtLeastNineOfTenVariants) {
    const FairCase& c = GetParam();
    const std::string scene = std::to_string(c.level);
    auto replay = LevelReplay(c.level);
    std::vector<uint32_t> failed;
    std::string firstFailure;
    for (uint32_t seed : Seeds()) {
        auto variant = HumanVariant(replay, {.shiftMs = c.shiftMs, .outFps = c.hz}, seed);
        TempDir dir;
        std::string file = dir.Write("variant.replay", FormatReplay(variant));
        auto e = StartEngine({.dt = 1 / c.hz, .scene = scene, .replay = file, .storeDir = dir.str() + "/store"});
        ASSERT_TRUE(e);
        // Every level finishes within a few seconds of its last input.
        int frames = static_cast<int>(static_cast<double>(variant.back().frame) + c.hz * 10);
        if (!RunUntilScene(*e, c.next, frames)) {
            failed.push_back(seed);
            if (firstFailure.empty()) firstFailure = FormatReplay(variant);
        }
    }
    size_t solved = Seeds().size() - failed.size();
    double rate = 100.0 * static_cast<double>(solved) / static_cast<double>(Seeds().size());
    std::printf("level %2d at +-%.0f ms, %.0f Hz: %zu/%zu solved (%.0f %%)\n", c.level, c.shiftMs, c.hz, solved,
                Seeds().size(), rate);
    std::string seeds;
    for (uint32_t s : failed) seeds += " " + std::to_string(s);
    EXPECT_GE(rate, 90.0) << "failing seeds:" << seeds << "\nfirst failing variant:\n" << firstFailure;
}

std::vector<FairCase> FairCases() {
    std::vector<FairCase> out;
    for (double ms : {100.0, 150.0}) {
        for (const auto& [level, next] : FairLevels()) out.push_back({level, next, ms});
    }
    // The spread of level 17 is measured in time, not in frames: the same
    // gestures solve it on faster screens.
    out.push_back({17, "18", 150, 120});
    out.push_back({17, "18", 150, 144});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Levels, HumanTimedLevel, testing::ValuesIn(FairCases()), [](const auto& tc) {
    std::string name = "Level" + std::to_string(tc.param.level) + "Within" + std::to_string(int(tc.param.shiftMs)) + "ms";
    return tc.param.hz == 60 ? name : name + "At" + std::to_string(int(tc.param.hz)) + "Hz";
});

}  // namespace
