// Keep-alive classes: one object per class survives loads, never duplicated.
#include <gtest/gtest.h>

#include "platform/scene.h"
#include "support/test_support.h"

using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

// Pastes both names into the JSON unescaped, so neither may hold a quote or a backslash.
// Keeper("a", "DontDestry") gives {"id": "a", "components": [{"type": "DontDestry"}]}.
std::string Keeper(const std::string& id, const std::string& cls) {
    return R"({"id": ")" + id + R"(", "components": [{"type": ")" + cls + R"("}]})";
}

/// The ids of the live objects called `id`.
int Live(knack::Engine& e, const std::string& id) {
    int n = 0;
    // Adds the comparison's bool, so two objects sharing the id count as 2 and a missing one as 0.
    for (knack::Object* o : e.world().Objects()) n += o->Id() == id;
    return n;
}

}  // namespace

TEST(KeepAlive, EachClassKeepsOneObjectAcrossTwoLoadsOfItsScene) {
    const char* classes[] = {"DontDestroyTwo", "DontDestroyThree", "DontDestroyFour", "DontDestroyFive",
                             "DontDestroySix", "DontDestry", "DontDestry2", "DontDestry3",
                             "DontDestry4", "DontDestry5", "DontDestry6"};
    for (const char* cls : classes) {
        SCOPED_TRACE(cls);
        // A new directory and engine for each class, so no object kept for one class is there for
        // the next.
        TempDir dir;
        auto scenes = testing_support::MakeScenesDir(
            dir, {{"1.json", std::string(R"({"objects": [)") + Keeper("keeper", cls) + "]}"}});
        auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "s").string(), "1");
        ASSERT_TRUE(e);
        RunFrames(*e, 1);
        // Taken before the first load, so it can later tell the original object from a newcomer
        // with the same id.
        knack::ObjRef first = e->world().FindById("keeper");
        e->world().LoadScene("2");
        RunFrames(*e, 2);
        EXPECT_TRUE(first) << "survives a load";
        // Scene 1's file brings a second keeper, the moment a duplicate could appear. The count
        // alone would also pass if the newcomer had replaced the first one.
        e->world().LoadScene("1");
        RunFrames(*e, 2);
        EXPECT_EQ(Live(*e, "keeper"), 1);
        EXPECT_TRUE(first) << "the first one is the one that lives";
    }
}

TEST(KeepAlive, DifferentClassesInOneSceneBothSurvive) {
    TempDir dir;
    auto scenes = testing_support::MakeScenesDir(
        dir, {{"1.json", std::string(R"({"objects": [)") + Keeper("a", "DontDestry") + ", " +
                             Keeper("b", "DontDestry2") + ", " + R"({"id": "plain"}]})"}});
    auto e = testing_support::MakeFixtureEngine(scenes, (dir.path() / "s").string(), "1");
    ASSERT_TRUE(e);
    RunFrames(*e, 1);
    for (int i = 0; i < 2; ++i) {
        e->world().LoadScene(i ? "1" : "2");
        RunFrames(*e, 2);
    }
    EXPECT_EQ(Live(*e, "a"), 1);
    EXPECT_EQ(Live(*e, "b"), 1);
    EXPECT_EQ(Live(*e, "plain"), 1) << "only the new scene's own copy";
}
