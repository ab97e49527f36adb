// Level 4: drag the crosshair onto the enemy, then press SURVIVE before the
// enemy's gun counts down to its shot.
#pragma once

#include "game/components/blood_swords.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

/// Sits on the crosshair: a collision with the "freeze" object (the enemy)
/// fixes the crosshair and unlocks the survive button, whose press finishes
/// the level.
class LevelFour : public knack::Component {
public:
    knack::ObjRef aim;                        ///< the crosshair, with its DragAndDrop
    knack::Ref<knack::AudioSource> complete;  ///< the completion sound
    knack::Ref<knack::AudioSource> gunShot;   ///< the shot sound
    knack::ObjRef particles;                  ///< the shot's effect, hidden until the shot
    knack::ObjRef freezer;                    ///< wired in the scene, not read
    knack::Ref<knack::Button> survive;        ///< the survive button, bound to Shoot
    knack::Ref<knack::Label> oneTwo;          ///< step counter: "", "1/2", "2/2"
    /// The character the enemy shoots at. Once its Blood has been hit the
    /// level is lost: the survive button stays locked and Shoot does nothing.
    knack::Ref<Blood> target;

    void BeforeFirstFrame() override;
    void EveryFrame() override;
    void CollisionBegan(const knack::Contact& c) override;
    /// The survive button's press: the shot, "2/2", then scene "5" after 1 s.
    void Shoot();
    /// True once the enemy's bullet has hit `target`.
    bool Lost() const;
};

}  // namespace game
