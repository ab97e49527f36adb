// Levels 3 and 14: dragged things that react when they reach their place.
// FixScript sits on the loose letter of level 3; CollisionBasket on each item
// of level 14, whose controller LevelFifteen unlocks the items in their order.
// Classes: FixScript, CollisionBasket, LevelFifteen.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"

namespace game {

/// Level 3: the letter locks into the sign's slot (tag "Fix") and the level
/// finishes, loading "4" 0.25 s later.
class FixScript : public knack::Component {
public:
    knack::Ref<knack::AudioSource> completed;  ///< the completion sound; plays when switched on

    void BeforeFirstFrame() override;
    void TriggerBegan(const knack::Contact& c) override;
};

/// Level 14: an item that counts itself into the basket (tag "basket") once,
/// then locks and disappears a second after its first basket contact.
class CollisionBasket : public knack::Component {
public:
    knack::Ref<knack::AudioSource> complete;  ///< played when the item is counted

    void TriggerBegan(const knack::Contact& c) override;
    bool Counted() const { return !ding; }

private:
    knack::Routine LevelComplete();
    bool ding = true;  // true until this item has been counted
};

/// Level 14's controller: the first fruit, then the other six, then the words
/// of the question; the eighth item in the basket finishes the level.
class LevelFifteen : public knack::Component {
public:
    /// Items counted into the basket since level 14 was last entered.
    static int inside;
    /// [0] the fruit that goes first, [1] to [6] the other fruits, [7] the words.
    std::vector<knack::ObjRef> fruits;

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// Switches the dragging of fruits[first] to fruits[last] on or off.
    void SetDragging(size_t first, size_t last, bool on);

private:
    knack::Routine OpenTheWords();
    knack::Routine LevelCompleted();
};

}  // namespace game
