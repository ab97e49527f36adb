#include "engine/recorder.h"

#include <charconv>

#include "engine/replay.h"

namespace knack {

namespace {

std::string Num(float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string At(Vec2 p) { return " " + Num(p.x) + " " + Num(p.y); }

const Touch* FindTouch(const InputState& in, int finger) {
    for (const Touch& t : in.Touches()) {
        if (t.fingerId == finger) return &t;
    }
    return nullptr;
}

}  // namespace

bool Recorder::Open(const std::string& path, std::string& error) {
    out_.open(path, std::ios::trunc);
    if (!out_) {
        error = "cannot write the recording " + path;
        return false;
    }
    path_ = path;
    out_ << "# recorded input: replay it with --replay " << path << "\n";
    out_.flush();
    last_ = InputState{};
    return true;
}

void Recorder::Observe(uint64_t frame, const InputState& now) {
    if (!out_.is_open()) return;
    std::vector<std::string> lines = Diff(frame, last_, now);
    for (const std::string& l : lines) out_ << l << '\n';
    // Flushed each frame that had input, so a crash keeps what led to it.
    if (!lines.empty()) out_.flush();
    last_ = now;
}

void Recorder::Close() {
    if (out_.is_open()) out_.close();
}

std::vector<std::string> Recorder::Diff(uint64_t frame, const InputState& before, const InputState& now) {
    std::vector<std::string> out;
    const std::string f = std::to_string(frame) + " ";

    // Keys: a press and a release in one frame are both written, in the order
    // that leaves the key as it is now.
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        std::string name(KeyName(k));
        bool down = now.KeyWentDown(k), up = now.KeyWentUp(k);
        if (down && up) {
            if (now.KeyHeld(k)) {
                out.push_back(f + "key up " + name);
                out.push_back(f + "key down " + name);
            } else {
                out.push_back(f + "key down " + name);
                out.push_back(f + "key up " + name);
            }
        } else if (down) {
            out.push_back(f + "key down " + name);
        } else if (up) {
            out.push_back(f + "key up " + name);
        }
    }

    // The primary pointer.
    bool moved = !(now.PointerPosition() == before.PointerPosition());
    std::string pos = At(now.PointerPosition());
    bool pd = now.PointerWentDown(), pu = now.PointerWentUp();
    if (pd && pu) {
        if (now.PointerHeld()) {
            out.push_back(f + "pointer up" + pos);
            out.push_back(f + "pointer down" + pos);
        } else {
            out.push_back(f + "pointer down" + pos);
            out.push_back(f + "pointer up" + pos);
        }
    } else if (pd) {
        out.push_back(f + "pointer down" + pos);
    } else if (pu) {
        out.push_back(f + "pointer up" + pos);
    } else if (moved) {
        out.push_back(f + "pointer move" + pos);
    }

    // Touches, finger by finger.
    for (const Touch& t : now.Touches()) {
        const Touch* prev = FindTouch(before, t.fingerId);
        bool wasOn = prev && prev->phase != TouchPhase::Ended;
        std::string id = "touch " + std::to_string(t.fingerId);
        Vec2 start = t.position - t.deltaPosition;
        if (t.phase == TouchPhase::Began || (!wasOn && t.phase != TouchPhase::Stationary)) {
            out.push_back(f + id + " down" + At(wasOn ? t.position : start));
            if (!(start == t.position) && t.phase != TouchPhase::Ended) out.push_back(f + id + " move" + At(t.position));
        } else if (t.phase == TouchPhase::Moved) {
            out.push_back(f + id + " move" + At(t.position));
        }
        if (t.phase == TouchPhase::Ended) out.push_back(f + id + " up" + At(t.position));
    }

    // Motion sensors.
    Vec3 a = now.Acceleration();
    if (!(a == before.Acceleration())) out.push_back(f + "accel " + Num(a.x) + " " + Num(a.y) + " " + Num(a.z));
    if (now.GyroPresent() != before.GyroPresent() || !(now.GyroAttitude() == before.GyroAttitude())) {
        if (!now.GyroPresent()) {
            out.push_back(f + "gyro off");
        } else {
            Quat q = now.GyroAttitude();
            out.push_back(f + "gyro " + Num(q.x) + " " + Num(q.y) + " " + Num(q.z) + " " + Num(q.w));
        }
    }

    // Typed text, escaped as replay files write it.
    if (!now.TypedText().empty()) {
        ReplayEvent e;
        e.type = ReplayEvent::Type::Text;
        e.frame = frame;
        e.text = now.TypedText();
        out.push_back(Replay::Format(e));
    }
    return out;
}

}  // namespace knack
