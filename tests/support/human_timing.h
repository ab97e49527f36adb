// Replays played with a person's timing instead of a frame-exact one: the
// solving replays of the levels press, drag and release on exact frames, and
// a person never does. A variant keeps every line and the order of what the
// hands do, but starts each gesture a little early or late and makes each
// hold a little shorter or longer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

/// One line of a replay: its frame and the event after the frame number.
struct ReplayLine {
    uint64_t frame = 0;
    std::string event;  ///< "key down Left", "pointer move world 1 2", ...
};

/// The events of a replay text, comments and blank lines left out. A line
/// without a leading frame number throws std::invalid_argument naming it.
std::vector<ReplayLine> ParseReplay(const std::string& text);
/// The events as replay text, one line each.
std::string FormatReplay(const std::vector<ReplayLine>& events);

/// What a press, a release or anything else does to a device: keys by their
/// name ("key Left"), the pointer and each finger ("pointer", "touch 1"),
/// the sensors ("accel", "gyro") and typed text ("text").
struct DeviceUse {
    enum Kind { Press, Release, Other } kind = Other;
    std::string device;
    /// The pointer and the fingers are one hand: it cannot start a new drag
    /// while it is still busy with the last one.
    std::string hand;
};
DeviceUse UseOf(const std::string& event);

/// A span of events [first, last] played as one movement: a run of lines at
/// most one frame apart (a gesture), widened over every hold that starts in
/// it, so that a drag's press, moves and release move together.
struct Action {
    size_t first = 0;
    size_t last = 0;
};
std::vector<Action> ActionsOf(const std::vector<ReplayLine>& events);

/// How far a person strays from the replay.
struct HumanSpread {
    double shiftMs = 150;  ///< each action starts up to this much earlier or later
    double stretch = 0.3;  ///< each action, and so each hold in it, lasts up to this fraction longer or shorter
    double fps = 60;       ///< frame rate the replay was written for
    double outFps = 60;    ///< frame rate of the variant
};

/// The replay played by a person: each action moved by a random offset and
/// stretched by a random factor within `spread`, the same `seed` giving the
/// same variant. What is kept:
/// - every line, and the order of the lines of each device;
/// - lines of one frame stay in one frame, lines of different frames stay
///   in different frames (a hold never shrinks to nothing);
/// - an action never starts before the start of the action before it, nor
///   while a device it uses is still in use by an earlier action (the hand
///   lets go of one word before it grabs the next);
/// - lines of frame 0 stay there: they are how the phone lies when the
///   level starts, not something the player does.
std::vector<ReplayLine> HumanVariant(const std::vector<ReplayLine>& replay, const HumanSpread& spread,
                                      uint32_t seed);

}  // namespace testing_support
