// Classes: LevelTwelve, LevelEleven, LevelSixTeen (described in
//   motion_levels.h).
#include "game/levels/motion_levels.h"

#include "game/components/device_motion.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_complete.h"
#include "platform/declare.h"

namespace game {

namespace {
void StopSound(const knack::Ref<knack::AudioSource>& s) {
    if (s) s->Stop();
}
void StopRain(const knack::Ref<knack::ParticleSystem>& p) {
    if (p) p->Stop();
}
}  // namespace

// --- LevelTwelve: hold the screen --------------------------------------------

void LevelTwelve::BeforeFirstFrame() {
    // Silences all three effects, so that none runs before the screen has been held long enough.
    StopSound(complete);
    StopRain(rain);
    StopSound(hail);
}

void LevelTwelve::EveryFrame() {
    // Lifting the finger discards all progress: a hold of 4 s followed by a release starts again
    // from 0, with both flags rearmed.
    if (!input().PointerHeld()) {
        time = 0;
        winTime = 0;
        StopRain(rain);
        StopSound(hail);
        soundOn = true;
        completeBool = true;
        return;
    }
    float dt = knack::Component::time().Delta();
    time += dt;
    // Exactly 2 s still returns here; winTime starts to grow in the first frame beyond it, so the
    // whole hold takes a little over 5 s.
    if (!(time > kRainAfter)) return;
    if (rain && !rain->IsPlaying()) rain->Play();
    // The rain is asked whether it plays, but the hail is started by this flag, once per hold.
    if (soundOn) {
        if (hail) hail->Play();
        soundOn = false;
    }
    winTime += dt;
    if (winTime > kWinAfter && completeBool) {
        // Cleared before the routine starts, so later frames of the same hold do not start it
        // again.
        completeBool = false;
        if (complete) complete->Play();
        StartRoutine(LevelCompleted());
    }
}

knack::Routine LevelTwelve::LevelCompleted() {
    // Feedback::None, because EveryFrame has already played the sound.
    return CompleteLevel(*this, complete, nullptr, Completion{Feedback::None, 1.0f, "12"});
}

// --- LevelEleven: half a turn ------------------------------------------------

void LevelEleven::BeforeFirstFrame() { knack::Gyroscope().enabled = true; }

void LevelEleven::EveryFrame() {
    knack::Vec3 euler = DeviceRotation::Get(input()).EulerAngles();
    // Both angles must agree: x = 80, z = 180 solves it, since |cos 80| is about 0.17, while x =
    // 88 gives about 0.03 and is ignored.
    if (TurnReadable(euler.x) && HalfTurned(euler.z)) {
        if (blood) blood->SetActive(false);
        StartRoutine(LevelCompleted());
    }
    RatePanelRule(*this, "12", time, ratePanel);
}

knack::Routine LevelEleven::LevelCompleted() {
    // The condition can hold for many frames, each starting a routine; they share completeBool, so
    // the sound is played once.
    return CompleteLevel(*this, complete, &completeBool, Completion{Feedback::PlayOnce, 1.0f, "13"});
}

// --- LevelSixTeen: turned over -----------------------------------------------

void LevelSixTeen::BeforeFirstFrame() { knack::Gyroscope().enabled = true; }

void LevelSixTeen::EveryFrame() {
    knack::Vec3 euler = DeviceRotation::Get(input()).EulerAngles();
    if (TurnedOver(euler.x)) StartRoutine(LevelCompleted());
    // time2 is separate from time, which is left to the rate panel's rule.
    time2 += knack::Component::time().Delta();
    if (time2 >= kFallAfter && fell) {
        if (falling) falling->SetBool("Fall", true);
        // Cleared even without an animator, so "Fall" is tried once.
        fell = false;
    }
    RatePanelRule(*this, "16", time, ratePanel);
}

knack::Routine LevelSixTeen::LevelCompleted() {
    return CompleteLevel(*this, complete, &completeBool, Completion{Feedback::PlayOnce, 1.0f, "17"});
}

namespace {
// Only the scene references are declared; the counters and flags keep their initial values from
// the header.
const auto kLevelTwelve = knack::Declare<LevelTwelve>("LevelTwelve")
    .Field("rain", &LevelTwelve::rain)
    .Field("complete", &LevelTwelve::complete)
    .Field("hail", &LevelTwelve::hail);
const auto kLevelEleven = knack::Declare<LevelEleven>("LevelEleven")
    .Field("blood", &LevelEleven::blood)
    .Field("complete", &LevelEleven::complete)
    .Field("ratePanel", &LevelEleven::ratePanel);
const auto kLevelSixTeen = knack::Declare<LevelSixTeen>("LevelSixTeen")
    .Field("complete", &LevelSixTeen::complete)
    .Field("ratePanel", &LevelSixTeen::ratePanel)
    .Field("falling", &LevelSixTeen::falling);
}  // namespace

}  // namespace game
