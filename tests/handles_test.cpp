// Handles by slot and generation: a handle to a removed target stays empty
// when its slot is taken again, copies are their own targets, and physics
// never hands a new object the body of a removed one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/physics.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::SceneFixture;

namespace {

TEST(Handles, StayEmptyWhenTheSlotOfTheirTargetIsReused) {
    SceneFixture f(R"({"id": "a"})");
    ASSERT_TRUE(f.engine);
    World& w = f.engine->world();
    ObjRef old = w.FindById("a");
    LifeId oldId = old.Id();
    w.Remove(old.get());
    RunFrames(*f.engine, 1);
    EXPECT_FALSE(old);
    // New objects take freed slots first: one of them takes the removed one's.
    std::vector<ObjRef> fresh;
    for (int i = 0; i < 8; ++i) fresh.emplace_back(w.CreateObject("n" + std::to_string(i)));
    bool slotReused = false;
    for (const ObjRef& r : fresh) {
        EXPECT_TRUE(r);
        slotReused = slotReused || r.Id().slot == oldId.slot;
        EXPECT_NE(r.Id(), oldId);
    }
    EXPECT_TRUE(slotReused);
    EXPECT_FALSE(old);
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_EQ(old.Id(), oldId) << "a handle keeps the id of what it pointed at";
}

TEST(Handles, AreNullWhenEmptyAndEqualWhenTheyShareATarget) {
    SceneFixture f(R"({"id": "a"}, {"id": "b"})");
    ASSERT_TRUE(f.engine);
    ObjRef a = f.Find("a"), a2 = f.Find("a"), b = f.Find("b"), none;
    EXPECT_EQ(none.Id(), LifeId{});
    EXPECT_FALSE(none);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(none == ObjRef(nullptr));
}

TEST(Handles, OfACopyAndOfItsOriginalAreTwo) {
    SceneFixture f(R"({"id": "a", "components": [{"type": "BoxCollider"}]})");
    ASSERT_TRUE(f.engine);
    World& w = f.engine->world();
    Object* original = f.Find("a");
    Object* copy = w.Copy(*original, {3, 0, 0}, Quat{});
    Ref<BoxCollider> originalBox = original->Get<BoxCollider>();
    Ref<BoxCollider> copyBox = copy->Get<BoxCollider>();
    EXPECT_NE(originalBox.Id(), copyBox.Id());
    w.Remove(original);
    RunFrames(*f.engine, 1);
    EXPECT_FALSE(originalBox);
    EXPECT_TRUE(copyBox);
    EXPECT_EQ(w.physics()->ObjectsAt({3, 0}), std::vector<Object*>{copy});
}

TEST(Handles, ANewObjectAtARemovedOnesAddressGetsItsOwnBody) {
    // Remove and copy in turn, so that new objects are likely to land where
    // removed ones were: each must collide where it is, not where an old
    // body was.
    SceneFixture f(R"({"id": "a", "components": [{"type": "BoxCollider"}]})");
    ASSERT_TRUE(f.engine);
    World& w = f.engine->world();
    Object* current = f.Find("a");
    for (int i = 1; i <= 20; ++i) {
        Object* next = w.Copy(*current, {static_cast<float>(i * 2), 0, 0}, Quat{});
        w.Remove(current);
        RunFrames(*f.engine, 1);
        current = next;
        ASSERT_EQ(w.physics()->ObjectsAt({static_cast<float>(i * 2), 0}), std::vector<Object*>{current}) << i;
        EXPECT_TRUE(w.physics()->ObjectsAt({static_cast<float>(i * 2 - 2), 0}).empty()) << i;
    }
}

}  // namespace
