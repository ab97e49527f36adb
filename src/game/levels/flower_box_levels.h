// Levels 7, 17 and 18: the flower brought to the girl, the boxes spread apart
// by two fingers, and the level that only the hint button leaves.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/drawing.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace game {

/// Level 7, on the girl: a touch of the object tagged "flower" fixes the
/// flower and finishes the level, loading "8" 2 s later. Shows the rate panel
/// after 10 s while the game is not rated.
class LevelSevenController : public knack::Component {
public:
    knack::ObjRef flower;                      ///< the draggable flower
    knack::Ref<knack::AudioSource> completed;  ///< the completion sound; plays when switched on
    knack::ObjRef ratePanel;                   ///< the rate-the-app strip

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;
    float TimeInLevel() const { return time; }

private:
    float time = 0;  // seconds of game time spent in scene "7"
};

/// Level 17: two fingers spread apart fast enough slide the boxes apart and
/// drop the ice cube; the ice reaching this component's object wins.
class LevelSeventeen : public knack::Component {
public:
    /// Pixels a spread must gain in one frame to move the boxes.
    static constexpr float kPinch = 50;

    knack::Ref<knack::Animator> moveRight;  ///< the box that slides right ("MoveRightBool")
    knack::Ref<knack::Animator> moveLeft;   ///< the box that slides left ("MoveLeftBool")
    knack::ObjRef iceCube;                  ///< sprite and a body that starts kinematic
    knack::Ref<knack::AudioSource> complete;

    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;

    /// How much two touches moved apart in this frame, in game-view pixels
    /// (negative when they came closer).
    static float Pinch(const knack::Touch& a, const knack::Touch& b);

private:
    knack::Routine Slide();
    knack::Routine Win();
    bool ding = true;  // the completion sound has not played yet
};

/// Level 18 has no controller behaviour: the hint button skips it at once.
class LevelEighteen : public knack::Component {};

}  // namespace game
