/*
 * Turns replay text into timed input events and back, and feeds the events to an InputState frame
 * by frame. Load hands a file's text to Parse, which sends each event line through ParseLine and a
 * table of readers and keeps the events in file order. Apply then walks that list with a cursor
 * that only a new Parse rewinds, so frames have to be asked for in rising order. Positions stay
 * symbolic until Apply resolves them against the world of that moment. FormatLine and the readers
 * share one syntax, so a change to one needs the matching change in the other.
 */
#include "engine/replay.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/text_file.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/number_text.h"

namespace knack {

namespace {

using Type = ReplayEvent::Type;
using Words = std::vector<std::string>;

// Splits on runs of whitespace, so no word is ever empty. Callers rely on that when they look at
// the first character of a word without a check.
Words SplitWords(const std::string& line) {
    Words out;
    std::istringstream ss(line);
    std::string w;
    while (ss >> w) out.push_back(w);
    return out;
}

// Infinity and NaN are refused even if ParseNumber reads them. The refused value may already be in
// out, so a caller has to drop it on false.
bool ToFloat(const std::string& s, float& out) {
    return ParseNumber(s, out) && std::isfinite(out);
}

bool ToInt(const std::string& s, int& out) {
    return ParseNumber(s, out);
}

/// A float in its shortest form that reads back to the same bits.
std::string Num(float v) { return ShortestText(v); }

// --- Reading -------------------------------------------------------------------

/// Parses a position starting at words[i]; advances i.
Status ParsePosition(const Words& w, size_t& i, ReplayPosition& pos) {
    if (i >= w.size()) return Status::Fail("a position is missing (x y in pixels, 'world x y', or '@objectId')");
    if (w[i][0] == '@') {
        if (w[i].size() == 1) return Status::Fail("'@' must be followed by an object id");
        pos.kind = ReplayPosition::Kind::Object;
        // The id is only stored here, as parsing has no world to look it up in. An unknown id
        // shows up when ResolvePosition runs.
        pos.object = w[i].substr(1);
        ++i;
        return Status::Ok();
    }
    // Pixels need no keyword. 'world' changes the kind and moves i past itself, and then both
    // kinds read their two numbers the same way.
    pos.kind = ReplayPosition::Kind::Pixels;
    if (w[i] == "world") {
        pos.kind = ReplayPosition::Kind::World;
        ++i;
    }
    // The bounds test comes first so that both words exist before they are read: with 4 words and
    // i = 3, 5 > 4 fails before w[4] is touched.
    if (i + 2 > w.size() || !ToFloat(w[i], pos.value.x) || !ToFloat(w[i + 1], pos.value.y)) {
        return Status::Fail("expected two numbers for a position");
    }
    i += 2;
    return Status::Ok();
}

/// "down" / "move" / "up" as one of three event types.
bool Phase(const std::string& word, Type down, Type move, Type up, Type& out) {
    // Any other word leaves out as it was. Callers pass the event's own type in, so they have to
    // fail on false.
    if (word == "down") out = down;
    else if (word == "move") out = move;
    else if (word == "up") out = up;
    else return false;
    return true;
}

// Each reader gets the line's words and the event with its frame set; it
// fills the event and returns the index of the first word it did not use.
using EventReader = Result<size_t> (*)(const Words& w, ReplayEvent& e);

Result<size_t> ReadKey(const Words& w, ReplayEvent& e) {
    // Exactly four words are asked for, so an extra word gets this usage message and not the
    // leftover-word message of ParseLine.
    if (w.size() != 4 || (w[2] != "down" && w[2] != "up")) return Status::Fail("expected 'key down NAME' or 'key up NAME'");
    auto k = KeyFromName(w[3]);
    if (!k) return Status::Fail("unknown key '" + Clipped(w[3]) + "' (names as in docs/replay.md: Left, Space, R, Num5, ...)");
    e.type = w[2] == "down" ? Type::KeyDown : Type::KeyUp;
    e.key = *k;
    return size_t{4};
}

Result<size_t> ReadPointer(const Words& w, ReplayEvent& e) {
    const char* usage = "expected 'pointer down|move|up POSITION'";
    // The size test guards w[2]. Phase also sets e.type, which the test for a move below depends
    // on.
    if (w.size() < 3 || !Phase(w[2], Type::PointerDown, Type::PointerMove, Type::PointerUp, e.type)) {
        return Status::Fail(usage);
    }
    // Word 3 follows the frame, 'pointer' and the phase. For '5 pointer up' it equals the word
    // count, so the position keeps Kind::None and ResolvePosition later answers with the current
    // pointer position.
    size_t i = 3;
    // Down and up may leave the pointer where it is; a move says where to.
    if (i < w.size() || e.type == Type::PointerMove) {
        if (auto st = ParsePosition(w, i, e.position); !st) return st;
    }
    return i;
}

Result<size_t> ReadTouch(const Words& w, ReplayEvent& e) {
    const char* usage = "expected 'touch FINGER down|move|up POSITION'";
    // The four words are the frame, 'touch', the finger and the phase. A missing position is left
    // for ParsePosition to report.
    if (w.size() < 4 || !ToInt(w[2], e.finger) || e.finger < 0) return Status::Fail(usage);
    if (!Phase(w[3], Type::TouchDown, Type::TouchMove, Type::TouchUp, e.type)) return Status::Fail(usage);
    size_t i = 4;
    if (auto st = ParsePosition(w, i, e.position); !st) return st;
    return i;
}

Result<size_t> ReadRight(const Words& w, ReplayEvent& e) {
    // The mouse with its right button: two fingers spread as on a desktop.
    const char* usage = "expected 'right down|move|up POSITION'";
    if (w.size() < 3 || !Phase(w[2], Type::RightDown, Type::RightMove, Type::RightUp, e.type)) {
        return Status::Fail(usage);
    }
    size_t i = 3;
    // Unlike 'pointer', 'right' needs a position in all three phases, since ParsePosition fails
    // when no word is left.
    if (auto st = ParsePosition(w, i, e.position); !st) return st;
    return i;
}

Result<size_t> ReadAccel(const Words& w, ReplayEvent& e) {
    if (w.size() != 5 || !ToFloat(w[2], e.vector.x) || !ToFloat(w[3], e.vector.y) || !ToFloat(w[4], e.vector.z)) {
        return Status::Fail("expected 'accel X Y Z' in g");
    }
    e.type = Type::Accel;
    return size_t{5};
}

Result<size_t> ReadGyro(const Words& w, ReplayEvent& e) {
    if (w.size() == 3 && w[2] == "off") {
        e.type = Type::GyroOff;
        return size_t{3};
    }
    // The quaternion and Euler forms both have six words, as in '5 gyro 0 0 0 1' and '5 gyro euler
    // 0 90 0'. They are told apart by w[2]: 'euler' is not a number, so this test fails and the
    // next one gets its turn.
    if (w.size() == 6 && ToFloat(w[2], e.attitude.x) && ToFloat(w[3], e.attitude.y) && ToFloat(w[4], e.attitude.z) &&
        ToFloat(w[5], e.attitude.w)) {
        e.type = Type::Gyro;
        return size_t{6};
    }
    if (w.size() == 6 && w[2] == "euler" && ToFloat(w[3], e.vector.x) && ToFloat(w[4], e.vector.y) &&
        ToFloat(w[5], e.vector.z)) {
        e.type = Type::Gyro;
        // Apply and FormatLine use only the attitude, so the angles are converted here and an
        // Euler line is written back as four quaternion numbers.
        e.attitude = Quat::Euler(e.vector);
        return size_t{6};
    }
    return Status::Fail("expected 'gyro X Y Z W' (attitude quaternion), 'gyro euler X Y Z' in degrees, or 'gyro off'");
}

struct EventKind {
    const char* name;
    EventReader read;
};
// ParseLine compares these names with the second word of a line. 'text' is absent because it needs
// the raw line, not its words. A new kind also needs its cases in Apply and FormatLine, and a
// mention in ParseLine's message for unknown events.
const EventKind kEventKinds[] = {
    {"key", ReadKey}, {"pointer", ReadPointer}, {"touch", ReadTouch}, {"right", ReadRight}, {"accel", ReadAccel}, {"gyro", ReadGyro},
};

/// Typed text: everything after "text ", with \n, \s and \\ escapes.
std::string Unescape(const std::string& line) {
    // Works on the raw line so that spaces inside the typed text survive. The frame is all digits
    // and the next word is 'text', so the first match is the keyword even if the typed text
    // contains the same word.
    std::string rest = line.substr(line.find("text") + 4);
    // One space is the separator and further ones are typed text: '5 text  hi' with two spaces
    // types a space and then 'hi'.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::string typed;
    for (size_t k = 0; k < rest.size(); ++k) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (rest[k] == '\\' && k + 1 < rest.size()) {
            char c = rest[++k];
            // A character without a meaning of its own stands for itself, which also covers the
            // doubled backslash: '\q' gives 'q'.
            typed += c == 'n' ? '\n' : c == 's' ? ' ' : c;
        } else {
            typed += rest[k];
        }
    }
    return typed;
}

// --- Writing -------------------------------------------------------------------

std::string FormatPosition(const ReplayPosition& p) {
    // Each form that is not empty brings its own leading space, so FormatLine can append it
    // straight to the phase word and Kind::None adds nothing.
    switch (p.kind) {
        case ReplayPosition::Kind::None: return "";
        case ReplayPosition::Kind::Object: return " @" + p.object;
        case ReplayPosition::Kind::World: return " world " + Num(p.value.x) + ' ' + Num(p.value.y);
        case ReplayPosition::Kind::Pixels: return " " + Num(p.value.x) + ' ' + Num(p.value.y);
    }
    return "";
}

// An event must stay on one line, so a newline becomes '\n', and a backslash is doubled so that
// Unescape does not take it for the start of an escape. Spaces stay as they are, because Unescape
// removes only the separator.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

}  // namespace

// World and object positions go through the main camera at the time of the call, so the same event
// can land on other pixels once the camera or the object has moved.
Result<Vec2> ResolvePosition(const ReplayPosition& p, const World& world, Vec2 unchanged) {
    switch (p.kind) {
        case ReplayPosition::Kind::None: return unchanged;
        case ReplayPosition::Kind::Pixels: return p.value;
        case ReplayPosition::Kind::World: return world.MainCamera().WorldToScreen(p.value);
        case ReplayPosition::Kind::Object: {
            Object* o = world.FindById(p.object);
            if (!o) return Result<Vec2>::Fail("no object '" + Clipped(p.object) + "' in scene \"" + Clipped(world.ActiveSceneName()) + "\"");
            // A control is aimed at by its rectangle, anything else by its position.
            if (auto* ui = o->Get<UiElement>()) return ui->rect.Center();
            // A transform position is in world units and needs the camera, whereas the centre of a
            // control's rectangle is returned as pixels without conversion.
            return world.MainCamera().WorldToScreen(o->transform().Position());
        }
    }
    return unchanged;
}

Result<ReplayEvent> Replay::ParseLine(const std::string& line, uint64_t notBefore) {
    Words w = SplitWords(line);
    ReplayEvent e;
    // Testing for digits first refuses '-1', '+5' and '1.5' with this message, which leaves
    // overflow as the one way the conversion below can fail.
    if (w.empty() || w[0].find_first_not_of("0123456789") != std::string::npos) {
        return Result<ReplayEvent>::Fail("a line starts with its frame number (0 or more)");
    }
    auto [end, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), e.frame);
    if (ec != std::errc() || end != w[0].data() + w[0].size()) {
        return Result<ReplayEvent>::Fail("frame number " + Clipped(w[0]) + " is too large (at most " +
                                         std::to_string(UINT64_MAX) + ")");
    }
    // Equal frames pass, so several events can share one: 5, 5, 7 is fine and 7, 5 is not. Apply
    // stops at the first later frame and depends on this order.
    if (e.frame < notBefore) return Result<ReplayEvent>::Fail("frame numbers must not go backwards");
    if (w.size() < 2) return Result<ReplayEvent>::Fail("an event is missing after the frame number");
    const std::string& kind = w[1];
    // Typed text keeps the rest of its line verbatim, '#' included.
    if (kind == "text") {
        e.type = Type::Text;
        e.text = Unescape(line);
        return e;
    }
    // Only the last word is looked at, so '5 key down R #jump' gets this message. A longer
    // trailing comment is refused by the reader or by the leftover-word test below.
    if (w.back()[0] == '#') return Result<ReplayEvent>::Fail("put comments on their own line");
    for (const EventKind& k : kEventKinds) {
        if (kind != k.name) continue;
        Result<size_t> used = k.read(w, e);
        if (!used) return used.status();
        // The reader returns the index of its first unused word. For '5 pointer up 10 20 30' that
        // is 5, so '30' is named in the message.
        if (*used < w.size()) return Result<ReplayEvent>::Fail("unexpected '" + Clipped(w[*used]) + "' at the end of the line");
        return e;
    }
    return Result<ReplayEvent>::Fail("unknown event '" + Clipped(kind) + "' (key, pointer, touch, right, accel, gyro, text)");
}

std::string Replay::FormatSeedLine(uint64_t seed) { return "#! seed " + std::to_string(seed); }

namespace {
/// A `#!` line: `#! seed N` is the only one there is.
Result<uint64_t> ParseSeedLine(const Words& w) {
    const std::string usage = "expected '#! seed N' with N a whole number from 0 to " + std::to_string(UINT64_MAX);
    // Parse sends every line whose first word starts with '#!' here, so a slip such as '#!seed 7'
    // is reported and not skipped as a comment. FormatSeedLine has to keep writing exactly these
    // three words.
    if (w.size() != 3 || w[0] != "#!" || w[1] != "seed") return Result<uint64_t>::Fail(usage);
    uint64_t seed = 0;
    // The digit test refuses a sign, whatever ParseNumber would make of it.
    if (w[2].find_first_not_of("0123456789") != std::string::npos || !ParseNumber(w[2], seed)) {
        return Result<uint64_t>::Fail(usage);
    }
    return seed;
}
}  // namespace

Status Replay::Parse(const std::string& text, const std::string& file) {
    // Everything from an earlier parse is dropped, including the cursor and a right-button gesture
    // in progress, so one Replay can be used again. On failure the events before the bad line
    // remain in the list, so the caller has to heed the status.
    events_.clear();
    seed_.reset();
    next_ = 0;
    spread_ = SpreadEmulator{};
    file_ = file;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    uint64_t lastFrame = 0;
    int seedLine = 0;
    // lineNo is captured by reference, so the message names the line being read when fail is
    // called.
    auto fail = [&](const std::string& why) { return Status::Fail(Printable(file + ":" + std::to_string(lineNo) + ": " + why)); };
    while (std::getline(in, line)) {
        ++lineNo;
        // getline splits at '\n' only. With CRLF line ends the '\r' would otherwise become part of
        // typed text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Words w = SplitWords(line);
        // This has to come before the test for '#', which would skip a seed line as a comment.
        if (!w.empty() && w[0].starts_with("#!")) {
            // A line for the reader (older readers skip it as a comment).
            Result<uint64_t> seed = ParseSeedLine(w);
            if (!seed) return fail(seed.message());
            // Lines count from 1, so 0 means that no seed has been seen yet.
            if (seedLine) return fail("a second seed line (the first is line " + std::to_string(seedLine) + ")");
            seedLine = lineNo;
            seed_ = *seed;
            continue;
        }
        if (w.empty() || w[0][0] == '#') continue;
        Result<ReplayEvent> e = ParseLine(line, lastFrame);
        if (!e) return fail(e.message());
        // ParseLine sees a single line and cannot know its number. Apply needs it to say where an
        // unresolved object was named.
        e->line = lineNo;
        lastFrame = e->frame;
        events_.push_back(std::move(*e));
    }
    return Status::Ok();
}

Status Replay::Load(const std::string& path) {
    // Regular files only: a folder would read as an empty replay, a FIFO
    // would wait for a writer forever.
    Result<std::string> text = ReadTextFile(path);
    // This returns before Parse, so a failed read leaves the events and cursor of an earlier load
    // in place.
    if (!text) return Status::Fail(Printable("cannot read the replay file " + text.message()));
    return Parse(*text, path);
}

Status Replay::Apply(uint64_t frame, InputState& in, const World& world) {
    // Events of skipped frames are caught up in order. With events at 3, 5, 5 and 9, Apply(5)
    // after Apply(2) applies three and leaves the cursor at 9. Asking for the same frame again
    // does nothing.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        // The cursor moves on before the position is resolved, so an event that fails is not tried
        // again by a later call.
        const ReplayEvent& e = events_[next_++];
        // This runs for events without a position too and just yields the pointer position for
        // them. It is read anew on each turn, so a bare 'pointer up' sees a move applied earlier
        // in the same frame.
        Result<Vec2> at = ResolvePosition(e.position, world, in.PointerPosition());
        if (!at) return Status::Fail(Printable(file_ + ":" + std::to_string(e.line) + ": " + at.message()));
        Vec2 px = *at;
        switch (e.type) {
            case Type::KeyDown: in.SetKey(e.key, true); break;
            case Type::KeyUp: in.SetKey(e.key, false); break;
            // The pointer is moved first, so it is already at its target when the button changes.
            case Type::PointerDown: in.SetPointer(px); in.SetPointerButton(true); break;
            case Type::PointerMove: in.SetPointer(px); break;
            case Type::PointerUp: in.SetPointer(px); in.SetPointerButton(false); break;
            case Type::TouchDown: in.TouchDown(e.finger, px); break;
            case Type::TouchMove: in.TouchMove(e.finger, px); break;
            case Type::TouchUp: in.TouchUp(e.finger, px); break;
            // The mouse is where its right button is, and the fingers follow.
            case Type::RightDown: in.SetPointer(px); spread_.Press(in, px); break;
            case Type::RightMove: in.SetPointer(px); spread_.Move(in, px); break;
            case Type::RightUp: in.SetPointer(px); spread_.Release(in, px); break;
            case Type::Accel: in.SetAcceleration(e.vector); break;
            case Type::Gyro: in.SetGyro(true, e.attitude); break;
            case Type::GyroOff: in.SetGyro(false, Quat{}); break;
            case Type::Text: in.AddText(e.text); break;
        }
    }
    return Status::Ok();
}

std::string Replay::FormatLine(const ReplayEvent& e) {
    // Empty for events without a position. A touch or right event needs one before it is written,
    // because its reader refuses a line without it.
    const std::string at = FormatPosition(e.position);
    std::string body;
    switch (e.type) {
        case Type::KeyDown: body = "key down " + std::string(KeyName(e.key)); break;
        case Type::KeyUp: body = "key up " + std::string(KeyName(e.key)); break;
        case Type::PointerDown: body = "pointer down" + at; break;
        case Type::PointerMove: body = "pointer move" + at; break;
        case Type::PointerUp: body = "pointer up" + at; break;
        case Type::TouchDown: body = "touch " + std::to_string(e.finger) + " down" + at; break;
        case Type::TouchMove: body = "touch " + std::to_string(e.finger) + " move" + at; break;
        case Type::TouchUp: body = "touch " + std::to_string(e.finger) + " up" + at; break;
        case Type::RightDown: body = "right down" + at; break;
        case Type::RightMove: body = "right move" + at; break;
        case Type::RightUp: body = "right up" + at; break;
        case Type::Accel: body = "accel " + Num(e.vector.x) + ' ' + Num(e.vector.y) + ' ' + Num(e.vector.z); break;
        case Type::Gyro:
            body = "gyro " + Num(e.attitude.x) + ' ' + Num(e.attitude.y) + ' ' + Num(e.attitude.z) + ' ' +
                   Num(e.attitude.w);
            break;
        case Type::GyroOff: body = "gyro off"; break;
        case Type::Text: body = "text " + Escape(e.text); break;
    }
    return std::to_string(e.frame) + ' ' + body;
}

}  // namespace knack
