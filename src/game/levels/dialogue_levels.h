// The levels told through speech and text: level 6's dialogue typed letter by
// letter, level 13's doughnut shaken off its branch, and the typed answer of
// scene "15".
// Classes: LevelSixController, LevelThirteen, LevelFourteen.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// Level 6: types `sentences` one after the other into `textDisplay`; the girl
/// answers each of the first four on `textDisplay2`, and the fifth, once fully
/// typed, solves the level. `continueButton` (a word of the question) advances
/// the dialogue and is shown only while the current sentence is complete.
class LevelSixController : public knack::Component {
public:
    knack::Ref<knack::Label> textDisplay;   ///< the speech line, typed letter by letter
    knack::Ref<knack::Label> textDisplay2;  ///< the reaction line under it
    std::vector<std::string> sentences;     ///< the dialogue in order; at least five, none empty
    float typingSpeed = 0.05f;              ///< seconds of game time between two typed letters
    knack::ObjRef continueButton;           ///< advances the dialogue; its press runs NextSentence
    knack::Ref<knack::AudioSource> completed;  ///< plays when switched on

    /// Sentences the level needs: the reactions follow the first four, the fifth solves it.
    static constexpr size_t kSentencesNeeded = 5;

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// Hides the continue control and types the next sentence, or, after the
    /// last one, empties the line.
    void NextSentence();

    /// The sentence being shown (tests read it).
    int Index() const { return index; }

private:
    knack::Routine Type();
    bool LineIs(size_t sentence) const;
    int index = 0;  // the sentence being shown
};

/// Level 13: a hard shake (squared acceleration of 10 g² or more) frees the
/// doughnut from its branch; the character thanks the player and the level
/// ends 2 s later.
class LevelThirteen : public knack::Component {
public:
    knack::ObjRef doughnut;                  ///< carries a kinematic RigidBody and a ParticleSystem
    knack::Ref<knack::AudioSource> thump;     ///< the doughnut coming loose
    knack::Ref<knack::AudioSource> complete;  ///< the completion sound
    knack::Ref<knack::Label> talk;            ///< the character's speech line
    knack::Ref<knack::Animator> ringing;      ///< the ringing animation, switched off once solved

    /// Squared acceleration (g²) from which a reading counts as a hard shake.
    static constexpr float kShakeSquared = 10;

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// True until the first hard shake.
    bool Hanging() const { return fall; }

private:
    knack::Routine LevelComplete();
    knack::Vec3 accelerationDir{};  // this frame's accelerometer reading, in g
    bool fall = true;               // the doughnut still hangs
    bool ding = true;               // one-shot guard on `complete`
};

/// Scene "15": the answer typed into `_field` is checked by the confirm
/// button; "force" exactly finishes the game's last riddle and loads "LAST".
class LevelFourteen : public knack::Component {
public:
    knack::Ref<knack::Label> results;         ///< the confirm button's caption
    knack::Ref<knack::Button> resultsButton;  ///< the confirm button (its press runs CheckAnswer)
    knack::Ref<knack::InputField> _field;     ///< where the answer is typed
    std::string myText;                       ///< the text the latest CheckAnswer read
    knack::Ref<knack::AudioSource> beep;      ///< the wrong-answer sound
    knack::Ref<knack::AudioSource> complete;  ///< the completion sound

    static constexpr const char* kAnswer = "force";
    static constexpr const char* kPrompt = "CLICK HERE WHEN YOU TYPE IT";

    void BeforeFirstFrame() override;

    /// Reads the field and answers: "CORRECT" and the end scene, or "WRONG"
    /// for 3 s with one beep however often it is pressed meanwhile; while
    /// "WRONG" shows, the confirm button is red.
    void CheckAnswer();

    /// The confirm button's colour while "WRONG" shows.
    static constexpr knack::Color kWrongColor{0.86f, 0.15f, 0.15f, 1};

private:
    knack::Routine ShowWrong();
    knack::Color promptColor_{};  // the confirm button's own colour, back with the prompt
    bool ding = true;         // nothing clears it: the completion sound always plays
    bool beepAllowed = true;  // false while "WRONG" shows, so quick presses beep once
    bool correct = true;      // false once the answer has been accepted
};

}  // namespace game
