// Scene files: a bad file is refused with one message naming the file, the
// object and the field, and the running game stays where it was.
#include <gtest/gtest.h>

#include "engine/scene_loader.h"
#include "platform/declare.h"
#include "platform/ui.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::TempDir;

namespace {

// A test component with one field for each kind of value these tests set from a scene file:
// numbers, text, an object, a component on an object, a list and an event. Its two operations take
// a whole number and a text, to test arguments of both types.
class Wired : public Component {
public:
    int count = 0;
    float speed = 1;
    std::string word;
    ObjRef other;
    Ref<Button> button;
    std::vector<ObjRef> list;
    Event onThing;
    // Adds rather than sets, so the final count shows both the argument and how often the
    // operation ran.
    void Go(int n) { count += n; }
    void Say(std::string s) { word = std::move(s); }
};

// The quoted names are the ones scene files must use, and the ones error messages repeat. As a
// namespace-scope constant this is set up before the tests run, so "Wired" is known when the first
// scene loads.
const auto kWired = Declare<Wired>("Wired")
    .Field("count", &Wired::count)
    .Field("speed", &Wired::speed)
    .Field("word", &Wired::word)
    .Field("other", &Wired::other)
    .Field("button", &Wired::button)
    .Field("list", &Wired::list)
    .Field("onThing", &Wired::onThing)
    .Op("Go", &Wired::Go)
    .Op("Say", &Wired::Say);

// One broken scene and the words its message must hold, all of them. The pointers own nothing, so
// the text behind them must outlive the tests.
struct BadCase {
    const char* name;
    const char* scene;
    std::vector<const char*> mustMention;
};

class SceneLoaderTest : public ::testing::TestWithParam<BadCase> {};

// Loads the broken scene "2" from a running "Menu", so each case checks both the message and that
// the failed load leaves the active scene alone.
TEST_P(SceneLoaderTest, RefusesWithOneMessageNamingTheProblem) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"2.json", GetParam().scene}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    e->world().LoadScene("2");
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu") << "the game must stay where it was";
    // Exactly one line: a fault that set off further messages would fail here. Fatal, as the next
    // line reads the first entry.
    ASSERT_EQ(e->log().Lines().size(), 1u);
    const std::string& msg = e->log().Lines()[0];
    // rfind from position 0 finds the text only at the very start, so the file's name must open
    // the message.
    EXPECT_EQ(msg.rfind("scenes/2.json", 0), 0u) << msg;
    for (const char* word : GetParam().mustMention) EXPECT_NE(msg.find(word), std::string::npos) << msg;
}

// A valid object "btn" follows the first object in each scene made by Scene, so that references to
// a real Button have a target and the first object holds the only fault.
const char* const kValidTail = R"(, {"id": "btn", "components": [{"type": "Button"}]})";

std::string Scene(const std::string& firstObject) {
    return R"({"objects": [)" + firstObject + kValidTail + "]}";
}

// Kept alive for the test's lifetime: the table holds pointers into them.
const std::string kUnknownComponent = Scene(R"({"id": "a", "components": [{"type": "Wierd"}]})");
// The component is right and only the field is misspelt; the message must offer "count" for "cnt".
const std::string kUnknownField = Scene(R"({"id": "a", "components": [{"type": "Wired", "cnt": 1}]})");
const std::string kWrongType = Scene(R"({"id": "a", "components": [{"type": "Wired", "count": "three"}]})");
// A number, but not a whole one: it must be refused rather than cut down to 1.
const std::string kFraction = Scene(R"({"id": "a", "components": [{"type": "Wired", "count": 1.5}]})");
const std::string kDangling = Scene(R"({"id": "a", "components": [{"type": "Wired", "other": "nobody"}]})");
// Unlike the dangling case, object "a" exists here but carries only a Wired, so the fault is the
// missing Button and not the id.
const std::string kWrongClass = Scene(R"({"id": "a", "components": [{"type": "Wired", "button": "a"}]})");
const std::string kUnknownOp =
    Scene(R"({"id": "a", "components": [{"type": "Wired", "onThing": [{"target": "a", "op": "Run"}]}]})");
// "Go" exists but takes an int, so the argument is at fault and not the operation's name.
const std::string kWrongArg =
    Scene(R"({"id": "a", "components": [{"type": "Wired", "onThing": [{"target": "a", "op": "Go", "arg": "x"}]}]})");
// Clashes with the "btn" that kValidTail adds.
const std::string kDuplicate = Scene(R"({"id": "btn"})");
// The first entry is valid, so the loader has to check past it to find "ghost".
const std::string kListItem = Scene(R"({"id": "a", "components": [{"type": "Wired", "list": ["btn", "ghost"]}]})");
const std::string kMissingPrefab = Scene(R"({"prefab": "no_such_prefab"})");
const std::string kBadKey = Scene(R"({"id": "a", "positon": [1, 2]})");

// The first two cases are written out in full because their fault lies in the document itself,
// which Scene would always wrap correctly. Each case's name also becomes its test's name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, SceneLoaderTest,
    ::testing::Values(
        BadCase{"Syntax", R"({"objects": [ {"id": "a",, } ]})", {"not valid JSON", "line"}},
        BadCase{"NotAnObject", R"([1, 2])", {"\"objects\""}},
        BadCase{"UnknownComponent", kUnknownComponent.c_str(), {"object 'a'", "Wierd", "did you mean 'Wired'"}},
        BadCase{"UnknownField", kUnknownField.c_str(), {"object 'a'", "Wired.cnt", "count"}},
        BadCase{"WrongType", kWrongType.c_str(), {"object 'a'", "Wired.count", "whole number"}},
        BadCase{"Fraction", kFraction.c_str(), {"Wired.count", "whole number"}},
        BadCase{"DanglingReference", kDangling.c_str(), {"object 'a'", "Wired.other", "nobody"}},
        BadCase{"ReferenceWithoutComponent", kWrongClass.c_str(), {"Wired.button", "has no Button"}},
        BadCase{"UnknownOperation", kUnknownOp.c_str(), {"Wired.onThing", "'Run'"}},
        BadCase{"WrongArgument", kWrongArg.c_str(), {"Wired.onThing", "whole number"}},
        BadCase{"DuplicateId", kDuplicate.c_str(), {"object 'btn'", "twice"}},
        BadCase{"DanglingListItem", kListItem.c_str(), {"Wired.list", "ghost"}},
        BadCase{"MissingPrefab", kMissingPrefab.c_str(), {"no_such_prefab"}},
        BadCase{"MisspeltObjectKey", kBadKey.c_str(), {"object 'a'", "positon"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The reverse of the bad files: a valid scene whose values, references and bound operations must
// all reach the component.
TEST(SceneLoader, SetsFieldsAndBindsOperationsWithArguments) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"Menu.json", R"({"objects": [
        {"id": "a", "components": [{"type": "Wired", "count": 2, "speed": 0.5, "word": "hi", "other": "btn",
                                    "button": "btn", "list": ["btn", "a"]}]},
        {"id": "btn", "components": [{"type": "Button", "rect": [10, 10, 100, 50],
            "onPress": [{"target": "a", "op": "Go", "arg": 3}, {"target": "a", "op": "Wired.Say", "arg": "pressed"}]}]}]})"}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    auto* w = e->world().FindById("a")->Get<Wired>();
    EXPECT_EQ(w->count, 2);
    EXPECT_FLOAT_EQ(w->speed, 0.5f);
    EXPECT_EQ(w->other.get(), e->world().FindById("btn"));
    ASSERT_EQ(w->list.size(), 2u);
    // One press runs both bound operations: Go adds 3 to the 2 from the file, giving 5, and Say
    // sets the word. The scene names one by its bare name and the other as "Wired.Say", so both
    // forms are tested.
    e->world().FindById("btn")->Get<Button>()->Press();
    EXPECT_EQ(w->count, 5);
    EXPECT_EQ(w->word, "pressed");
    // A button that is not interactable ignores presses.
    e->world().FindById("btn")->Get<Button>()->interactable = false;
    e->world().FindById("btn")->Get<Button>()->Press();
    EXPECT_EQ(w->count, 5);
}

// Places the same prefab twice in one scene. The first keeps the prefab's ids, while the prefix
// turns the second's into "b_left" and "b_right", which avoids a clash of ids. The keys under
// "set" use the ids as the prefab has them, without the prefix.
TEST(SceneLoader, PrefabsPlaceSharedObjectsWithOverridesAndPrefixes) {
    TempDir dir;
    dir.Write("scenes/prefabs/pair.json", R"({"objects": [
        {"id": "left", "components": [{"type": "Wired", "count": 1, "other": "right"}]},
        {"id": "right", "position": [2, 0]}]})");
    std::string scenes = MakeScenesDir(dir, {{"Menu.json", R"({"objects": [
        {"prefab": "pair", "set": {"left.Wired.count": 7}},
        {"prefab": "pair", "prefix": "b_", "set": {"right.position": [5, 5]}}]})"}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    World& w = e->world();
    EXPECT_EQ(w.FindById("left")->Get<Wired>()->count, 7);
    // Still the prefab's own 1: the 7 set on the first instance must not leak into the second.
    EXPECT_EQ(w.FindById("b_left")->Get<Wired>()->count, 1);
    // A reference inside a prefixed prefab reaches its own instance's object.
    EXPECT_EQ(w.FindById("b_left")->Get<Wired>()->other.get(), w.FindById("b_right"));
    EXPECT_FLOAT_EQ(w.FindById("b_right")->transform().Position().x, 5);
}

TEST(SceneLoader, BuildListMustKeepLevelsInOrder) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {});
    // Swaps "4" and "3"; the message is expected to name "3".
    dir.Write("scenes/build.json", R"({"scenes": ["Menu", "1", "2", "4", "3", "5", "6", "7", "8", "9", "10",
        "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "LAST"]})");
    SceneLoader loader(scenes);
    Result<std::vector<std::string>> names = loader.ReadBuildList();
    EXPECT_NE(names.message().find("\"3\" is out of place"), std::string::npos) << names.message();

    // The levels are in order this time, so the only fault left is "Credits" between "20" and
    // "LAST".
    dir.Write("scenes/build.json", R"({"scenes": ["Menu", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
        "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "Credits", "LAST"]})");
    // The extra scene gets a valid file, so a missing file cannot be the reason for the refusal.
    dir.Write("scenes/Credits.json", R"({"objects": []})");
    names = loader.ReadBuildList();
    EXPECT_NE(names.message().find("\"LAST\" must come right after \"20\""), std::string::npos) << names.message();
}

TEST(SceneLoader, TheGameScenesAllLoad) {
    // Every real scene file, including the prefabs they place, is valid.
    TempDir dir;
    auto started = testing_support::StartEngine({.storeDir = dir.str()});
    ASSERT_TRUE(started);
    Engine& e = *started;
    SceneLoader loader(DefaultScenesDir());
    for (const auto& name : e.world().BuildList()) {
        // Builds each scene against the running engine's world without asking it to switch scenes.
        // The check below is not fatal, so one run reports every scene that fails.
        Result<BuiltScene> s = loader.Build(name, e.world());
        EXPECT_TRUE(s.ok()) << s.message();
    }
}

// --- The nearest declared name of an unknown component ---------------------------

struct Nearest {
    const char* name;
    const char* want;  ///< "" when nothing is near enough
};

class NearestNames : public ::testing::TestWithParam<Nearest> {};

// An edit is one letter added, dropped or changed. "Lable" is two changes from "Label"; "Wi" needs
// three letters to become "Wired" and is still matched, while "W" needs four and is not.
TEST_P(NearestNames, AreFewerThanFourEditsAway) {
    const std::vector<std::string> names = {"Label", "Button", "LevelOne", "LevelTwo", "Wired"};
    EXPECT_EQ(NearestName(GetParam().name, names), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Names, NearestNames,
                         ::testing::Values(Nearest{"Lable", "Label"}, Nearest{"Buton", "Button"},
                                           Nearest{"Levelone", "LevelOne"}, Nearest{"LevelOen", "LevelOne"},
                                           Nearest{"LevelTwoo", "LevelTwo"}, Nearest{"Wired", "Wired"},
                                           Nearest{"Wi", "Wired"}, Nearest{"W", ""}, Nearest{"", ""}, Nearest{"Zzzzzz", ""},
                                           Nearest{"LevelOneAndMore", ""}),
                         [](const auto& tc) { return testing_support::TestName(tc.param.name); });

TEST(NearestName, SkipsNamesThatTheirLengthAloneRulesOut) {
    // A 10 MiB name compared with every declared name took most of a minute;
    // no declared name is within three letters of its length.
    size_t compared = 0;
    // Two names are at least as many edits apart as their lengths differ. Here that is millions
    // against a limit of 4, so the count of comparisons must stay at 0.
    EXPECT_EQ(NearestName(std::string(10u << 20, 'x'), Registry::Instance().Names(), 4, &compared), "");
    EXPECT_EQ(compared, 0u);
    // Once a name two edits away is found, only names within one letter of
    // the length are compared.
    compared = 0;
    // "Label" is two edits away, so only a name less than two away could beat it. "Labels" and
    // "Tables" differ by one letter in length and are still compared; "La" is three shorter, which
    // the starting limit of 4 would have let through, and "LabelsAndMore" is eight longer.
    EXPECT_EQ(NearestName("Lable", {"Label", "Labels", "LabelsAndMore", "La", "Tables"}, 4, &compared), "Label");
    EXPECT_EQ(compared, 3u) << "Label, Labels and Tables, not the others";
}

}  // namespace
