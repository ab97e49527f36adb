// Replay files: timed input events, one per line, read instead of the devices.
// The format is documented in docs/replay.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"

namespace knack {

class World;

/// Where a pointer or touch event lies.
struct ReplayPosition {
    enum class Kind : uint8_t { None, Pixels, World, Object } kind = Kind::None;
    Vec2 value{};        ///< pixels or world units
    std::string object;  ///< object id for Kind::Object
};

struct ReplayEvent {
    enum class Type : uint8_t { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, TouchDown, TouchMove,
                                TouchUp, Accel, Gyro, GyroOff, Text } type{};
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
    /// Parses `text`; on the first unreadable line returns false with
    /// "<file>:<line>: <reason>" in `error`.
    bool Parse(const std::string& text, const std::string& file, std::string& error);
    /// Reads and parses a file.
    bool Load(const std::string& path, std::string& error);

    /// Applies the events of `frame` to `input`. Object positions are looked
    /// up in `world`; an unknown object id stops with an error message.
    bool Apply(uint64_t frame, InputState& input, const World& world, std::string& error);
    /// The frame of the last event (0 when empty).
    uint64_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
    const std::vector<ReplayEvent>& Events() const { return events_; }

    /// One event as a replay line (the recorder writes these).
    static std::string Format(const ReplayEvent& e);

private:
    std::vector<ReplayEvent> events_;
    size_t next_ = 0;
    std::string file_;
};

/// Resolves a replay position to game-view pixels; false with `error` set when
/// the object is not in the scene.
bool ResolvePosition(const ReplayPosition& p, const World& world, Vec2& pixels, std::string& error);

}  // namespace knack
