// The dialogue and typed-answer levels (6, 13 and scene "15") on their real
// scene files, the typing of the dialogue, and what a text field accepts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/levels/dialogue_levels.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "engine/world_driver.h"
#include "support/test_support.h"

using namespace knack;
using testing_support::FrameWith;
using testing_support::ReplayPath;
using testing_support::MakeEngine;
using testing_support::MakeFixtureEngine;
using testing_support::MakeScenesDir;
using testing_support::RunFrames;
using testing_support::RunUntilScene;
using testing_support::SceneFixture;
using testing_support::TempDir;

namespace {

/// Presses and releases the primary pointer at `p` over two frames.
void Click(Engine& e, Vec2 p) {
    // Two frames pass on the clock in here, one with the button down and one with it up, so a
    // caller that reads the time afterwards reads it at the end of the release frame. The pointer
    // is set again for the release so that both halves land on the same point.
    FrameWith(e, [p](InputState& in) {
        in.SetPointer(p);
        in.SetPointerButton(true);
    });
    FrameWith(e, [p](InputState& in) {
        in.SetPointer(p);
        in.SetPointerButton(false);
    });
}

// The object must exist in the loaded scene and carry a UiElement; neither is checked, so a wrong
// id crashes the test instead of failing it.
Vec2 CentreOf(Engine& e, const std::string& id) { return e.world().FindById(id)->Get<UiElement>()->rect.Center(); }

// --- Typing into a text field -------------------------------------------------

struct TypingCase {
    const char* name;
    // 0 means no limit, as "force" passing whole shows; any other value counts characters, not
    // bytes.
    int characterLimit;
    const char* typed;
    const char* kept;
};

class FieldTyping : public ::testing::TestWithParam<TypingCase> {};

// The click comes first because a field without the focus takes no text. It lands on the middle of
// the rect: 100 + 400 / 2 = 300 and 100 + 80 / 2 = 140. The typed string arrives in one frame, so
// filter and limit have to work through a whole run of characters at once.
TEST_P(FieldTyping, KeepsOnlyWholePrintableCharactersUpToTheLimit) {
    const TypingCase& c = GetParam();
    // The raw string stops right after the "characterLimit" key; the number and the closing
    // brackets are appended, so a change to the nesting has to be made in both pieces.
    SceneFixture f(R"({"id": "field", "components": [{"type": "InputField", "rect": [100, 100, 400, 80], "characterLimit": )" +
                   std::to_string(c.characterLimit) + "}]}");
    ASSERT_TRUE(f.engine);
    Click(*f.engine, {300, 140});
    f.FrameWith([&](InputState& in) { in.AddText(c.typed); });
    EXPECT_EQ(f.Find("field")->Get<InputField>()->text, c.kept);
}

// Some literals are split in two because a hex escape swallows following hex digits: "\x1b" "e"
// written as one would no longer end in the letter e. For the limit, "forc" plus a two-byte letter
// is five characters in six bytes, so the "!" is the sixth character and is dropped. In the last
// case four tabs are dropped first, and the three letters just fill the limit of 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, FieldTyping,
    ::testing::Values(
        TypingCase{"PlainWord", 0, "force", "force"},
        TypingCase{"BlanksAreKept", 0, " force ", " force "},
        TypingCase{"TabEscapeAndDeleteAreDropped", 0, "fo\trc\x1b" "e\x7f", "force"},
        TypingCase{"LineBreaksAreDropped", 0, "for\nce\r", "force"},
        TypingCase{"UnicodeControlsAndLineSeparatorsAreDropped", 0, "fo\xc2\x85rce\xe2\x80\xa8", "force"},
        TypingCase{"MalformedBytesAreDropped", 0, "fo\xff" "r\xc3" "c\xc0\xaf" "e\xed\xa0\x80", "force"},
        TypingCase{"AccentedLettersAreKept", 0, "forc\xc3\xa9", "forc\xc3\xa9"},
        TypingCase{"LimitStopsTyping", 5, "forceful", "force"},
        TypingCase{"LimitCountsCharactersNotBytes", 5, "forc\xc3\xa9!", "forc\xc3\xa9"},
        TypingCase{"AnEmojiIsOneCharacter", 2, "\xf0\x9f\x8d\xa9\xf0\x9f\x8d\xa9\xf0\x9f\x8d\xa9", "\xf0\x9f\x8d\xa9\xf0\x9f\x8d\xa9"},
        TypingCase{"DroppedControlsDoNotUseTheLimit", 3, "\t\ta\tb\tc", "abc"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A plain TEST beside the parameterised suite: it runs as FieldTyping, the cases above as
// Texts/FieldTyping, which matters when filtering by name.
TEST(FieldTyping, BackspaceRemovesOneWholeCharacterAndAnUnfocusedFieldTakesNothing) {
    SceneFixture f(R"({"id": "field", "components": [{"type": "InputField", "rect": [100, 100, 400, 80]}]})");
    ASSERT_TRUE(f.engine);
    auto* field = f.Find("field")->Get<InputField>();
    // Typed before any click. The final "ok" also shows that this text is discarded, not kept back
    // until the field gets the focus.
    f.FrameWith([](InputState& in) { in.AddText("lost"); });
    EXPECT_EQ(field->text, "");
    Click(*f.engine, {300, 140});
    f.FrameWith([](InputState& in) { in.AddText("ok\xc3\xa9"); });
    // One press takes off both bytes of the accented letter; removing a single byte would leave
    // "ok" followed by half a character.
    f.FrameWith([](InputState& in) { in.SetKey(Key::Backspace, true); });
    f.FrameWith([](InputState& in) { in.SetKey(Key::Backspace, false); });
    EXPECT_EQ(field->text, "ok");
    Click(*f.engine, {900, 600});  // elsewhere: the field loses the focus
    f.FrameWith([](InputState& in) { in.AddText("x"); });
    EXPECT_EQ(field->text, "ok");
}

// --- Level 6: the dialogue --------------------------------------------------

std::string DialogueScene(const std::string& sentences, float typingSpeed) {
    // `sentences` is pasted in as it stands, so it must be a complete JSON array with its own
    // quotes. The object "more" starts inactive, because the tests watch for the controller to
    // switch it on. std::to_string writes six decimals, so 0.05 arrives as 0.050000 and a speed
    // below a millionth would become zero.
    return R"({"objects": [
      {"id": "line", "components": [{"type": "Label"}]},
      {"id": "reaction", "components": [{"type": "Label"}]},
      {"id": "more", "active": false},
      {"id": "talk", "components": [{"type": "LevelSixController", "textDisplay": "line", "textDisplay2": "reaction",
        "continueButton": "more", "typingSpeed": )" +
           std::to_string(typingSpeed) + R"(, "sentences": )" + sentences + "}]}]}";
}

struct TypingTime {
    const char* name;
    int characters;
    float typingSpeed;
    double frameTime;
    // There is one wait fewer than there are letters, since the first letter starts the
    // measurement: 19 * 0.05 = 0.95 s for twenty letters, 0 for one. With no wait a letter still
    // costs a frame, giving 19 / 60 s. The wait of 0.05 s is 3 frames at 60 Hz and 5 at 100 Hz; a
    // wait that is no whole number of frames would not meet the tight tolerance below.
    double fullAfter;  ///< seconds from the first letter to the whole sentence
};

class DialogueTyping : public ::testing::TestWithParam<TypingTime> {};

TEST_P(DialogueTyping, ASentenceIsWholeOneWaitPerLetterAfterItsFirstLetter) {
    const TypingTime& c = GetParam();
    std::string first(static_cast<size_t>(c.characters), 'a');
    TempDir dir;
    // The first sentence is the one measured; the other four are there because the controller
    // refuses a dialogue of fewer than five.
    std::string scenes = MakeScenesDir(
        dir, {{"1.json", DialogueScene("[\"" + first + "\", \"b\", \"c\", \"d\", \"e\"]", c.typingSpeed)}});
    Options o;
    o.scenesDir = scenes;
    o.storeDir = dir.str() + "/store";
    o.scene = "1";
    o.dt = c.frameTime;
    auto e = testing_support::StartEngine(o);
    ASSERT_TRUE(e);
    auto* line = e->world().FindById("line")->Get<Label>();
    Object* more = e->world().FindById("more");
    // -1 stands for "not seen yet". Both times are read after the same Frame() call, so a
    // one-letter sentence sets them together and the difference is exactly 0. The cap of 400
    // frames turns a sentence that is not finished into a failure instead of an endless loop.
    double firstLetter = -1, whole = -1;
    for (int i = 0; i < 400 && whole < 0; ++i) {
        e->Frame();
        if (firstLetter < 0 && !line->text.empty()) firstLetter = e->clock().gameTime;
        if (line->text == first) whole = e->clock().gameTime;
        // The continue control waits for the last letter.
        if (line->text != first) {
            EXPECT_FALSE(more->ActiveSelf()) << line->text;
        }
    }
    ASSERT_GE(whole, 0);
    EXPECT_NEAR(whole - firstLetter, c.fullAfter, 1e-6);
    // One more frame is allowed for the control to appear; the test does not pin down whether it
    // comes with the last letter or a frame later.
    e->Frame();
    EXPECT_TRUE(more->ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, DialogueTyping,
    ::testing::Values(TypingTime{"TwentyLettersAtFiftyMillisecondsIn60Hz", 20, 0.05f, 1.0 / 60, 0.95},
                      TypingTime{"TwentyLettersAtFiftyMillisecondsIn100Hz", 20, 0.05f, 0.01, 0.95},
                      TypingTime{"OneLetterIsWholeAtOnce", 1, 0.05f, 1.0 / 60, 0},
                      TypingTime{"NoWaitTypesOneLetterAFrame", 20, 0, 1.0 / 60, 19.0 / 60}),
    [](const auto& tc) { return std::string(tc.param.name); });

// With a typing speed of 0 a letter comes in each frame, so ten frames are ample for five
// characters. Typing by bytes would show eleven steps, several of them cut inside a character.
TEST(DialogueTyping, AnAccentedLetterOrEmojiIsTypedWhole) {
    // 5 characters of 1, 2, 4, 1 and 3 bytes: every line shown is valid text.
    const std::string sentence = "a\xc3\xa9\xf0\x9f\x8d\xa9" "b\xe2\x82\xac";
    TempDir dir;
    std::string scenes =
        MakeScenesDir(dir, {{"1.json", DialogueScene("[\"" + sentence + "\", \"b\", \"c\", \"d\", \"e\"]", 0)}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "1");
    ASSERT_TRUE(e);
    auto* line = e->world().FindById("line")->Get<Label>();
    std::vector<std::string> shown;
    // Just the changes are recorded, so the frames after the last letter add nothing. The text
    // after the first frame is recorded even if empty; as the expected list begins with "a", the
    // first letter must be there by the end of that frame.
    for (int i = 0; i < 10; ++i) {
        e->Frame();
        if (shown.empty() || shown.back() != line->text) shown.push_back(line->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "a\xc3\xa9", "a\xc3\xa9\xf0\x9f\x8d\xa9",
                                              "a\xc3\xa9\xf0\x9f\x8d\xa9" "b", sentence}));
}

struct BadDialogue {
    const char* name;
    const char* sentences;
    float typingSpeed;
    // A part of the message that tells this refusal from the others; the file and the controller
    // are looked for in every case.
    const char* mustMention;
};

class DialogueRefused : public ::testing::TestWithParam<BadDialogue> {};

// The engine starts in "Menu" so that there is a running scene to fall back on: a refused scene
// must leave the old one active. The load is carried out by the time the next frame has run, hence
// the single frame before the checks. File, controller and reason must all stand in the last log
// line, not spread over several.
TEST_P(DialogueRefused, TheSceneIsRefusedWithTheReason) {
    TempDir dir;
    std::string scenes = MakeScenesDir(dir, {{"6.json", DialogueScene(GetParam().sentences, GetParam().typingSpeed)}});
    auto e = MakeFixtureEngine(scenes, dir.str() + "/store", "Menu");
    ASSERT_TRUE(e);
    e->world().LoadScene("6");
    RunFrames(*e, 1);
    EXPECT_EQ(e->world().ActiveSceneName(), "Menu");
    ASSERT_FALSE(e->log().Lines().empty());
    const std::string& msg = e->log().Lines().back();
    EXPECT_NE(msg.find("scenes/6.json"), std::string::npos) << msg;
    EXPECT_NE(msg.find("LevelSixController"), std::string::npos) << msg;
    EXPECT_NE(msg.find(GetParam().mustMention), std::string::npos) << msg;
}

// Sentences are numbered from 1 in the message: the empty one at index 2 is reported as sentence
// 3.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, DialogueRefused,
    ::testing::Values(BadDialogue{"FourSentences", R"(["a", "b", "c", "d"])", 0.05f, "at least 5 sentences"},
                      BadDialogue{"NoSentences", "[]", 0.05f, "at least 5 sentences"},
                      BadDialogue{"AnEmptySentence", R"(["a", "b", "", "d", "e"])", 0.05f, "sentence 3 is empty"},
                      BadDialogue{"NegativeTypingSpeed", R"(["a", "b", "c", "d", "e"])", -1, "typingSpeed"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// `dir` must stay declared before `e`: the engine's initialiser uses its path, and destruction in
// reverse order ends the engine while the directory still exists. The accessors look their objects
// up afresh and don't check the result, so they may be called just while scene 6 is loaded.
struct Level6 {
    TempDir dir;
    std::unique_ptr<Engine> e = MakeEngine(dir.str(), "6");
    game::LevelSixController* talk() { return e->world().FindById("dialogue")->Get<game::LevelSixController>(); }
    const std::string& line() { return e->world().FindById("speech")->Get<Label>()->text; }
    const std::string& reaction() { return e->world().FindById("reaction")->Get<Label>()->text; }
    bool CanContinue() { return e->world().FindById("askWord")->ActiveSelf(); }
    /// Runs until the current sentence is whole and the word can be pressed.
    bool TypeSentence() {
        // The check comes before the frame, so nothing runs if the word can already be pressed.
        // After 300 frames without it the result is false, which callers assert on.
        for (int i = 0; i < 300; ++i) {
            if (CanContinue()) return true;
            e->Frame();
        }
        return false;
    }
    void PressTheWord() { Click(*e, CentreOf(*e, "askWord")); }
};

TEST(LevelSix, EachSentenceBringsItsReactionWhichStaysUntilTheNextIsWhole) {
    Level6 l;
    ASSERT_TRUE(l.e);
    const char* const reactions[] = {"*partying*", "yeah! pretty great", "mm...", "you gotta impress me first"};
    std::string before;
    for (int s = 0; s < 4; ++s) {
        ASSERT_TRUE(l.TypeSentence()) << "sentence " << s;
        EXPECT_EQ(l.line(), l.talk()->sentences[static_cast<size_t>(s)]);
        EXPECT_EQ(l.reaction(), reactions[s]) << "set in the frame the sentence is whole";
        // This must be a copy. reaction() returns a reference to the label's own text, and
        // comparing that with itself after the press would pass whatever the label says.
        before = l.reaction();
        l.PressTheWord();
        EXPECT_FALSE(l.CanContinue());
        EXPECT_EQ(l.talk()->Index(), s + 1);
        // Ten frames are few enough that the next sentence is still unfinished; once it is whole,
        // its own reaction would replace the old one and the comparison would fail.
        RunFrames(*l.e, 10);  // the next sentence is being typed
        EXPECT_EQ(l.reaction(), before);
    }
}

// The word's position can be read while it is switched off, so the click goes to where it will
// appear. Index 0 and the complete first sentence afterwards show that the click neither moved the
// dialogue on nor was remembered for later.
TEST(LevelSix, PressingTheWordWhileTypingDoesNothing) {
    Level6 l;
    ASSERT_TRUE(l.e);
    RunFrames(*l.e, 5);
    Vec2 word = CentreOf(*l.e, "askWord");
    Click(*l.e, word);
    EXPECT_EQ(l.talk()->Index(), 0);
    ASSERT_TRUE(l.TypeSentence());
    EXPECT_EQ(l.line(), l.talk()->sentences[0]);
}

// Run once leaving the last sentence alone and once pressing the word again, since ending the
// dialogue must not cancel or delay the load already on its way.
TEST(LevelSix, TheFifthSentenceSolvesTheLevelTwoSecondsLaterEvenWhenTheLineIsEmptied) {
    for (bool pressAgain : {false, true}) {
        Level6 l;
        ASSERT_TRUE(l.e);
        for (int s = 0; s < 4; ++s) {
            ASSERT_TRUE(l.TypeSentence());
            l.PressTheWord();
        }
        ASSERT_TRUE(l.TypeSentence());
        double whole = l.e->clock().gameTime;
        RunFrames(*l.e, 1);
        EXPECT_EQ(l.reaction(), "");
        auto* chime = l.e->world().FindById("dialogue")->Get<AudioSource>();
        EXPECT_EQ(chime->PlayCount(), 1);
        if (pressAgain) {
            l.PressTheWord();  // the last sentence: the line empties, the dialogue ends
            EXPECT_EQ(l.line(), "");
            EXPECT_FALSE(l.CanContinue());
        }
        // About one second of the two has gone by here, so scene 6 is still loaded and `chime`
        // still points to a live object. Checking it after RunUntilScene would use an object of a
        // scene that has been left.
        RunFrames(*l.e, 60);
        EXPECT_EQ(chime->PlayCount(), 1) << "switched on again in every frame, it plays once";
        ASSERT_TRUE(RunUntilScene(*l.e, "7", 200)) << "pressed again: " << pressAgain;
        EXPECT_NEAR(l.e->clock().gameTime - whole, 2.0, 2.5 / 60) << "pressed again: " << pressAgain;
    }
}

// --- Level 13: the doughnut -----------------------------------------------------

struct ShakeCase {
    const char* name;
    Vec3 reading;
    bool frees;
};

class DoughnutShake : public ::testing::TestWithParam<ShakeCase> {};

TEST_P(DoughnutShake, OnlyASquaredReadingOfTenOrMoreFreesTheDoughnut) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "13");
    ASSERT_TRUE(e);
    RunFrames(*e, 5);
    Object* doughnut = e->world().FindById("doughnut");
    auto* level = e->world().FindById("level")->Get<game::LevelThirteen>();
    Vec3 reading = GetParam().reading;
    // The strong reading lasts a single frame, which must be enough; the second frame is back at
    // rest, so the checks see what the shake left behind.
    FrameWith(*e, [reading](InputState& in) { in.SetAcceleration(reading); });
    FrameWith(*e, [](InputState& in) { in.SetAcceleration({0, 0, -1}); });
    bool frees = GetParam().frees;
    EXPECT_EQ(!level->Hanging(), frees);
    EXPECT_EQ(!doughnut->Get<RigidBody>()->IsKinematic(), frees);
    EXPECT_EQ(e->world().FindById("thumpSound")->Get<AudioSource>()->PlayCount(), frees ? 1 : 0);
    EXPECT_EQ(doughnut->Get<ParticleSystem>()->IsPlaying(), !frees);
    EXPECT_EQ(doughnut->Get<Animator>()->Enabled(), !frees);
    EXPECT_EQ(e->world().FindById("talk")->Get<Label>()->text, frees ? "Gee, thanks." : "So hungry...");
    // 150 frames are 2.5 s, longer than the two seconds to the next scene, so for a weak reading a
    // false result means that no load was started.
    EXPECT_EQ(RunUntilScene(*e, "14", 150), frees);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DoughnutShake,
    ::testing::Values(ShakeCase{"LyingStill", {0, 0, -1}, false},
                      ShakeCase{"JustUnderTen", {0, 0, -3.16f}, false},
                      ShakeCase{"SidewaysJustUnder", {2.2f, 2.2f, 0}, false},
                      ShakeCase{"ExactlyTen", {1, 0, -3}, true},
                      ShakeCase{"ExactlyTenSideways", {3, 1, 0}, true},
                      ShakeCase{"HardShake", {0.4f, -0.6f, -3.5f}, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Eleven frames in a row carry a strong reading, yet one thump is expected, in the first of them.
// The two seconds run from that frame, not from the end of the shake.
TEST(LevelThirteen, TheThumpComesWithTheShakeAndTheChimeOnceInTheStepThatLoadsTheNextScene) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), "13");
    ASSERT_TRUE(e);
    testing_support::HeardSounds sounds(e->clock());
    knack::WorldDriver(e->world()).SetAudio(&sounds);
    RunFrames(*e, 5);
    uint64_t shake = e->clock().frame;  // the number of the frame about to run
    FrameWith(*e, [](InputState& in) { in.SetAcceleration({0, 0, -3.5f}); });
    for (int i = 0; i < 10; ++i) FrameWith(*e, [](InputState& in) { in.SetAcceleration({0, 0, -3.5f}); });
    FrameWith(*e, [](InputState& in) { in.SetAcceleration({0, 0, -1}); });
    ASSERT_TRUE(RunUntilScene(*e, "14", 150));
    uint64_t loaded = e->clock().frame - 1;  // the frame that asked for the load
    // `sounds` is declared after the engine and so is destroyed before it; detaching it here keeps
    // the world from holding a pointer to a dead listener.
    knack::WorldDriver(e->world()).SetAudio(nullptr);
    ASSERT_EQ(sounds.heard.size(), 2u) << "one thump however long the shake, one chime";
    EXPECT_EQ(sounds.heard[0].clip, "thump");
    EXPECT_EQ(sounds.heard[0].frame, shake);
    EXPECT_EQ(sounds.heard[1].clip, "chime");
    EXPECT_EQ(sounds.heard[1].frame, loaded);
    EXPECT_NEAR(static_cast<double>(loaded - shake) / 60, 2.0, 1.5 / 60);
}

// --- Scene "15": the typed answer --------------------------------------------

struct Level15 {
    // The members are initialised before this body runs, so the engine has already been started or
    // has failed; the null test leaves a failure to the ASSERT in each test. The controller of
    // this scene is the class LevelFourteen, despite the scene's number.
    Level15() {
        // In a scene's first frame the hint panel still lies over the middle
        // of the view (it is hidden before that frame's callbacks).
        if (e) RunFrames(*e, 2);
    }
    TempDir dir;
    std::unique_ptr<Engine> e = MakeEngine(dir.str(), "15");
    const std::string& caption() { return e->world().FindById("confirmButton")->Get<Label>()->text; }
    Color buttonColor() { return e->world().FindById("confirmButton")->Get<Button>()->color; }
    int beeps() { return e->world().FindById("beepSound")->Get<AudioSource>()->PlayCount(); }
    int chimes() { return e->world().FindById("answer")->Get<AudioSource>()->PlayCount(); }
    // The click gives the field the focus, without which the text would be lost. Earlier text is
    // not cleared first, so a second call would not start from an empty field.
    void Type(const std::string& text) {
        Click(*e, CentreOf(*e, "answerField"));
        FrameWith(*e, [&text](InputState& in) { in.AddText(text); });
    }
    void Confirm() { Click(*e, CentreOf(*e, "confirmButton")); }
};

struct AnswerCase {
    const char* name;
    const char* typed;
    bool accepted;
};

class TypedAnswer : public ::testing::TestWithParam<AnswerCase> {};

// `own` is read before the press because a wrong answer repaints the button. myText must hold the
// typed text even when it is refused, and an empty field counts as a wrong answer with its beep,
// not as no answer.
TEST_P(TypedAnswer, OnlyTheExactLowerCaseWordIsAccepted) {
    Level15 l;
    ASSERT_TRUE(l.e);
    EXPECT_EQ(l.caption(), game::LevelFourteen::kPrompt);
    const Color own = l.buttonColor();
    EXPECT_GT(own.g, own.r) << "the confirm button is green";
    l.Type(GetParam().typed);
    l.Confirm();
    bool ok = GetParam().accepted;
    // A wrong answer is red at a glance, not a green button saying WRONG.
    EXPECT_EQ(l.buttonColor(), ok ? own : game::LevelFourteen::kWrongColor);
    EXPECT_GT(game::LevelFourteen::kWrongColor.r, 2 * game::LevelFourteen::kWrongColor.g);
    EXPECT_EQ(l.e->world().FindById("answer")->Get<game::LevelFourteen>()->myText, GetParam().typed);
    EXPECT_EQ(l.caption(), ok ? "CORRECT" : "WRONG");
    EXPECT_EQ(l.beeps(), ok ? 0 : 1);
    EXPECT_EQ(l.chimes(), ok ? 1 : 0);
    EXPECT_EQ(RunUntilScene(*l.e, "LAST", 150), ok);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TypedAnswer,
    ::testing::Values(AnswerCase{"Lower", "force", true},
                      AnswerCase{"Capital", "Force", false},
                      AnswerCase{"AllCapitals", "FORCE", false},
                      AnswerCase{"BlankBefore", " force", false},
                      AnswerCase{"BlankAfter", "force ", false},
                      AnswerCase{"Short", "forc", false},
                      AnswerCase{"Nothing", "", false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(LevelFifteen, ReturnInTheFieldConfirmsLikeTheButton) {
    Level15 l;
    ASSERT_TRUE(l.e);
    l.Type("force");
    FrameWith(*l.e, [](InputState& in) { in.SetKey(Key::Return, true); });
    EXPECT_EQ(l.caption(), "CORRECT");
}

// Counted from `first`, the presses and pauses take 30 + 32 + 32 = 94 frames, about 1.6 s, so they
// all fall within the three seconds. If a later press restarted the wait, the third, 64 frames
// after the first, would bring the prompt back about one second late and fail the check.
TEST(LevelFifteen, QuickWrongPressesBeepOnceAndThePromptReturnsThreeSecondsAfterTheFirst) {
    Level15 l;
    ASSERT_TRUE(l.e);
    l.Type("jedi");
    const Color own = l.buttonColor();
    double first = -1;
    for (int press = 0; press < 3; ++press) {
        l.Confirm();
        if (first < 0) first = l.e->clock().gameTime;
        RunFrames(*l.e, 30);
    }
    EXPECT_EQ(l.beeps(), 1);
    EXPECT_EQ(l.caption(), "WRONG");
    // The time limit ends the loop if the prompt does not come back; the checks after it then fail
    // instead of the test hanging.
    while (l.caption() == "WRONG" && l.e->clock().gameTime < first + 5) {
        ASSERT_EQ(l.buttonColor(), game::LevelFourteen::kWrongColor) << "red for as long as it says WRONG";
        l.e->Frame();
    }
    EXPECT_NEAR(l.e->clock().gameTime - first, 3.0, 1.5 / 60);
    EXPECT_EQ(l.caption(), game::LevelFourteen::kPrompt);
    EXPECT_EQ(l.buttonColor(), own) << "its own colour comes back with the prompt";
    // Three more seconds, long enough for anything left over from the second and third press to
    // show itself by changing the caption.
    RunFrames(*l.e, 180);
    EXPECT_EQ(l.caption(), game::LevelFourteen::kPrompt);
    l.Confirm();  // the beep is allowed again
    EXPECT_EQ(l.beeps(), 2);
}

// The second press comes half a second after the accepted one, with nothing typed in between. It
// changes the caption and beeps, but the chime is not repeated and the load keeps the time set by
// the first press.
TEST(LevelFifteen, APressAfterTheRightAnswerShowsWrongButTheEndSceneStillComesOnTime) {
    Level15 l;
    ASSERT_TRUE(l.e);
    l.Type("force");
    l.Confirm();
    double accepted = l.e->clock().gameTime;
    RunFrames(*l.e, 30);
    l.Confirm();
    EXPECT_EQ(l.caption(), "WRONG");
    EXPECT_EQ(l.beeps(), 1);
    EXPECT_EQ(l.chimes(), 1);
    ASSERT_TRUE(RunUntilScene(*l.e, "LAST", 150));
    EXPECT_NEAR(l.e->clock().gameTime - accepted, 2.0, 1.5 / 60);
}

// --- The solves by replayed input ---------------------------------------------

struct SolveCase {
    const char* name;
    const char* scene;
    const char* replay;
    const char* next;
};

class DialogueSolves : public ::testing::TestWithParam<SolveCase> {};

// The recorded input is the sole player here. The cap of 1200 frames, 20 s at 60 frames a second,
// has to leave room for the whole recording and the delay before the next scene.
TEST_P(DialogueSolves, TheReplaySolvesTheRealScene) {
    TempDir dir;
    auto e = MakeEngine(dir.str(), GetParam().scene, ReplayPath(GetParam().replay));
    ASSERT_TRUE(e);
    EXPECT_TRUE(RunUntilScene(*e, GetParam().next, 1200)) << "still in scene " << e->world().ActiveSceneName();
}

INSTANTIATE_TEST_SUITE_P(LevelSolves, DialogueSolves,
                         ::testing::Values(SolveCase{"LevelSixByPressingTheWordAsk", "6", "level6.replay", "7"},
                                           SolveCase{"LevelThirteenByAShake", "13", "level13.replay", "14"},
                                           SolveCase{"SceneFifteenByTypingTheWord", "15", "level15.replay", "LAST"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
