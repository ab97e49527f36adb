// The log: every line reaches its file and its listener, while memory keeps
// only the most recent lines (the arena logs a line every frame, for as long
// as the game runs).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Log, MemoryKeepsThousandsOfRecentLinesWhileTheFileGetsEveryOne) {
    TempDir dir;
    const std::string path = (dir.path() / "game.log").string();
    knack::Log log;
    log.SetEcho(false);
    ASSERT_TRUE(log.OpenFile(path));
    size_t heard = 0;
    log.SetListener([&](const std::string&) { ++heard; });
    // An hour of the arena's "speed 8" at 60 frames a second, and more.
    constexpr int kWritten = 250000;
    for (int i = 0; i < kWritten; ++i) log.Line("speed " + std::to_string(i));

    const auto& kept = log.Lines();
    EXPECT_LT(kept.size(), 100000u) << "memory grows with every line";
    EXPECT_GE(kept.size(), 5000u) << "tests and tools read thousands of recent lines";
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "speed " + std::to_string(kWritten - 1));
    EXPECT_EQ(kept.front(), "speed " + std::to_string(kWritten - static_cast<int>(kept.size())));
    EXPECT_EQ(heard, static_cast<size_t>(kWritten));
    std::vector<std::string> file = FileLines(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(kWritten));
    EXPECT_EQ(file.front(), "speed 0");
    EXPECT_EQ(file.back(), kept.back());
}

TEST(Log, SinceAMarkGivesTheLinesWrittenAfterItAsFarAsTheyAreKept) {
    knack::Log log(3);
    log.SetEcho(false);
    log.Line("a");
    uint64_t mark = log.Count();
    EXPECT_TRUE(log.Since(mark).empty());
    log.Line("b");
    log.Line("c");
    EXPECT_EQ(log.Since(mark), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(log.Since(0), (std::vector<std::string>{"a", "b", "c"}));
    log.Line("d");
    log.Line("e");
    EXPECT_EQ(log.Count(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.Lines().begin(), log.Lines().end()),
              (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(log.Since(mark), (std::vector<std::string>{"c", "d", "e"})) << "\"b\" has left memory";
    EXPECT_TRUE(log.Since(log.Count()).empty());
}

}  // namespace
