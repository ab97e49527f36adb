// Levels 7, 17 and 18: the flower brought to the girl, the boxes spread apart
// by two fingers, and the level that only the hint button leaves.
// Classes: LevelSevenController, LevelSeventeen, LevelEighteen.
#pragma once

#include <string>
#include <vector>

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
    /// Pixels a spread must gain within kWindow seconds to move the boxes.
    static constexpr float kPinch = 50;
    /// The span the spread is measured over: one frame at 60 frames a
    /// second, so the same finger speed moves the boxes at any frame rate.
    static constexpr double kWindow = 1.0 / 60;

    knack::Ref<knack::Animator> moveRight;  ///< the box that slides right ("MoveRightBool")
    knack::Ref<knack::Animator> moveLeft;   ///< the box that slides left ("MoveLeftBool")
    knack::ObjRef iceCube;                  ///< sprite and a body that starts kinematic
    knack::Ref<knack::AudioSource> complete;

    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;

    /// The distance between the two fingers at a moment (real time, seconds).
    struct Distance {
        double at;
        float pixels;
    };
    /// How much the fingers moved apart over the `window` seconds up to the
    /// newest entry of `history` (oldest first), in game-view pixels,
    /// negative when they came closer. The distance at the window's start
    /// is read between the entries around it; a history that does not reach
    /// back that far is measured from its oldest entry.
    static float SpreadOver(const std::vector<Distance>& history, double window);

private:
    knack::Routine Slide();
    knack::Routine Win();
    bool ding = true;  // the completion sound has not played yet
    // The distances of the current pair of fingers over the last kWindow
    // seconds and the entry just before, oldest first.
    std::vector<Distance> distances;
    int pair[2] = {-1, -1};  // the finger ids the distances belong to
};

/// Level 18 has no controller behaviour: the hint button skips it at once.
class LevelEighteen : public knack::Component {};

}  // namespace game
