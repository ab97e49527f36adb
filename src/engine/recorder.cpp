/*
 * Turns successive input snapshots into lines of a replay file. Open starts the file and forgets
 * the previous snapshot; each Observe writes what Diff finds between the remembered snapshot and
 * the new one, then remembers the new one. Until Open has succeeded, WriteSeed and Observe do
 * nothing. Diff keeps no state of its own and gathers its events in a FrameEvents.
 */
#include "engine/recorder.h"

namespace knack {

namespace {

using Type = ReplayEvent::Type;

const Touch* FindTouch(const InputState& in, int finger) {
    for (const Touch& t : in.Touches()) {
        if (t.fingerId == finger) return &t;
    }
    return nullptr;
}

/// Collects the events of one frame.
class FrameEvents {
public:
    explicit FrameEvents(uint64_t frame) : frame_(frame) {}

    // The reference returned holds only until the next Add, which may reallocate the vector; fill
    // in the event at once.
    ReplayEvent& Add(Type type) {
        ReplayEvent e;
        e.type = type;
        e.frame = frame_;
        events_.push_back(std::move(e));
        return events_.back();
    }
    void Add(Type type, Vec2 pixels) { Add(type).position = ReplayPosition::AtPixels(pixels); }
    void AddTouch(Type type, int finger, Vec2 pixels) {
        ReplayEvent& e = Add(type);
        e.finger = finger;
        e.position = ReplayPosition::AtPixels(pixels);
    }
    /// A press and a release in one frame: both, in the order that leaves the
    /// button `heldNow`.
    template <class AddOne>
    static void PressAndRelease(bool wentDown, bool wentUp, bool heldNow, AddOne add) {
        // A tap within one frame ends with heldNow false and gives down, up. A key held before,
        // let go and pressed again ends with heldNow true and gives up, down.
        if (wentDown && wentUp) {
            add(!heldNow);
            add(heldNow);
        } else if (wentDown) {
            add(true);
        } else if (wentUp) {
            add(false);
        }
    }
    std::vector<ReplayEvent> Take() { return std::move(events_); }

private:
    uint64_t frame_;
    std::vector<ReplayEvent> events_;
};

}  // namespace

Status Recorder::Open(const std::string& path) {
    if (Status st = out_.Open(path, "the recording"); !st) return st;
    path_ = path;
    out_.Write("# recorded input: replay it with --replay " + path + "\n");
    // The first frame is compared with a default state, so a pointer position or sensor value that
    // differs from the defaults is written then.
    last_ = InputState{};
    return Status::Ok();
}

void Recorder::WriteSeed(uint64_t seed) {
    if (!out_.IsOpen()) return;
    out_.Write(Replay::FormatSeedLine(seed) + '\n');
}

void Recorder::Observe(uint64_t frame, const InputState& now) {
    if (!out_.IsOpen()) return;
    std::vector<ReplayEvent> events = Diff(frame, last_, now);
    // One write a frame that had input, nothing held back, so a crash keeps
    // what led to it.
    std::string lines;
    for (const ReplayEvent& e : events) lines += Replay::FormatLine(e) + '\n';
    if (!lines.empty()) out_.Write(lines);
    last_ = now;
}

Status Recorder::Close() {
    return out_.Close();
}

// Keys and pointer buttons come from the edge flags of `now` alone; `before` serves only for the
// pointer's position, the touches and the motion sensors.
std::vector<ReplayEvent> Recorder::Diff(uint64_t frame, const InputState& before, const InputState& now) {
    FrameEvents out(frame);

    // Keys.
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        FrameEvents::PressAndRelease(now.KeyWentDown(k), now.KeyWentUp(k), now.KeyHeld(k),
                                     [&](bool down) { out.Add(down ? Type::KeyDown : Type::KeyUp).key = k; });
    }

    // The primary pointer: a press or release carries the position, else a move does.
    Vec2 at = now.PointerPosition();
    bool pressedOrReleased = now.PointerWentDown() || now.PointerWentUp();
    FrameEvents::PressAndRelease(now.PointerWentDown(), now.PointerWentUp(), now.PointerHeld(),
                                 [&](bool down) { out.Add(down ? Type::PointerDown : Type::PointerUp, at); });
    if (!pressedOrReleased && !(at == before.PointerPosition())) out.Add(Type::PointerMove, at);

    // Touches, finger by finger.
    for (const Touch& t : now.Touches()) {
        const Touch* prev = FindTouch(before, t.fingerId);
        bool wasOn = prev && prev->phase != TouchPhase::Ended;
        // Where the finger was before this frame's movement. An unseen finger at (110, 50) with a
        // delta of (10, 0) and phase Moved gives a down at (100, 50), then a move to (110, 50).
        Vec2 start = t.position - t.deltaPosition;
        if (t.phase == TouchPhase::Began || (!wasOn && t.phase != TouchPhase::Stationary)) {
            out.AddTouch(Type::TouchDown, t.fingerId, wasOn ? t.position : start);
            if (!(start == t.position) && t.phase != TouchPhase::Ended) out.AddTouch(Type::TouchMove, t.fingerId, t.position);
        } else if (t.phase == TouchPhase::Moved) {
            out.AddTouch(Type::TouchMove, t.fingerId, t.position);
        }
        // Kept apart from the branches above, so a finger that lands and lifts in one frame gets
        // its down first and its up last.
        if (t.phase == TouchPhase::Ended) out.AddTouch(Type::TouchUp, t.fingerId, t.position);
    }

    // Motion sensors.
    if (!(now.Acceleration() == before.Acceleration())) out.Add(Type::Accel).vector = now.Acceleration();
    if (now.GyroPresent() != before.GyroPresent() || !(now.GyroAttitude() == before.GyroAttitude())) {
        if (now.GyroPresent()) out.Add(Type::Gyro).attitude = now.GyroAttitude();
        else out.Add(Type::GyroOff);
    }

    // Typed text.
    if (!now.TypedText().empty()) out.Add(Type::Text).text = now.TypedText();
    return out.Take();
}

}  // namespace knack
