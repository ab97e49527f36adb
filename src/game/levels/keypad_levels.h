// Levels 5, 19 and 20: a code typed on the on-screen keypad of a safe.
// Level 5's code 152 is hidden behind the character, level 19's 1452 under a
// cover below the question, and level 20 shows a random seven-digit number
// for 5 s while its keys stay locked for 10 s.
// Classes: LevelFiveController, LevelNineteen, LevelTwenty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// What the three keypads share: the display, whose text is the whole entry,
/// the key sounds, and the check of the entry against the level's code.
class KeypadController : public knack::Component {
public:
    knack::Ref<knack::Label> safe;               ///< the keypad display
    knack::Ref<knack::AudioSource> clickSound;   ///< played on every digit key
    knack::Ref<knack::AudioSource> beepSound;    ///< played on a wrong entry
    knack::Ref<knack::AudioSource> complete;     ///< the completion sound
    knack::Ref<knack::Panel> displayFrame;       ///< the display's frame; flashes with a wrong entry (optional)

    /// Most characters the display holds: its frame fits eight digits, one
    /// more than the longest code. Further digits only click.
    static constexpr std::size_t kDisplayCapacity = 8;
    /// Seconds a wrong entry stays on the display, red and shaken, before it
    /// is cleared; a key pressed meanwhile clears it at once.
    static constexpr float kWrongShown = 0.8f;
    /// Seconds of the shake at the start of that moment.
    static constexpr float kShakeFor = 0.35f;

    void NumOne() { Append('1'); }
    void NumTwo() { Append('2'); }
    void NumThree() { Append('3'); }
    void NumFour() { Append('4'); }
    void NumFive() { Append('5'); }
    /// The enter key: starts the completion and logs "Correct" when the
    /// display reads exactly the code, otherwise beeps, logs "Wrong" and
    /// shows the wrong entry red and shaking for a moment before clearing it
    /// (seen even with the sound off). Every right press completes again.
    void done();
    /// Clears the display, silently.
    void Reset();
    /// True while a wrong entry is being shown.
    bool ShowingWrong() const { return wrongShown_ != 0; }

    /// The text the entry must equal, character for character.
    virtual std::string Expected() const = 0;

protected:
    /// Adds `digit` to the end of the display (while it has room) and clicks.
    void Append(char digit);
    /// The level-complete sequence: completion sound, 1 s, next scene by build.
    knack::Routine LevelCompleted();

    float time = 0;  ///< seconds of game time since the level started

private:
    /// Red display, a short shake, then the wrong entry goes.
    knack::Routine ShowWrong(unsigned flash);
    /// Ends the wrong-entry moment: the display's own colours and place again.
    void EndWrong();

    unsigned wrongShown_ = 0;  ///< the flash being shown (0: none); each flash gets a new number
    unsigned flashes_ = 0;
    knack::Rect displayHome_{}, frameHome_{};
    knack::Color displayColor_{}, frameColor_{};
};

/// Level 5: the code is written where the character stands at the start;
/// the rate panel comes up after 10 s while the game is not rated.
class LevelFiveController : public KeypadController {
public:
    knack::Ref<knack::Button> one, two, three, four, five, enter, reset;
    knack::ObjRef ratePanel;  ///< the rate panel, shown from 10 s while not rated

    std::string Expected() const override { return "152"; }
    /// The rate-panel rule; once the game is rated the panel goes away, as a
    /// player who has rated is not asked again.
    void EveryFrame() override;
};

/// Level 19: the code lies under a cover that slides away below the question.
class LevelNineteen : public KeypadController {
public:
    knack::Ref<knack::Button> one, two, three, four, five, enter, reset;

    std::string Expected() const override { return "1452"; }
};

/// Level 20: remember the number shown for 5 s; the keys unlock after 10 s.
class LevelTwenty : public KeypadController {
public:
    knack::Ref<knack::Label> number;                ///< shows the number to remember
    knack::Ref<knack::Label> counter;               ///< the countdown line
    std::vector<knack::Ref<knack::Button>> numbers;  ///< keys locked for the first 10 s

    /// Lowest and one past the highest number drawn: always seven digits.
    static constexpr int kLowest = 1000000;
    static constexpr int kPastHighest = 5000000;

    void NumSix() { Append('6'); }
    void NumSeven() { Append('7'); }
    void NumEight() { Append('8'); }
    void NumNine() { Append('9'); }
    void NumZero() { Append('0'); }

    std::string Expected() const override { return std::to_string(num); }
    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// The countdown line for `secondsLeft`: one digit after the point.
    static std::string CounterText(float secondsLeft);
    /// The number to enter (drawn before the first frame).
    int Number() const { return num; }

private:
    void SetKeysInteractable(bool on);

    int num = 0;
    float time2 = 10;  ///< seconds left until the keys unlock
};

}  // namespace game
