#include "game/levels/keypad_levels.h"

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
    if (knack::Label* display = safe.get(); display && display->text.size() < kDisplayCapacity) {
        display->text += digit;
    }
    if (clickSound) clickSound->Play();
}

void KeypadController::Reset() {
    if (safe) safe->text.clear();
}

void KeypadController::done() {
    const std::string entry = safe ? safe->text : std::string();
    if (entry == Expected()) {
        StartRoutine(LevelCompleted());
        log().Line("Correct");
    } else {
        if (beepSound) beepSound->Play();
        log().Line("Wrong");
    }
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
