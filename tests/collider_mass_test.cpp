// A body's mass follows its colliders' densities however many there are and
// in whatever order the object lists them: read at once after the scene is
// built, after a step, and after a collider is switched off. (Shapes only
// mark the mass for reworking, so that thousands of colliders build in
// linear time; bench/load_scaling_bench.cpp measures that.)
#include <gtest/gtest.h>

#include <string>

#include "platform/physics.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::RunFrames;
using testing_support::SceneFixture;
using testing_support::TestName;

namespace {

struct MassCase {
    const char* name;
    bool bodyFirst;  ///< the RigidBody listed before the colliders
    int colliders;   ///< boxes of 1 x 1 at density 2
};

class ColliderMass : public ::testing::TestWithParam<MassCase> {};

TEST_P(ColliderMass, IsTheSumOfTheShapesWhenReadAtOnceAndAfterChanges) {
    std::string boxes;
    for (int i = 0; i < GetParam().colliders; ++i) {
        boxes += R"({"type": "BoxCollider", "size": [1, 1], "density": 2, "offset": [)" + std::to_string(i) + ", 0]},";
    }
    std::string body = R"({"type": "RigidBody", "mass": 0, "gravityScale": 0})";
    std::string comps = GetParam().bodyFirst ? body + "," + boxes.substr(0, boxes.size() - 1) : boxes + body;
    SceneFixture f(R"({"id": "camera", "components": [{"type": "Camera"}]},
                     {"id": "block", "components": [)" + comps + "]}");
    ASSERT_TRUE(f.engine);
    auto* rb = f.Find("block")->Get<RigidBody>();
    const float whole = 2.0f * static_cast<float>(GetParam().colliders);
    EXPECT_FLOAT_EQ(rb->Mass(), whole) << "before any step";
    RunFrames(*f.engine, 2);
    EXPECT_FLOAT_EQ(rb->Mass(), whole) << "after steps";
    f.Find("block")->Get<BoxCollider>()->SetEnabled(false);
    EXPECT_FLOAT_EQ(rb->Mass(), whole - 2) << "one box switched off";
    RunFrames(*f.engine, 1);
    EXPECT_FLOAT_EQ(rb->Mass(), whole - 2) << "one box switched off, after a step";
}

INSTANTIATE_TEST_SUITE_P(Orders, ColliderMass,
                         ::testing::Values(MassCase{"BodyFirstOneBox", true, 1}, MassCase{"BodyFirstManyBoxes", true, 400},
                                           MassCase{"BodyLastOneBox", false, 1},
                                           MassCase{"BodyLastManyBoxes", false, 400}),
                         [](const auto& tc) { return TestName(tc.param.name); });

}  // namespace
