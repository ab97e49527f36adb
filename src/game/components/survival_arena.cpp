// Classes: Health, DepressionMove, DepressionBox (described in
//   survival_arena.h).
#include "game/components/survival_arena.h"

#include "game/components/weapon.h"
#include "game/flow/feedback.h"
#include "platform/declare.h"
#include "platform/number_text.h"

namespace game {

using knack::Vec2;
using knack::Vec3;

namespace {
// Shared by Health, which loads the next scene at this time, and DepressionBox, which counts down
// from it. They keep separate timers, so both must go on using this one value.
constexpr float kSurvivalSeconds = 30;
constexpr double kDropEverySeconds = 2;
// Longer than the 2 s between drops, so boxes of two successive drops are present together for
// about a second.
constexpr float kBoxLifeSeconds = 3;
constexpr double kExplosionSeconds = 0.05;
const char* const kNextScene = "9";
}  // namespace

// Moves by at most maxStep and lands exactly on the target instead of passing it. From (0, 0)
// towards (3, 4) with maxStep 1 the distance is 5 and the next position is (0.6, 0.8). The
// zero-distance test keeps the division from running on equal points. z is set to 0, and without a
// target nothing moves.
void MoveToward(knack::Transform& t, const knack::ObjRef& target, float maxStep) {
    const knack::Object* to = target.get();
    if (!to) return;
    Vec2 from = t.Position().xy();
    Vec2 goal = to->transform().Position().xy();
    Vec2 d = goal - from;
    float distance = d.Length();
    Vec2 next = (distance <= maxStep || distance == 0) ? goal : from + d / distance * maxStep;
    t.SetPosition(Vec3{next.x, next.y, 0});
}

// --- Health ------------------------------------------------------------------

void Health::BeforeFirstFrame() {
    // Replaces whatever value the scene gave the Timer field, so survival time counts from the
    // first frame.
    Timer = time().Delta();
    ShowHearts();
}

// With health 2 and three hearts, indices 0 and 1 are full and index 2 is lost. Health at or below
// zero shows them all as lost, and empty entries are skipped but keep their place in the count.
void Health::ShowHearts() {
    for (size_t i = 0; i < hearts.size(); ++i) {
        knack::Sprite* heart = hearts[i].get();
        if (!heart) continue;
        bool held = static_cast<int>(i) < health;
        heart->emoji = held ? fullHeart : lostHeart;
        // A lost point also fades, so it reads at a glance even where the
        // two emoji look alike.
        heart->color.a = held ? 1.0f : 0.45f;
    }
}

void Health::EveryFrame() {
    Timer += time().Delta();
    // Two boxes in one physics step take two points at once: anything at or
    // below zero is lost, not only an exact zero.
    if (health <= 0) {
        world().Remove(&object());
        PlayCue(world(), "beep");
        world().LoadScene(world().ActiveSceneIndex());
    }
    // The steps are tested one after the other, so the last one reached wins
    // and every passing step writes its line.
    if (Timer >= 0) {
        // speed is static, so this one write sets the pace of every DepressionMove. It is written
        // again each frame: at Timer 12 it goes through 3 and 5 and ends at 7.
        DepressionMove::speed = 3;
        log().Line("speed 3");
    }
    if (Timer >= 5) {
        DepressionMove::speed = 5;
        log().Line("speed 5");
    }
    if (Timer >= 10) DepressionMove::speed = 7;
    if (Timer >= 15) DepressionMove::speed = 8;
    if (Timer >= kSurvivalSeconds) {
        // The arena alone goes on at once: no sound, no wait.
        world().LoadScene(kNextScene);
        log().Line("Finished");
    }
}

// Only contacts tagged "box" cost a point. The hearts change at once, while the loss itself is
// decided in the next EveryFrame.
void Health::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag != "box") return;
    health -= 1;
    log().Line(std::to_string(health));
    ShowHearts();
}

// --- DepressionMove ----------------------------------------------------------

float DepressionMove::speed = 0;

// The player is looked up by tag once, and the result is kept for all later steps.
void DepressionMove::BeforeFirstFrame() {
    target = world().FindWithTag("Player");
    if (explode) explode->SetActive(false);
}

// The static speed starts at 0, so nothing moves until Health has written it. At speed 3 a frame
// of 0.02 s covers 0.06 units.
void DepressionMove::EveryFrame() { MoveToward(transform(), target, speed * time().Delta()); }

void DepressionMove::TriggerBegan(const knack::Contact& c) {
    if (c.otherTag == "bullet") StartRoutine(Explode());
    if (c.otherTag == "Player") StartRoutine(Explode());
}

// The effect is switched on first and the object removed 0.05 s later, since removing it at once
// would leave no time to see the effect.
knack::Routine DepressionMove::Explode() {
    if (explode) explode->SetActive(true);
    co_await knack::WaitSeconds{kExplosionSeconds};
    world().Remove(&object());
}

// --- DepressionBox -----------------------------------------------------------

std::string DepressionBox::TimerText(float secondsLeft) {
    return knack::WholeSecondsText(secondsLeft) + " Seconds";
}

// The countdown always starts at 30 here, whatever the scene sets for timer.
void DepressionBox::BeforeFirstFrame() {
    timer = kSurvivalSeconds;
    target = world().FindWithTag("Player");
}

void DepressionBox::EveryFrame() {
    // CountdownTick needs the values from both sides of this frame's step, so the old one is kept
    // before the subtraction.
    float before = timer;
    timer -= time().Delta();
    CountdownTick(world(), before, timer);
    if (knack::Label* label = timerText.get()) label->text = TimerText(timer);
    MoveToward(transform(), target, speed * time().Delta());
    // `available` is true during the pause between drops, so a drop is made only while it is
    // false.
    if (available) return;
    StartRoutine(CoolDown());
    // One draw picks between a single box at the first spawn point and a pair at the second and
    // third.
    if (random().RangeInt(1, 3) == 1) {
        Drop(redBox, 0);
    } else {
        Drop(redBox1, 1);
        Drop(redBox2, 2);
    }
}

// Holds `available` true for 2 s, which sets the interval between drops.
knack::Routine DepressionBox::CoolDown() {
    available = true;
    co_await knack::WaitSeconds{kDropEverySeconds};
    available = false;
}

// A missing template, an index past the end or an empty spawn point skips this box alone; the
// other box of a pair still drops.
void DepressionBox::Drop(const knack::ObjRef& box, size_t point) {
    // Scene files are checked for three points; a spawner made in code may have fewer.
    if (!box || point >= spawnPoint.size() || !spawnPoint[point]) return;
    Vec3 at = spawnPoint[point]->transform().Position();
    knack::Object* copy = SpawnCopy(world(), *box, at, knack::Quat{});
    world().Remove(copy, kBoxLifeSeconds);
}

namespace {
const auto kHealth = knack::Declare<Health>("Health")
    .Field("health", &Health::health)
    .Field("Timer", &Health::Timer)
    .Field("hearts", &Health::hearts)
    .Field("fullHeart", &Health::fullHeart)
    .Field("lostHeart", &Health::lostHeart);

const auto kDepressionMove = knack::Declare<DepressionMove>("DepressionMove")
    .Field("explode", &DepressionMove::explode);

const auto kDepressionBox = knack::Declare<DepressionBox>("DepressionBox")
    .Field("speed", &DepressionBox::speed)
    .Field("redBox", &DepressionBox::redBox)
    .Field("redBox1", &DepressionBox::redBox1)
    .Field("redBox2", &DepressionBox::redBox2)
    .Field("spawnPoint", &DepressionBox::spawnPoint)
    .Field("available", &DepressionBox::available)
    .Field("timer", &DepressionBox::timer)
    .Field("timerText", &DepressionBox::timerText)
    .Check([](const DepressionBox& b) -> std::string {
        // Checks the count only. An entry that names no object passes here and is skipped by Drop.
        if (b.spawnPoint.size() < 3) {
            return "spawnPoint needs 3 spawn points (one drop uses the first, the other the second and third), "
                   "as in \"spawnPoint\": [\"spawnMiddle\", \"spawnLeft\", \"spawnRight\"]";
        }
        return "";
    });
}  // namespace

}  // namespace game
