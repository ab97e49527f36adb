// Classes: LevelSixController, LevelThirteen, LevelFourteen (described in
//   dialogue_levels.h).
#include "game/levels/dialogue_levels.h"

#include <cmath>

#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/physics.h"

namespace game {

namespace {

// Bytes of the UTF-8 character that starts at s[i]. The dialogue is typed a
// whole character at a time: half of a multi-byte letter is no letter and
// would show as a broken glyph for a frame.
size_t CharacterLength(const std::string& s, size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    return std::min(n, s.size() - i);
}

}  // namespace

// --- Level 6 ----------------------------------------------------------------

void LevelSixController::BeforeFirstFrame() {
    StartRoutine(Type());
    if (completed) completed->SetEnabled(false);
}

bool LevelSixController::LineIs(size_t sentence) const {
    return textDisplay && sentence < sentences.size() && textDisplay->text == sentences[sentence];
}

void LevelSixController::EveryFrame() {
    if (index >= 0 && LineIs(static_cast<size_t>(index)) && continueButton) continueButton->SetActive(true);
    static const char* const kReactions[] = {"*partying*", "yeah! pretty great", "mm...", "you gotta impress me first"};
    for (size_t i = 0; i < 4; ++i) {
        if (LineIs(i) && textDisplay2) textDisplay2->text = kReactions[i];
    }
    if (LineIs(4)) {
        // Started again in every frame the fifth sentence stays on the line;
        // the first to finish loads "7" and so ends the others.
        StartRoutine(CompleteLevel(*this, completed, nullptr, Completion{Feedback::SwitchOn, 2.0f, "7"}));
        if (textDisplay2) textDisplay2->text = "";
    }
}

void LevelSixController::NextSentence() {
    if (continueButton) continueButton->SetActive(false);
    if (index < static_cast<int>(sentences.size()) - 1) {
        ++index;
        if (textDisplay) textDisplay->text = "";
        StartRoutine(Type());
    } else {
        if (textDisplay) textDisplay->text = "";
        if (continueButton) continueButton->SetActive(false);
    }
}

knack::Routine LevelSixController::Type() {
    // The sentence of the index at the start; a later NextSentence types the
    // next one in its own routine.
    const std::string sentence =
        index >= 0 && static_cast<size_t>(index) < sentences.size() ? sentences[static_cast<size_t>(index)] : "";
    for (size_t i = 0; i < sentence.size();) {
        size_t n = CharacterLength(sentence, i);
        if (textDisplay) textDisplay->text += sentence.substr(i, n);
        i += n;
        co_await knack::WaitSeconds{typingSpeed};
    }
}

// --- Level 13 ---------------------------------------------------------------

void LevelThirteen::BeforeFirstFrame() {
    if (thump) thump->Stop();
    if (complete) complete->Stop();
}

void LevelThirteen::EveryFrame() {
    accelerationDir = input().Acceleration();
    if (knack::Vec3::Dot(accelerationDir, accelerationDir) < kShakeSquared) return;
    if (!doughnut) return;
    if (auto* body = doughnut->Get<knack::RigidBody>()) body->SetKinematic(false);
    if (fall) {
        if (auto* crumbs = doughnut->Get<knack::ParticleSystem>()) crumbs->Stop();
        if (thump) thump->Play();
        fall = false;
        StartRoutine(LevelComplete());
    }
}

knack::Routine LevelThirteen::LevelComplete() {
    if (talk) talk->text = "Gee, thanks.";
    if (ringing) ringing->SetEnabled(false);
    co_await knack::WaitSeconds{2};
    // The completion sound plays in the step that loads the next scene.
    GiveFeedback(complete.get(), Feedback::PlayOnce, &ding);
    world().LoadScene("14");
}

// --- Scene "15" ---------------------------------------------------------------

void LevelFourteen::BeforeFirstFrame() {
    if (beep) beep->Stop();
    if (complete) complete->Stop();
    if (resultsButton) promptColor_ = resultsButton->color;
}

void LevelFourteen::CheckAnswer() {
    // Exactly as typed: letter case matters and nothing is trimmed.
    myText = _field ? _field->text : std::string();
    if (myText == kAnswer && correct) {
        if (results) results->text = "CORRECT";
        correct = false;
        StartRoutine(CompleteLevel(*this, complete, nullptr, Completion{ding ? Feedback::Play : Feedback::None, 2.0f, "LAST"}));
        return;
    }
    // A wrong text, or any press once the answer has been accepted.
    if (beepAllowed) {
        if (beep) beep->Play();
        beepAllowed = false;
    }
    StartRoutine(ShowWrong());
}

knack::Routine LevelFourteen::ShowWrong() {
    // A green button that says WRONG reads as a right answer at a glance.
    if (results) results->text = "WRONG";
    if (resultsButton) resultsButton->color = kWrongColor;
    co_await knack::WaitSeconds{3};
    if (results) results->text = kPrompt;
    if (resultsButton) resultsButton->color = promptColor_;
    beepAllowed = true;
}

namespace {

const auto kLevelSix = knack::Declare<LevelSixController>("LevelSixController")
    .Field("textDisplay", &LevelSixController::textDisplay)
    .Field("textDisplay2", &LevelSixController::textDisplay2)
    .Field("sentences", &LevelSixController::sentences)
    .Field("typingSpeed", &LevelSixController::typingSpeed)
    .Field("continueButton", &LevelSixController::continueButton)
    .Field("completed", &LevelSixController::completed)
    .Op("NextSentence", &LevelSixController::NextSentence)
    .Check([](const LevelSixController& c) -> std::string {
        // Every frame compares the line with the fifth sentence, and an empty
        // sentence would count as typed before its first letter.
        if (c.sentences.size() < LevelSixController::kSentencesNeeded) {
            return "the dialogue needs at least 5 sentences (the fifth solves the level); it has " +
                   std::to_string(c.sentences.size());
        }
        for (size_t i = 0; i < c.sentences.size(); ++i) {
            if (c.sentences[i].empty()) return "sentence " + std::to_string(i + 1) + " is empty; give it some words";
        }
        if (!std::isfinite(c.typingSpeed) || c.typingSpeed < 0) {
            return "typingSpeed is the seconds between two letters: 0 or more";
        }
        return "";
    });

const auto kLevelThirteen = knack::Declare<LevelThirteen>("LevelThirteen")
    .Field("doughnut", &LevelThirteen::doughnut)
    .Field("thump", &LevelThirteen::thump)
    .Field("complete", &LevelThirteen::complete)
    .Field("talk", &LevelThirteen::talk)
    .Field("ringing", &LevelThirteen::ringing);

const auto kLevelFourteen = knack::Declare<LevelFourteen>("LevelFourteen")
    .Field("results", &LevelFourteen::results)
    .Field("resultsButton", &LevelFourteen::resultsButton)
    .Field("_field", &LevelFourteen::_field)
    .Field("myText", &LevelFourteen::myText)
    .Field("beep", &LevelFourteen::beep)
    .Field("complete", &LevelFourteen::complete)
    .Op("CheckAnswer", &LevelFourteen::CheckAnswer);

}  // namespace

}  // namespace game
