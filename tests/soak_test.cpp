// A menu <-> level loop on the real scenes: every visit of the menu finds the
// world as the first one did (no objects, components or routines left over
// from the levels or from earlier menus). The long, measured version is
// bench/soak_bench.cpp.
#include <gtest/gtest.h>

#include <string>

#include "engine/world_driver.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

struct Census {
    size_t objects = 0;
    size_t survivors = 0;
    size_t components = 0;
    size_t routines = 0;
    bool operator==(const Census&) const = default;
};

Census Count(World& w) {
    Census c;
    for (Object* o : w.Objects()) {
        ++c.objects;
        c.survivors += o->Survives() ? 1u : 0u;
        c.components += o->Components().size();
    }
    c.routines = WorldDriver(w).scheduler().RoutineCount();
    return c;
}

TEST(Soak, EveryMenuVisitFindsTheWorldAsTheFirstDid) {
    TempDir dir;
    auto e = testing_support::StartEngine({.storeDir = dir.str()});
    ASSERT_TRUE(e);
    World& w = e->world();
    RunFrames(*e, 3);
    const Census first = Count(w);
    for (int visit = 1; visit <= 300; ++visit) {
        std::string level = std::to_string((visit - 1) % 20 + 1);
        w.LoadScene(level);
        RunFrames(*e, 3);
        ASSERT_EQ(w.ActiveSceneName(), level);
        w.LoadScene("Menu");
        RunFrames(*e, 3);
        ASSERT_EQ(w.ActiveSceneName(), "Menu");
        Census now = Count(w);
        ASSERT_EQ(now, first) << "after visit " << visit << " (level " << level << "): " << now.objects
                              << " objects (" << now.survivors << " survivors), " << now.components
                              << " components, " << now.routines << " routines; the first menu had "
                              << first.objects << ", " << first.survivors << ", " << first.components << ", "
                              << first.routines;
    }
}

}  // namespace
