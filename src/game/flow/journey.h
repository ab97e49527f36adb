// The player's journey through the twenty levels, level by level: which ones
// were reached, solved or skipped, and whether the end scene was reached.
// It is kept under its own store keys beside "level" (which says where
// Continue goes and follows its own rules in the level loader); docs/store.md
// lists the keys.
//
// A `JourneyRecorder` rides on the menu's loader object, so it lives exactly
// as long as the recording loader and sees every scene the player goes
// through. It tells a solve from a skip by the way a level is left: the game
// goes on from level N to a later scene only by solving N or by the hint
// button's skip, and the skip tells the recorder first (`NoteSkip`).
#pragma once

#include <array>
#include <string>

#include "platform/scene.h"

namespace knack {
class Store;
}

namespace game {

/// What the player has done with a level. The order is a rank: a level only
/// ever moves up (a solved level played again and skipped stays solved).
enum class LevelState : int {
    NotReached = 0,  ///< never entered
    Reached = 1,     ///< entered, not yet solved or skipped
    Skipped = 2,     ///< left through the hint button's skip
    Solved = 3,      ///< solved at least once
};

inline constexpr int kLevelCount = 20;

/// The store key of a level's state: "levelState1" ... "levelState20".
std::string LevelStateKey(int level);
/// The store key set to 1 once the end scene "LAST" was entered.
inline constexpr const char* kGameFinishedKey = "gameFinished";

/// The number of a level scene ("1" ... "20"), or 0 for any other scene.
int LevelOfScene(const std::string& scene);

/// The whole journey, as the store holds it.
struct Journey {
    std::array<LevelState, kLevelCount> states{};  ///< index 0 is level 1
    bool finished = false;                          ///< "LAST" was entered

    /// The journey keys exactly as stored (absent keys: not reached).
    static Journey Read(const knack::Store& store);
    /// What a store written before the journey was kept (it has "level" but
    /// none of the keys above) implies: every level before the saved one
    /// solved (as the end scene used to say), the saved one reached; a saved
    /// "LAST" reads as levels 1 to 15 solved (15 is the level that leads to
    /// "LAST") and the game finished.
    static Journey FromSavedLevel(const knack::Store& store);
    /// What the player sees: the journey keys, or, in a store that has none
    /// yet, what its saved level implies.
    static Journey Of(const knack::Store& store);
    /// Writes what differs from the store; true when anything changed (not saved).
    bool WriteTo(knack::Store& store) const;

    LevelState State(int level) const { return states[static_cast<size_t>(level - 1)]; }
    /// Raises a level's state (never lowers it); true when it changed.
    bool Raise(int level, LevelState to);
    /// A level the level list lets the player start: level 1 always, a
    /// reached one, and every level once the game was finished.
    bool Playable(int level) const;

    int Count(LevelState s) const;
    /// Levels neither solved nor skipped.
    int Waiting() const { return kLevelCount - Count(LevelState::Solved) - Count(LevelState::Skipped); }
    /// The lowest level neither solved nor skipped, or 0.
    int FirstWaiting() const;
};

/// True when the store holds any key of the journey (not only "level").
bool HasJourneyKeys(const knack::Store& store);

/// Rides on the menu's loader object and records the journey: entering a
/// level marks it reached, leaving it for a later scene marks it solved (or
/// skipped, after `NoteSkip`), entering "LAST" marks the game finished. It
/// saves at once whenever it changed something, as the loader does.
class JourneyRecorder : public knack::Component {
public:
    void Created() override;
    void EveryFrame() override;

    /// Records the move to the active scene now, if not yet done; the end
    /// scene calls it before it counts, since its first frame may run before
    /// the recorder's.
    void Observe();
    /// The level being left next is left by a skip.
    void NoteSkip(const std::string& scene) { skippedScene_ = scene; }

    /// Tells every recorder that the active level is being skipped, unless a
    /// scene load is already pending this frame (the skip's own load would
    /// then be ignored, and the level is left by the other one).
    static void NoteSkip(knack::World& world);
    /// Lets every recorder record the move to the active scene now.
    static void ObserveAll(knack::World& world);

private:
    std::string seenScene_;     ///< the active scene when last looked at
    std::string skippedScene_;  ///< the level the hint button skipped, until it is left
};

}  // namespace game
