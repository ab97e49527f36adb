// Levels 11, 12 and 16: hold a finger on the screen until the rain has
// fallen long enough, turn the phone half a turn in the plane of the screen,
// turn the phone over. The last two ask for a rating after 10 s.
// Classes: LevelTwelve, LevelEleven, LevelSixTeen.
#pragma once

#include <cmath>

#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/scene.h"

namespace game {

/// Scene "11": the finger held down for more than 2 s starts rain and hail;
/// more than 3 s of rain solves it. Lifting the finger starts both counts again.
class LevelTwelve : public knack::Component {
public:
    knack::Ref<knack::ParticleSystem> rain;   ///< the rain effect
    knack::Ref<knack::AudioSource> complete;  ///< the level-complete sound
    knack::Ref<knack::AudioSource> hail;      ///< the hail sound

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    /// The completion routine: 1 s of game time, then scene "12".
    knack::Routine LevelCompleted();

    static constexpr float kRainAfter = 2;  ///< seconds held, strictly exceeded, before the rain
    static constexpr float kWinAfter = 3;   ///< seconds of rain, strictly exceeded, to solve it

private:
    float time = 0;           // seconds the finger has been held
    float winTime = 0;        // seconds held since the rain started
    bool soundOn = true;      // hail not started during this hold
    bool completeBool = true; // completion not triggered during this hold
};

/// Scene "12": the phone turned half a turn in the plane of the screen hides
/// the blood and solves it.
class LevelEleven : public knack::Component {
public:
    knack::ObjRef blood;                      ///< hidden when the level is solved
    knack::Ref<knack::AudioSource> complete;  ///< the level-complete sound
    knack::ObjRef ratePanel;                  ///< the rate-the-app panel

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    /// The completion routine: the sound once, 1 s of game time, then scene "13".
    knack::Routine LevelCompleted();

    /// True for a turn about the depth axis (degrees, in [0, 360)) that counts
    /// as half a turn: 179 to 181, both included.
    static bool HalfTurned(float zDegrees) { return zDegrees >= 179 && zDegrees <= 181; }
    /// Whether the turn in the screen's plane can be read at `xDegrees`: not
    /// while the screen lies within 5 degrees of flat, face up or down.
    /// There the angles cannot tell a turn from a heading, and the slightest
    /// tip past flat reads as half a turn (a phone on a table would solve it).
    /// Face down with its top edge lifted 10 degrees, as the desktop's
    /// emulation turns it over, still reads.
    static bool TurnReadable(float xDegrees) { return std::abs(std::cos(xDegrees * 0.0174532925f)) > 0.08715574f; }

private:
    bool completeBool = true;  // completion sound not played yet
    float time = 0;            // seconds in the scene, for the rate panel
};

/// Scene "16": the phone turned over solves it; after 5 s the page starts
/// to fall ("Fall").
class LevelSixTeen : public knack::Component {
public:
    knack::Ref<knack::AudioSource> complete;  ///< the level-complete sound
    knack::ObjRef ratePanel;                  ///< the rate-the-app panel
    knack::Ref<knack::Animator> falling;      ///< raises "Fall" after 5 s

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    /// The completion routine: the sound once, 1 s of game time, then scene "17".
    knack::Routine LevelCompleted();

    /// True for a turn about the x axis (degrees, in [0, 360)) that counts as
    /// turned over: 270 to 290, both included.
    static bool TurnedOver(float xDegrees) { return xDegrees >= 270 && xDegrees <= 290; }

    static constexpr float kFallAfter = 5;  ///< seconds before the page starts to fall

private:
    bool completeBool = true;  // completion sound not played yet
    float time = 0;            // seconds in the scene, for the rate panel
    float time2 = 0;           // seconds since the start, for the falling page
    bool fell = true;          // "Fall" not raised yet
};

}  // namespace game
