// Replay files: timed input events, one per line, read instead of the devices.
// The format is documented in docs/replay.md. ReplayEvent is the one event
// type; Replay::FormatLine writes it and Replay::ParseLine reads it back, for
// the reader and the recorder alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/spread_emulator.h"
#include "engine/status.h"
#include "platform/input.h"

namespace knack {

class World;

/// Where a pointer or touch event lies.
struct ReplayPosition {
    enum class Kind : uint8_t { None, Pixels, World, Object } kind = Kind::None;
    Vec2 value{};        ///< pixels or world units
    std::string object;  ///< object id for Kind::Object

    static ReplayPosition AtPixels(Vec2 p) { return {Kind::Pixels, p, {}}; }
};

struct ReplayEvent {
    enum class Type : uint8_t { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, TouchDown, TouchMove,
                                TouchUp, RightDown, RightMove, RightUp, Accel, Gyro, GyroOff, Text } type{};
    uint64_t frame = 0;
    Key key = Key::Unknown;
    int finger = 0;
    ReplayPosition position;
    Vec3 vector{};     ///< accelerometer reading in g
    Quat attitude{};   ///< gyroscope attitude
    std::string text;  ///< typed text
    int line = 0;      ///< line of the file it came from
};

/// A parsed replay file.
class Replay {
public:
    /// Parses `text`; the first unreadable line fails with "<file>:<line>: <reason>".
    Status Parse(const std::string& text, const std::string& file);
    /// Reads and parses a file.
    Status Load(const std::string& path);

    /// Applies the events of `frame` to `input`. Object positions are looked
    /// up in `world`; an unknown object id fails with "<file>:<line>: <reason>".
    Status Apply(uint64_t frame, InputState& input, const World& world);
    /// The frame of the last event (0 when empty).
    uint64_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
    const std::vector<ReplayEvent>& Events() const { return events_; }
    /// The seed of the random numbers the session was played with, when the
    /// file names one (its `#! seed N` line).
    std::optional<uint64_t> Seed() const { return seed_; }

    /// The line that names the session's seed: `#! seed N`. A reader that
    /// knows no seed lines reads it as a comment.
    static std::string FormatSeedLine(uint64_t seed);
    /// One event as a replay line. Numbers are written in their shortest exact
    /// form, so they read back bit for bit.
    static std::string FormatLine(const ReplayEvent& e);
    /// One line that is neither blank nor a comment, as an event; fails with
    /// the reason alone. A frame number below `notBefore` is refused.
    static Result<ReplayEvent> ParseLine(const std::string& line, uint64_t notBefore = 0);

private:
    std::vector<ReplayEvent> events_;
    std::optional<uint64_t> seed_;
    size_t next_ = 0;
    SpreadEmulator spread_;  // the right button's two fingers, as on a desktop
    std::string file_;
};

/// Resolves a replay position to game-view pixels; fails when the object is
/// not in the scene.
Result<Vec2> ResolvePosition(const ReplayPosition& p, const World& world, Vec2 unchanged);

}  // namespace knack
