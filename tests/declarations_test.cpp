// Declarations shared through a base class, and fields that take one of a
// few names: what the loader accepts, what it stores and what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/scene_loader.h"
#include "platform/declare.h"
#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/test_support.h"

namespace {

using knack::BuiltScene;
using knack::SceneLoader;
using testing_support::SceneFixture;

/// Builds a one-object scene whose object "thing" has `component`.
knack::Result<BuiltScene> BuildOne(SceneFixture& f, const std::string& component) {
    // The fixture's directory only gives the loader a place to work from; the scene itself comes
    // from memory. The path "scenes/t.json" passed below is the name the refused cases expect to
    // see in messages.
    SceneLoader loader((f.dir.path() / "scenes").string());
    // `component` is pasted in unquoted and unchecked, so it must be one complete JSON object with
    // no trailing comma.
    std::string text = R"({"objects": [{"id": "thing", "components": [)" + component + "]}]}";
    return loader.BuildFromText(text, "scenes/t.json", f.engine->world());
}

// One accepted spelling: the JSON of a component, and a predicate run on the finished object to
// look at the stored fields.
struct StoredCase {
    const char* name;
    const char* component;
    /// True when the built component holds what the scene wrote.
    std::function<bool(const knack::Object&)> holds;
};

class DeclaredValue : public ::testing::TestWithParam<StoredCase> {};

// Each row goes through the same path, from JSON text by way of BuildOne to a built object, and
// only then does the row's own predicate judge it.
TEST_P(DeclaredValue, IsStoredAsWritten) {
    SceneFixture f("");
    // Stops here on a null engine, since BuildOne dereferences it to reach the world.
    ASSERT_TRUE(f.engine);
    knack::Result<BuiltScene> built = BuildOne(f, GetParam().component);
    // Must stay an ASSERT: the lines below reach into the result, which holds a scene only if the
    // build succeeded. The loader's message is printed on failure.
    ASSERT_TRUE(built.ok()) << built.message();
    // Guards the index 0 below and shows that one entry in the text gives exactly one object.
    ASSERT_EQ(built->objects.size(), 1u);
    EXPECT_TRUE(GetParam().holds(*built->objects[0]));
}

// The lambda at the end turns each row's name into part of the test name, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ChoicesAndBaseFields, DeclaredValue,
    ::testing::Values(
        StoredCase{"BodyTypeKinematic", R"({"type": "RigidBody", "bodyType": "kinematic"})",
                   [](const knack::Object& o) {
                       // Checks both the stored enum and the query built on it, so the two cannot
                       // drift apart unnoticed.
                       return o.Get<knack::RigidBody>()->bodyType == knack::BodyType::Kinematic &&
                              o.Get<knack::RigidBody>()->IsKinematic();
                   }},
        StoredCase{"BodyTypeStatic", R"({"type": "RigidBody", "bodyType": "static"})",
                   [](const knack::Object& o) { return o.Get<knack::RigidBody>()->bodyType == knack::BodyType::Static; }},
        StoredCase{"AlignRight", R"({"type": "Label", "align": "right"})",
                   [](const knack::Object& o) { return o.Get<knack::Label>()->align == knack::TextAlign::Right; }},
        StoredCase{"AlignLeftWithBaseRect", R"({"type": "Label", "align": "left", "rect": [1, 2, 3, 4]})",
                   [](const knack::Object& o) {
                       const auto* l = o.Get<knack::Label>();
                       // The first and last of the four numbers are checked: [1, 2, 3, 4] must
                       // give x 1 and h 4, which a reversed or shifted order would not.
                       return l->align == knack::TextAlign::Left && l->rect.x == 1 && l->rect.h == 4;
                   }},
        StoredCase{"PresetSmoke", R"({"type": "ParticleSystem", "preset": "smoke"})",
                   [](const knack::Object& o) {
                       return o.Get<knack::ParticleSystem>()->preset == knack::ParticlePreset::Smoke;
                   }},
        StoredCase{"ShapeRoundbox", R"({"type": "Sprite", "shape": "roundbox"})",
                   [](const knack::Object& o) { return o.Get<knack::Sprite>()->shape == knack::SpriteShape::RoundBox; }},
        StoredCase{"ButtonBaseFields", R"({"type": "Button", "rect": [5, 6, 7, 8], "catchesPointer": false})",
                   [](const knack::Object& o) {
                       const auto* b = o.Get<knack::Button>();
                       // The width is the third number of the array, so [5, 6, 7, 8] gives w 7.
                       return b->rect.w == 7 && !b->catchesPointer;
                   }},
        StoredCase{"EdgeColliderBaseFields", R"({"type": "EdgeCollider", "isTrigger": true, "friction": 0.9})",
                   [](const knack::Object& o) {
                       const auto* e = o.Get<knack::EdgeCollider>();
                       // Compared with 0.9f rather than 0.9, because the double 0.9 is a slightly
                       // different value from the nearest float and an exact comparison would
                       // fail.
                       return e->isTrigger && e->friction == 0.9f;
                   }}),
    [](const ::testing::TestParamInfo<StoredCase>& tc) { return std::string(tc.param.name); });

struct RefusedCase {
    const char* name;
    const char* component;
    // A fragment that must occur somewhere in the loader's message, not the whole of it.
    const char* message;
};

class DeclaredValueRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DeclaredValueRefused, NamesTheFieldAndWhatIsAllowed) {
    SceneFixture f("");
    ASSERT_TRUE(f.engine);
    knack::Result<BuiltScene> built = BuildOne(f, GetParam().component);
    EXPECT_FALSE(built.ok());
    // Place and reason are searched for separately, so the wording between them may change. Every
    // refusal has to name both the scene file and the object.
    EXPECT_NE(built.message().find("scenes/t.json: object 'thing'"), std::string::npos) << built.message();
    EXPECT_NE(built.message().find(GetParam().message), std::string::npos) << built.message();
}

// The align rows cover three ways to miss: an unknown word, a number (quoted back without quotes,
// as 1) and a wrong capital, since choices match case exactly. The later rows cover range checks
// and unknown fields, where the message lists the accepted fields in order, so adding or
// reordering a field of those classes changes the expected text.
INSTANTIATE_TEST_SUITE_P(
    ChoicesAndBaseFields, DeclaredValueRefused,
    ::testing::Values(
        RefusedCase{"UnknownAlign", R"({"type": "Label", "align": "middle"})",
                    "field 'Label.align': align 'middle' is unknown; use left, center or right"},
        RefusedCase{"AlignGivenAsNumber", R"({"type": "Label", "align": 1})",
                    "align 1 is unknown; use left, center or right"},
        RefusedCase{"AlignInOtherCase", R"({"type": "Label", "align": "Left"})", "use left, center or right"},
        RefusedCase{"UnknownPreset", R"({"type": "ParticleSystem", "preset": "snow"})",
                    "use burst, rain, blood, sparks, confetti or smoke"},
        RefusedCase{"UnknownShape", R"({"type": "Sprite", "shape": "star"})",
                    "use rect, circle, roundbox, polygon, emoji or text"},
        // The base's check runs for every subclass.
        RefusedCase{"NegativeFrictionOnCircle", R"({"type": "CircleCollider", "friction": -1})",
                    "friction must be 0 or more"},
        RefusedCase{"NegativeBouncinessOnEdge", R"({"type": "EdgeCollider", "bounciness": -0.5})",
                    "bounciness must be 0 or more"},
        // An edge has no area: density is not one of its fields; the list
        // names the base's fields first.
        RefusedCase{"DensityOnEdge", R"({"type": "EdgeCollider", "density": 2})",
                    "EdgeCollider declares isTrigger, offset, friction, bounciness, points, edgeRadius"},
        RefusedCase{"MisspeltBaseFieldOnPanel", R"({"type": "Panel", "rectangle": [0, 0, 1, 1]})",
                    "Panel declares rect, catchesPointer, color"}),
    [](const ::testing::TestParamInfo<RefusedCase>& tc) { return std::string(tc.param.name); });

// Mistakes in declaring or calling are refused where they are made, not
// left to fail silently later.
class Ticker : public knack::Component {
public:
    // The operation that the timed call reaches by its declared name "Tick"; counting runs lets
    // the test tell one call from none or several.
    void Tick() { ++ticks; }
    int ticks = 0;
};
// Needed only for a typeid different from Ticker's, so that the second Add below is a real clash
// between two classes.
class Other : public knack::Component {};

TEST(DeclarationMistakes, AreRefusedWithOneLineNamingWhatAndWhere) {
    struct Case {
        const char* name;
        // Each case does its own setup and inner checks, then returns the text to be compared with
        // `says`.
        std::function<std::string()> run;  ///< returns what was said
        const char* says;
    };
    const Case cases[] = {
        {"a second class under a declared name",
         [] {
             // A local registry keeps the deliberate clash out of the shared Instance(), which is
             // checked for problems at the end of this test.
             knack::Registry r;
             // Held by reference so that its address can be compared after the second Add: lookup
             // by name and by type must both still give this same declaration.
             knack::ClassDecl& first = r.Add("Ticker", typeid(Ticker), "src/a.cpp:3");
             r.Add("Ticker", typeid(Other), "src/b.cpp:9");
             EXPECT_EQ(r.Find("Ticker"), &first) << "the first declaration stays";
             EXPECT_EQ(r.Find(std::type_index(typeid(Ticker))), &first);
             return r.Problem();
         },
         "the component class name 'Ticker' is declared twice: at src/a.cpp:3 and at src/b.cpp:9"},
        {"a timed call to an operation the class does not have",
         [] {
             SceneFixture f(R"({"id": "t", "components": [{"type": "DeclTicker"}]})");
             auto* t = f.Find("t")->Get<Ticker>();
             // The misspelt call goes first, so the count below also shows that dropping it does
             // not disturb the valid one that follows.
             t->CallLater("Tikc", 0.1f);
             t->CallLater("Tick", 0.1f);
             // The frames must add up to more than the 0.1 second delay. The spare ones show that
             // the call fires once and does not repeat.
             testing_support::RunFrames(*f.engine, 30);
             EXPECT_EQ(t->ticks, 1) << "the right name still runs";
             EXPECT_FALSE(t->IsCallPending("Tikc")) << "nothing waits for a name that never runs";
             // Both branches yield a std::string by value, so the text outlives the fixture, which
             // is destroyed when this lambda returns. With no matching line the result is empty
             // and the comparison with `says` fails.
             return f.engine->log().Lines().empty() ? std::string() : [&] {
                 for (const auto& l : f.engine->log().Lines()) {
                     // Takes the first line with this prefix and skips whatever else the engine
                     // logged.
                     if (l.starts_with("CallLater")) return l;
                 }
                 return std::string();
             }();
         },
         "CallLater: DeclTicker has no operation 'Tikc'; did you mean 'Tick'? The call is dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text must match here, unlike the fragments of the refused cases.
        EXPECT_EQ(c.run(), c.says);
    }
    EXPECT_EQ(knack::Registry::Instance().Problem(), "") << "the game declares every name once";
}

// Initialised before main runs the tests, which is why a scene above can name "DeclTicker"
// although this stands last. Scenes use that string, not the C++ name, and "Tick" is the name
// CallLater looks up.
const auto kTicker = knack::Declare<Ticker>("DeclTicker").Op("Tick", &Ticker::Tick);

}  // namespace
