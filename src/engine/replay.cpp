#include "engine/replay.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/scene.h"
#include "platform/ui.h"

namespace knack {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream ss(line);
    std::string w;
    while (ss >> w) out.push_back(w);
    return out;
}

bool ToFloat(const std::string& s, float& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

bool ToInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

/// Parses a position starting at words[i]; advances i.
bool ParsePosition(const std::vector<std::string>& w, size_t& i, ReplayPosition& pos, std::string& why) {
    if (i >= w.size()) {
        why = "a position is missing (x y in pixels, 'world x y', or '@objectId')";
        return false;
    }
    if (w[i][0] == '@') {
        if (w[i].size() == 1) {
            why = "'@' must be followed by an object id";
            return false;
        }
        pos.kind = ReplayPosition::Kind::Object;
        pos.object = w[i].substr(1);
        ++i;
        return true;
    }
    pos.kind = ReplayPosition::Kind::Pixels;
    if (w[i] == "world") {
        pos.kind = ReplayPosition::Kind::World;
        ++i;
    }
    if (i + 1 >= w.size() + 0 || i + 2 > w.size() || !ToFloat(w[i], pos.value.x) || !ToFloat(w[i + 1], pos.value.y)) {
        why = "expected two numbers for a position";
        return false;
    }
    i += 2;
    return true;
}

std::string FormatPosition(const ReplayPosition& p) {
    std::ostringstream ss;
    switch (p.kind) {
        case ReplayPosition::Kind::None: return "";
        case ReplayPosition::Kind::Object: return " @" + p.object;
        case ReplayPosition::Kind::World: ss << " world " << p.value.x << ' ' << p.value.y; return ss.str();
        case ReplayPosition::Kind::Pixels: ss << ' ' << p.value.x << ' ' << p.value.y; return ss.str();
    }
    return "";
}

}  // namespace

bool ResolvePosition(const ReplayPosition& p, const World& world, Vec2& px, std::string& error) {
    switch (p.kind) {
        case ReplayPosition::Kind::None: return true;
        case ReplayPosition::Kind::Pixels: px = p.value; return true;
        case ReplayPosition::Kind::World: px = world.MainCamera().WorldToScreen(p.value); return true;
        case ReplayPosition::Kind::Object: {
            Object* o = world.FindById(p.object);
            if (!o) {
                error = "no object '" + p.object + "' in scene \"" + world.ActiveSceneName() + "\"";
                return false;
            }
            // A control is aimed at by its rectangle, anything else by its position.
            if (auto* ui = o->Get<UiElement>()) {
                px = ui->rect.Center();
            } else {
                px = world.MainCamera().WorldToScreen(o->transform().Position());
            }
            return true;
        }
    }
    return true;
}

bool Replay::Parse(const std::string& text, const std::string& file, std::string& error) {
    events_.clear();
    next_ = 0;
    file_ = file;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    uint64_t lastFrame = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        auto fail = [&](const std::string& why) {
            error = file + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        };
        std::string line = raw;
        // "text" keeps the rest of its line verbatim, so strip comments only
        // from lines that are not typed text.
        auto w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        ReplayEvent e;
        e.line = lineNo;
        int frame = 0;
        if (!ToInt(w[0], frame) || frame < 0) return fail("a line starts with its frame number (0 or more)");
        e.frame = static_cast<uint64_t>(frame);
        if (e.frame < lastFrame) return fail("frame numbers must not go backwards");
        lastFrame = e.frame;
        if (w.size() < 2) return fail("an event is missing after the frame number");
        const std::string& kind = w[1];
        size_t i = 2;
        if (kind == "text") {
            // Everything after "text " is typed, with \n and \\ escapes.
            auto at = raw.find("text");
            std::string rest = raw.substr(at + 4);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            std::string typed;
            for (size_t k = 0; k < rest.size(); ++k) {
                if (rest[k] == '\\' && k + 1 < rest.size()) {
                    char c = rest[++k];
                    typed += c == 'n' ? '\n' : c == 's' ? ' ' : c;
                } else {
                    typed += rest[k];
                }
            }
            e.type = ReplayEvent::Type::Text;
            e.text = typed;
            events_.push_back(e);
            continue;
        }
        if (!w.empty() && w.back()[0] == '#') return fail("put comments on their own line");
        if (kind == "key") {
            if (w.size() != 4 || (w[2] != "down" && w[2] != "up")) return fail("expected 'key down NAME' or 'key up NAME'");
            auto k = KeyFromName(w[3]);
            if (!k) return fail("unknown key '" + w[3] + "' (names as in docs/replay.md: Left, Space, R, Num5, ...)");
            e.type = w[2] == "down" ? ReplayEvent::Type::KeyDown : ReplayEvent::Type::KeyUp;
            e.key = *k;
            i = 4;
        } else if (kind == "pointer") {
            if (w.size() < 3) return fail("expected 'pointer down|move|up POSITION'");
            if (w[2] == "down") e.type = ReplayEvent::Type::PointerDown;
            else if (w[2] == "move") e.type = ReplayEvent::Type::PointerMove;
            else if (w[2] == "up") e.type = ReplayEvent::Type::PointerUp;
            else return fail("expected 'pointer down|move|up POSITION'");
            i = 3;
            std::string why;
            if (i < w.size() || e.type == ReplayEvent::Type::PointerMove) {
                if (!ParsePosition(w, i, e.position, why)) return fail(why);
            }
        } else if (kind == "touch") {
            if (w.size() < 4 || !ToInt(w[2], e.finger) || e.finger < 0) return fail("expected 'touch FINGER down|move|up POSITION'");
            if (w[3] == "down") e.type = ReplayEvent::Type::TouchDown;
            else if (w[3] == "move") e.type = ReplayEvent::Type::TouchMove;
            else if (w[3] == "up") e.type = ReplayEvent::Type::TouchUp;
            else return fail("expected 'touch FINGER down|move|up POSITION'");
            i = 4;
            std::string why;
            if (!ParsePosition(w, i, e.position, why)) return fail(why);
        } else if (kind == "accel") {
            if (w.size() != 5 || !ToFloat(w[2], e.vector.x) || !ToFloat(w[3], e.vector.y) || !ToFloat(w[4], e.vector.z)) {
                return fail("expected 'accel X Y Z' in g");
            }
            e.type = ReplayEvent::Type::Accel;
            i = 5;
        } else if (kind == "gyro") {
            if (w.size() == 3 && w[2] == "off") {
                e.type = ReplayEvent::Type::GyroOff;
                i = 3;
            } else if (w.size() == 6 && ToFloat(w[2], e.attitude.x) && ToFloat(w[3], e.attitude.y) &&
                       ToFloat(w[4], e.attitude.z) && ToFloat(w[5], e.attitude.w)) {
                e.type = ReplayEvent::Type::Gyro;
                i = 6;
            } else if (w.size() == 6 && w[2] == "euler" && ToFloat(w[3], e.vector.x) && ToFloat(w[4], e.vector.y) &&
                       ToFloat(w[5], e.vector.z)) {
                e.type = ReplayEvent::Type::Gyro;
                e.attitude = Quat::Euler(e.vector);
                i = 6;
            } else {
                return fail("expected 'gyro X Y Z W' (attitude quaternion), 'gyro euler X Y Z' in degrees, or 'gyro off'");
            }
        } else {
            return fail("unknown event '" + kind + "' (key, pointer, touch, accel, gyro, text)");
        }
        if (i < w.size()) return fail("unexpected '" + w[i] + "' at the end of the line");
        events_.push_back(e);
    }
    return true;
}

bool Replay::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the replay file";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), path, error);
}

bool Replay::Apply(uint64_t frame, InputState& in, const World& world, std::string& error) {
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const ReplayEvent& e = events_[next_++];
        Vec2 px = in.PointerPosition();
        if (e.position.kind != ReplayPosition::Kind::None) {
            std::string why;
            if (!ResolvePosition(e.position, world, px, why)) {
                error = file_ + ":" + std::to_string(e.line) + ": " + why;
                return false;
            }
        }
        switch (e.type) {
            case ReplayEvent::Type::KeyDown: in.SetKey(e.key, true); break;
            case ReplayEvent::Type::KeyUp: in.SetKey(e.key, false); break;
            case ReplayEvent::Type::PointerDown: in.SetPointer(px); in.SetPointerButton(true); break;
            case ReplayEvent::Type::PointerMove: in.SetPointer(px); break;
            case ReplayEvent::Type::PointerUp: in.SetPointer(px); in.SetPointerButton(false); break;
            case ReplayEvent::Type::TouchDown: in.TouchDown(e.finger, px); break;
            case ReplayEvent::Type::TouchMove: in.TouchMove(e.finger, px); break;
            case ReplayEvent::Type::TouchUp: in.TouchUp(e.finger, px); break;
            case ReplayEvent::Type::Accel: in.SetAcceleration(e.vector); break;
            case ReplayEvent::Type::Gyro: in.SetGyro(true, e.attitude); break;
            case ReplayEvent::Type::GyroOff: in.SetGyro(false, Quat{}); break;
            case ReplayEvent::Type::Text: in.AddText(e.text); break;
        }
    }
    return true;
}

std::string Replay::Format(const ReplayEvent& e) {
    std::ostringstream ss;
    ss << e.frame << ' ';
    switch (e.type) {
        case ReplayEvent::Type::KeyDown: ss << "key down " << KeyName(e.key); break;
        case ReplayEvent::Type::KeyUp: ss << "key up " << KeyName(e.key); break;
        case ReplayEvent::Type::PointerDown: ss << "pointer down" << FormatPosition(e.position); break;
        case ReplayEvent::Type::PointerMove: ss << "pointer move" << FormatPosition(e.position); break;
        case ReplayEvent::Type::PointerUp: ss << "pointer up" << FormatPosition(e.position); break;
        case ReplayEvent::Type::TouchDown: ss << "touch " << e.finger << " down" << FormatPosition(e.position); break;
        case ReplayEvent::Type::TouchMove: ss << "touch " << e.finger << " move" << FormatPosition(e.position); break;
        case ReplayEvent::Type::TouchUp: ss << "touch " << e.finger << " up" << FormatPosition(e.position); break;
        case ReplayEvent::Type::Accel: ss << "accel " << e.vector.x << ' ' << e.vector.y << ' ' << e.vector.z; break;
        case ReplayEvent::Type::Gyro:
            ss << "gyro " << e.attitude.x << ' ' << e.attitude.y << ' ' << e.attitude.z << ' ' << e.attitude.w;
            break;
        case ReplayEvent::Type::GyroOff: ss << "gyro off"; break;
        case ReplayEvent::Type::Text: {
            ss << "text ";
            for (char c : e.text) {
                if (c == '\n') ss << "\\n";
                else if (c == '\\') ss << "\\\\";
                else ss << c;
            }
            break;
        }
    }
    return ss.str();
}

}  // namespace knack
