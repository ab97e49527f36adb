// Classes: LevelFiveController, LevelNineteen, LevelTwenty (described in
//   keypad_levels.h).
#include "game/levels/keypad_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/flow/feedback.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/store.h"

namespace game {

// ---------------------------------------------------------------------------
// The keypad

void KeypadController::Append(char digit) {
    // A key ends the wrong moment; the entry stays, and the digit goes
    // after it (only Reset clears the display).
    if (ShowingWrong()) EndWrong();
    // At eight characters a further digit is dropped but still clicks below; the limit is tested
    // before adding, so the text never grows past kDisplayCapacity here.
    if (knack::Label* display = safe.get(); display && display->text.size() < kDisplayCapacity) {
        display->text += digit;
    }
    if (clickSound) clickSound->Play();
}

void KeypadController::Reset() {
    if (ShowingWrong()) EndWrong();
    if (safe) safe->text.clear();
}

void KeypadController::done() {
    // Without a display the entry counts as empty, which equals none of the codes, so the press
    // takes the wrong branch.
    const std::string entry = safe ? safe->text : std::string();
    // Text is compared, not numbers: with code 152, both "0152" and "1520" are wrong.
    if (entry == Expected()) {
        StartRoutine(LevelCompleted());
        log().Line("Correct");
    } else {
        if (beepSound) beepSound->Play();
        log().Line("Wrong");
        // Pressed again while the wrong entry shows: the moment starts over.
        if (ShowingWrong()) EndWrong();
        // The number is raised before use, so the first flash is 1 and 0 stays free to mean that
        // none is showing. EndWrong has to come first: ShowWrong saves the current place and
        // colours as the normal ones, and would otherwise save the red, shifted display.
        StartRoutine(ShowWrong(++flashes_));
    }
}

knack::Routine KeypadController::ShowWrong(unsigned flash) {
    knack::Ref<knack::Label> display = safe;
    knack::Ref<knack::Panel> frame = displayFrame;
    wrongShown_ = flash;
    if (display) {
        // Saved before the red goes on, because EndWrong puts back exactly these values.
        displayHome_ = display->rect;
        displayColor_ = display->color;
        display->color = {0.97f, 0.44f, 0.44f, 1};
    }
    if (frame) {
        frameHome_ = frame->rect;
        frameColor_ = frame->color;
        frame->color = {0.5f, 0.11f, 0.11f, 1};
    }
    float shown = 0;
    // The swing starts at up to 12 units and shrinks evenly: half is left at 0.175 s, none from
    // 0.35 s, and the display then rests red until 0.8 s. At 9 swings a second that makes about
    // three. Each offset is added to the saved place, not to the last one, so the display cannot
    // drift.
    while (shown < kWrongShown) {
        // A quick side-to-side shake that dies away, like a refusing lock.
        float left = std::max(0.0f, 1 - shown / kShakeFor);
        float dx = 12 * left * std::sin(shown * 2 * 3.14159265f * 9);
        if (display) display->rect.x = displayHome_.x + dx;
        if (frame) frame->rect.x = frameHome_.x + dx;
        co_await knack::NextFrame{};
        if (wrongShown_ != flash) co_return;  // a key or a new entry ended it
        // The class is named in full because the field `time` hides the inherited function of that
        // name.
        shown += knack::Component::time().Delta();
    }
    EndWrong();
}

// Call it only while ShowingWrong() is true: before the first flash the saved rectangles and
// colours are still empty defaults, and they would be written to the display. Setting the number
// to 0 also tells a waiting ShowWrong to leave at its next frame without touching anything.
void KeypadController::EndWrong() {
    if (safe) {
        safe->rect = displayHome_;
        safe->color = displayColor_;
    }
    if (displayFrame) {
        displayFrame->rect = frameHome_;
        displayFrame->color = frameColor_;
    }
    wrongShown_ = 0;
}

knack::Routine KeypadController::LevelCompleted() {
    return CompleteLevel(*this, complete, nullptr, Completion{Feedback::Play, 1.0f, ""});
}

// ---------------------------------------------------------------------------
// Level 5

void LevelFiveController::EveryFrame() {
    RatePanelRule(*this, "5", time, ratePanel);
}

// ---------------------------------------------------------------------------
// Level 20

std::string LevelTwenty::CounterText(float secondsLeft) {
    // The value is rounded to one decimal, so 9.96 reads "10.0" and 0.04 reads "0.0".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", static_cast<double>(secondsLeft));
    return std::string("Time until you can click: ") + digits;
}

void LevelTwenty::SetKeysInteractable(bool on) {
    for (const auto& key : numbers) {
        if (key) key->interactable = on;
    }
}

void LevelTwenty::BeforeFirstFrame() {
    // The upper bound is exclusive, so the draw runs from 1000000 to 4999999. Expected() reads
    // `num`, not the label, so the answer survives when the label is emptied.
    num = random().RangeInt(kLowest, kPastHighest);
    if (number) number->text = std::to_string(num);
    SetKeysInteractable(false);
}

void LevelTwenty::EveryFrame() {
    if (counter) {
        counter->text = CounterText(time2);
        if (time2 <= 0) counter->text.clear();
    }
    const float dt = knack::Component::time().Delta();
    time += dt;
    // Takes the seconds left before and after this frame, so it must run before time2 is reduced.
    CountdownTick(world(), time2, time2 - dt);  // the keys unlock as it runs out
    time2 -= dt;
    if (time >= 5 && number) number->text.clear();
    if (time >= 10) SetKeysInteractable(true);
}

// ---------------------------------------------------------------------------
// Declarations

namespace {

template <class T>
knack::Declare<T> DeclareKeypad(const char* name) {
    knack::Declare<T> d(name);
    d.Field("safe", &T::safe)
        .Field("clickSound", &T::clickSound)
        .Field("beepSound", &T::beepSound)
        .Field("complete", &T::complete)
        .Field("displayFrame", &T::displayFrame)
        .Op("NumOne", &T::NumOne)
        .Op("NumTwo", &T::NumTwo)
        .Op("NumThree", &T::NumThree)
        .Op("NumFour", &T::NumFour)
        .Op("NumFive", &T::NumFive)
        .Op("done", &T::done)
        .Op("Reset", &T::Reset);
    return d;
}

/// Levels 5 and 19 also name their keys; the scene binds each key's press.
template <class T>
knack::Declare<T> DeclareFiveKeys(const char* name) {
    knack::Declare<T> d = DeclareKeypad<T>(name);
    d.Field("one", &T::one)
        .Field("two", &T::two)
        .Field("three", &T::three)
        .Field("four", &T::four)
        .Field("five", &T::five)
        .Field("enter", &T::enter)
        .Field("reset", &T::reset);
    return d;
}

const auto kLevelFive = DeclareFiveKeys<LevelFiveController>("LevelFiveController")
    .Field("ratePanel", &LevelFiveController::ratePanel);

const auto kLevelNineteen = DeclareFiveKeys<LevelNineteen>("LevelNineteen");

// Built on DeclareKeypad because LevelTwenty has no `one` to `reset` fields, which DeclareFiveKeys
// needs to compile; its keys sit in `numbers` instead.
const auto kLevelTwenty = DeclareKeypad<LevelTwenty>("LevelTwenty")
    .Field("number", &LevelTwenty::number)
    .Field("counter", &LevelTwenty::counter)
    .Field("numbers", &LevelTwenty::numbers)
    .Op("NumSix", &LevelTwenty::NumSix)
    .Op("NumSeven", &LevelTwenty::NumSeven)
    .Op("NumEight", &LevelTwenty::NumEight)
    .Op("NumNine", &LevelTwenty::NumNine)
    .Op("NumZero", &LevelTwenty::NumZero);

}  // namespace

}  // namespace game
