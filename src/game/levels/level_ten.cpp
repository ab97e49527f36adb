/*
 * Runs two clocks from the frame update: one counts the level down and feeds the label, the other
 * spaces the sword drops. DropSword copies the template at a random place, and a countdown at or
 * below zero starts the completion routine. The label's text is cached and rebuilt only when its
 * whole second changes.
 */
#include "game/levels/level_ten.h"

#include "game/components/shooting_script.h"
#include "game/flow/feedback.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"
#include "platform/number_text.h"
#include "platform/physics.h"

namespace game {

std::string LevelTen::TimerText(float secondsLeft) { return "Time Left: " + knack::WholeSecondsText(secondsLeft); }

void LevelTen::BeforeFirstFrame() {
    // Gravity is set on the template, before the first drop, and not on each copy.
    if (knack::Object* s = sword.get()) {
        if (auto* rb = s->Get<knack::RigidBody>()) rb->SetGravityScale(1);
    }
}

void LevelTen::DropSword() {
    int index = random().RangeInt(0, kPlaces);
    knack::Object* tmpl = sword.get();
    // The list may be shorter than kPlaces: with 5 entries, an index of 6 gives null and this drop
    // is skipped.
    knack::Object* place = index < static_cast<int>(spawnPosition.size()) ? spawnPosition[static_cast<size_t>(index)].get() : nullptr;
    if (!tmpl || !place) return;  // a place removed from the scene drops nothing
    knack::Vec3 at = place->transform().Position();
    // Only x and y come from the place; z is forced to 0. Half a turn about the x axis points the
    // template's up side down.
    knack::Object* copy = world().Copy(*tmpl, {at.x, at.y, 0}, knack::Quat::AngleAxis(180, {1, 0, 0}));
    // The template is kept switched off in the scene; its copies fall.
    if (!copy->ActiveSelf()) copy->SetActive(true);
    world().Remove(copy, 2);
}

void LevelTen::EveryFrame() {
    float dt = time().Delta();
    timer += dt;
    // CountdownTick takes the values before and after this frame, so it must run before mainTimer
    // is reduced.
    CountdownTick(world(), mainTimer, mainTimer - dt);
    mainTimer -= dt;
    if (knack::Label* label = mainTimerText.get()) {
        // The text changes once a second: it is made again only then.
        long whole = knack::WholeSeconds(mainTimer);
        // shownWhole_ starts at LONG_MIN, so the first pass builds the text.
        if (whole != shownWhole_) {
            shownWhole_ = whole;
            timerText_ = TimerText(mainTimer);
        }
        if (label->text != timerText_) label->text = timerText_;
    }
    // The first sword falls at about 1 s and resets timer. While fallen is set, reaching 1 s again
    // drops nothing; at 1.5 s the flag clears, and the next frame drops another sword.
    if (timer >= 1 && !fallen) {
        DropSword();
        timer = 0;
        fallen = true;
    } else if (timer >= 1.5f) {
        fallen = false;
    }
    if (mainTimer <= 0) {
        // The count stays below zero on later frames, so the routines started there share one flag
        // through completeBool's address.
        StartRoutine(CompleteLevel(*this, complete, &completeBool, Completion{Feedback::PlayOnce, 1.0f, "11"}));
    }
}

namespace {
const auto kDeclared = knack::Declare<LevelTen>("LevelTen")
    .Field("spawnPosition", &LevelTen::spawnPosition)
    .Field("sword", &LevelTen::sword)
    .Field("timer", &LevelTen::timer)
    .Field("mainTimer", &LevelTen::mainTimer)
    .Field("mainTimerText", &LevelTen::mainTimerText)
    .Field("complete", &LevelTen::complete)
    .Check([](const LevelTen& l) -> std::string {
        // The message spells out 7 and "0 to 6", so it has to change together with kPlaces.
        if (l.spawnPosition.size() < static_cast<size_t>(LevelTen::kPlaces)) {
            return "spawnPosition has " + std::to_string(l.spawnPosition.size()) +
                   " places; swords fall from 7 (index 0 to 6), so list at least 7 objects";
        }
        return "";
    });
}  // namespace

}  // namespace game
