// Push registration: the token's arrival is logged, the token never is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sdk/standins.h"
#include "support/test_support.h"

using testing_support::RunFrames;
using testing_support::TempDir;

namespace {
// One object with only the controller under test, so the lines counted in the first two tests come
// from this scene's push registration.
const char* kPushScene = R"({"objects": [{"id": "push", "components": [{"type": "FirstbaseNotificationController"}]}]})";
// Distinctive on purpose: a search for the whole string can only hit if the token itself was
// printed.
const char* kSecret = "tok-7f3a9c-SECRET-do-not-print";

// Counts whole lines, not substrings. "Received a new message from: " therefore does not also
// count the line that ends in "news", and a line with the token tacked on would not match the
// expected registration line.
long Count(knack::Engine& e, const std::string& line) {
    const auto& l = e.log().Lines();
    return std::count(l.begin(), l.end(), line);
}
}  // namespace

TEST(Push, TokenArrivalIsLoggedWithoutTheToken) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", kPushScene}});
    auto e = testing_support::StartEngine(
        {.storeDir = (dir.path() / "s").string(),
         .scenesDir = scenes,
         .sdkSets = {{"push.token", kSecret}, {"push.messages", "2:news"}, {"push.messages", "3:"}}});
    ASSERT_TRUE(e);
    // 240 frames are 4 s at 60 frames a second, time for the token and both messages to arrive.
    RunFrames(*e, 60 * 4);
    EXPECT_EQ(Count(*e, "Received Registration Token: "), 1);
    EXPECT_EQ(Count(*e, "Received a new message from: news"), 1);
    EXPECT_EQ(Count(*e, "Received a new message from: "), 1) << "a message without a sender";
    for (const auto& line : e->log().Lines()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST(Push, EachStartOfTheControllerAddsAPairOfSubscriptions) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(dir, {{"Menu.json", kPushScene}});
    auto e = testing_support::StartEngine(
        {.storeDir = (dir.path() / "s").string(), .scenesDir = scenes, .sdkSets = {{"push.tokenDelay", "2"}}});
    ASSERT_TRUE(e);
    RunFrames(*e, 5);
    // Loading the scene again starts the controller a second time. The first start's subscriptions
    // outlast its scene, so the token is logged twice, and the one "ops" message delivered below
    // gives two lines.
    e->world().LoadScene("Menu");
    RunFrames(*e, 60 * 3);
    EXPECT_EQ(Count(*e, "Received Registration Token: "), 2);
    knack::StandInsOf(e->world())->push().Deliver(knack::PushMessage{"ops", ""});
    EXPECT_EQ(Count(*e, "Received a new message from: ops"), 2);
}

TEST(Push, TheTokenReachesNoOutputOfTheGame) {
    TempDir dir;
    std::string log = (dir.path() / "game.log").string(), dump = (dir.path() / "state.json").string();
    auto r = testing_support::RunGame({"--headless", "--frames", "240", "--store", (dir.path() / "s").string(),
                                       "--sdk", std::string("push.token=") + kSecret, "--log", log,
                                       "--dump-state", dump});
    ASSERT_EQ(r.exitCode, knack::ExitCode::Ok) << r.err;
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // Shows that registration really happened in this run; without it, the searches for the token
    // would pass even if push had never started.
    EXPECT_NE(r.out.find("Received Registration Token: "), std::string::npos) << "the menu registers for push";
    for (const std::string& text : {r.out, r.err, slurp(log), slurp(dump)}) {
        EXPECT_EQ(text.find(kSecret), std::string::npos);
    }
    // Nor does a refused setting echo it.
    auto bad = testing_support::RunGame({"--headless", "--frames", "1", "--store", (dir.path() / "s").string(),
                                         "--sdk", std::string("push.token=") + kSecret, "--sdk", "push.tokenDelay=x"});
    // The token setting comes before the bad delay on the same command line, so the refusal is
    // printed by a run that already holds the token.
    EXPECT_NE(bad.exitCode, knack::ExitCode::Ok);
    EXPECT_EQ(bad.err.find(kSecret), std::string::npos);
}
