// The survival arena: the character must stay alive for 30 seconds while
// chasers run at it and a spawner that follows it drops red boxes.
//   Health         on the character: the time survived, the points lost to
//                  boxes, the chasers' common speed, the restart and the end.
//   DepressionMove on each chaser: runs at the character, blows up when a
//                  bullet or the character touches it.
//   DepressionBox  on the spawner: follows the character, drops red boxes
//                  every 2 seconds, shows the countdown.
// The character is found by the tag "Player"; boxes carry "box", shots "bullet".
#pragma once

#include <string>
#include <vector>

#include "platform/drawing.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// Moves `t` toward the object `target` by at most `maxStep` world units in
/// the plane, without overshooting, and puts it at depth 0. A target that is
/// gone (or was never found) leaves `t` where it is.
void MoveToward(knack::Transform& t, const knack::ObjRef& target, float maxStep);

class Health : public knack::Component {
public:
    int health = 3;    ///< points left; the scene restarts at 0 or below
    float Timer = 0;   ///< seconds survived (starts at the first frame's time)
    /// The points on screen, one heart each (may be empty): heart i is full
    /// while more than i points are left, and empties when that point is lost.
    std::vector<knack::Ref<knack::Sprite>> hearts;
    std::string fullHeart = "\u2764\ufe0f";   ///< emoji of a point still held
    std::string lostHeart = "\U0001F90D";       ///< emoji of a point lost

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;

private:
    void ShowHearts();
};

class DepressionMove : public knack::Component {
public:
    /// The common running speed of every chaser, world units per second.
    /// Written by Health only; it keeps its value across scene loads, so a
    /// chaser that moves before Health in the first frame of a restart runs
    /// at the speed of the previous attempt (0 after program start).
    static float speed;
    knack::ObjRef explode;  ///< the explosion, hidden until the chaser blows up

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    void TriggerBegan(const knack::Contact& c) override;

private:
    knack::Routine Explode();
    knack::ObjRef target;  // the character; empty once it is removed
};

class DepressionBox : public knack::Component {
public:
    float speed = 0;                          ///< speed toward the character, world units per second
    knack::ObjRef redBox, redBox1, redBox2;   ///< the red-box templates (may be kept switched off)
    std::vector<knack::ObjRef> spawnPoint;    ///< where boxes appear; at least 3
    bool available = false;                   ///< true while a drop cools down
    float timer = 30;                         ///< seconds left, shown on the label
    knack::Ref<knack::Label> timerText;       ///< the countdown label

    /// The label's text: whole seconds rounded to nearest, then " Seconds";
    /// it goes on below zero ("-1 Seconds") and never reads "-0".
    static std::string TimerText(float secondsLeft);

    void BeforeFirstFrame() override;
    void EveryFrame() override;

private:
    knack::Routine CoolDown();
    /// Copies `box` at spawnPoint[point], to be removed 3 s later.
    void Drop(const knack::ObjRef& box, size_t point);
    knack::ObjRef target;  // the character; empty once it is removed
};

}  // namespace game
