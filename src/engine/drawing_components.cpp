// The drawing components of platform/drawing.h and their scene declarations:
// the drawing model of sprites, lines, particle settings and the animator's
// state machine. Classes: Sprite, LineRenderer, ParticleSystem, Animator.
// How they look on screen is render.cpp; moving particles, particles.cpp.
#include <sstream>

#include "platform/declare.h"
#include "platform/drawing.h"

namespace knack {

// Counts even when already playing, so a repeated call still changes plays_ while playing_ stays
// true.
void ParticleSystem::Play() {
    playing_ = true;
    ++plays_;
}
void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Created() {
    if (playOnStart) Play();
}

// Gives the parameter's index, adding it as false when new. Compile stores these indexes in its
// rules, so entries in params_ must not be removed or reordered afterwards.
size_t Animator::Slot(std::string_view name) {
    for (size_t i = 0; i < params_.size(); ++i) {
        if (params_[i].name == name) return i;
    }
    params_.push_back(Param{std::string(name), false});
    return params_.size() - 1;
}

// A name that no transition mentions is added too, and GetBool can read it back.
void Animator::SetBool(std::string_view name, bool value) { params_[Slot(name)].value = value; }

// Searches by itself because Slot may add an entry: asking for an unknown name gives false and
// leaves params_ alone.
bool Animator::GetBool(std::string_view name) const {
    for (const Param& p : params_) {
        if (p.name == name) return p.value;
    }
    return false;
}

// The empty string is static so that the returned reference outlives the call.
const std::string& Animator::CurrentState() const {
    static const std::string none;
    if (current_ < 0 || current_ >= static_cast<int>(states.size())) return none;
    return states[static_cast<size_t>(current_)];
}

// An unknown name changes nothing and gives false. Playing the current state again restarts its
// time; of two states with the same name the first is taken.
bool Animator::Play(const std::string& state) {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] == state) {
            Enter(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// Does no range check. Resetting the time makes an "after" rule count from the moment of entry.
void Animator::Enter(int state) {
    current_ = state;
    stateTime_ = 0;
}

// A negative current_ turns into a huge size_t, so the one comparison covers both no state and a
// list shorter than states. The colour, rotation, squash and move lookups rely on the same cast.
const std::string& Animator::CurrentEmoji() const {
    static const std::string none;
    size_t i = static_cast<size_t>(current_);
    return i < stateEmoji.size() ? stateEmoji[i] : none;
}

// Reads "#RRGGBB" with an optional alpha pair: "#ff8000" gives 1, about 0.502, 0 and alpha 1. On
// false, out is untouched and the caller keeps its own colour.
bool Animator::CurrentColor(Color& out) const {
    size_t i = static_cast<size_t>(current_);
    if (i >= stateColor.size() || stateColor[i].size() < 7 || stateColor[i][0] != '#') return false;
    auto hex = [&](size_t at) { return static_cast<float>(std::stoi(stateColor[i].substr(at, 2), nullptr, 16)) / 255.0f; };
    out = Color{hex(1), hex(3), hex(5), stateColor[i].size() >= 9 ? hex(7) : 1.0f};
    return true;
}

float Animator::CurrentRotation() const {
    size_t i = static_cast<size_t>(current_);
    return i < stateRotation.size() ? stateRotation[i] : 0.0f;
}

float Animator::CurrentSquash() const {
    size_t i = static_cast<size_t>(current_);
    return i < stateSquash.size() ? stateSquash[i] : 1.0f;
}

// Turns the transition texts into rules_, in their order, and gives an empty string or the message
// for the first bad one. Names become indexes here, so EveryFrame compares no strings.
std::string Animator::Compile() {
    rules_.clear();
    auto find = [&](const std::string& n) {
        for (size_t i = 0; i < states.size(); ++i) {
            if (states[i] == n) return static_cast<int>(i);
        }
        // Not -1, which marks a rule that starts from "any".
        return -2;
    };
    for (const std::string& text : transitions) {
        std::istringstream in(text);
        std::string from, arrow, to, kind, cond;
        in >> from >> arrow >> to >> kind >> cond;
        // Catches a sixth word: "A -> B if Go now" is refused rather than read as "if Go".
        std::string extra;
        in >> extra;
        auto bad = [&](const std::string& why) { return "transition '" + text + "': " + why; };
        if (arrow != "->" || to.empty() || cond.empty() || !extra.empty() || (kind != "if" && kind != "after")) {
            return bad("write it as 'From -> To if Param', 'From -> To if !Param' or 'From -> To after SECONDS'");
        }
        Rule r;
        r.from = from == "any" ? -1 : find(from);
        r.to = find(to);
        if (r.from == -2) return bad("no state '" + from + "'");
        if (r.to < 0) return bad("no state '" + to + "'");
        if (kind == "if") {
            // "!Open" is stored as parameter "Open" with wanted value false, "Open" as the same
            // parameter with true.
            r.value = cond[0] != '!';
            r.param = r.value ? cond : cond.substr(1);
            if (r.param.empty()) return bad("the parameter name is missing");
            r.slot = Slot(r.param);
        } else {
            try {
                size_t used = 0;
                r.after = std::stof(cond, &used);
                // stof stops at the first character it can't use: "0.2s" reads 0.2 with 3 of 4
                // characters used, so it is refused. A negative time is refused too, since
                // EveryFrame takes after >= 0 as the mark of a timed rule. The throw shares the
                // catch with stof's own errors.
                if (used != cond.size() || r.after < 0) throw std::invalid_argument("");
            } catch (const std::exception&) {
                return bad("'after' needs seconds, as in 'after 0.2'");
            }
        }
        rules_.push_back(r);
    }
    compiled_ = true;
    return "";
}

// Starts in the first state. With no states the index is still 0, and the lookups fall back to
// their neutral values.
void Animator::Created() {
    if (!compiled_) Compile();
    Enter(0);
}

// Time moves on first, then the state held at the start of the frame moves the object, and only
// then may a rule change the state. A new state's own movement therefore begins on the next frame.
void Animator::EveryFrame() {
    stateTime_ += time().deltaTime;
    if (size_t i = static_cast<size_t>(current_); i < stateMove.size() && !(stateMove[i] == Vec2{})) {
        transform().Translate(Vec3{stateMove[i] * time().deltaTime}, false);
    }
    // At most one transition a frame, the first rule that holds.
    for (const Rule& r : rules_) {
        if (r.from != -1 && r.from != current_) continue;
        // Without this, an "any" rule whose condition stays true would enter its target again on
        // every frame, and the state's time would never grow.
        if (r.from == -1 && r.to == current_) continue;
        // With "after 0.25" and frames of 0.125 s, the rule holds on the second frame after entry.
        bool holds = r.after >= 0 ? stateTime_ >= r.after : params_[r.slot].value == r.value;
        if (holds) {
            Enter(r.to);
            // The order of transitions is their priority; a later rule that also holds is tested
            // again next frame, against the new state.
            break;
        }
    }
}

namespace {
const auto kSprite = Declare<Sprite>("Sprite")
    .Field("shape", &Sprite::shape,
           {{"rect", SpriteShape::Rect}, {"circle", SpriteShape::Circle}, {"roundbox", SpriteShape::RoundBox},
            {"polygon", SpriteShape::Polygon}, {"emoji", SpriteShape::Emoji}, {"text", SpriteShape::Text}})
    .Field("size", &Sprite::size)
    .Field("color", &Sprite::color)
    .Field("emoji", &Sprite::emoji)
    .Field("text", &Sprite::text)
    .Field("points", &Sprite::points)
    .Field("cornerRadius", &Sprite::cornerRadius)
    .Field("layer", &Sprite::layer)
    .Field("flipX", &Sprite::flipX)
    .Check([](const Sprite& s) -> std::string {
        // Fewer than three points enclose no area.
        if (s.shape == SpriteShape::Polygon && s.points.size() < 3) return "a polygon needs at least 3 points";
        if (s.shape == SpriteShape::Emoji && s.emoji.empty()) return "an emoji sprite needs its \"emoji\"";
        return "";
    });

const auto kLine = Declare<LineRenderer>("LineRenderer")
    .Field("points", &LineRenderer::points)
    .Field("width", &LineRenderer::width)
    .Field("color", &LineRenderer::color)
    .Field("layer", &LineRenderer::layer);

const auto kParticles = Declare<ParticleSystem>("ParticleSystem")
    .Field("preset", &ParticleSystem::preset,
           {{"burst", ParticlePreset::Burst}, {"rain", ParticlePreset::Rain}, {"blood", ParticlePreset::Blood},
            {"sparks", ParticlePreset::Sparks}, {"confetti", ParticlePreset::Confetti},
            {"smoke", ParticlePreset::Smoke}})
    .Field("color", &ParticleSystem::color)
    .Field("rate", &ParticleSystem::rate)
    .Field("size", &ParticleSystem::size)
    .Field("speed", &ParticleSystem::speed)
    .Field("lifetime", &ParticleSystem::lifetime)
    .Field("area", &ParticleSystem::area)
    .Field("playOnStart", &ParticleSystem::playOnStart)
    .Field("loop", &ParticleSystem::loop)
    .Field("layer", &ParticleSystem::layer)
    .Op("Play", &ParticleSystem::Play)
    .Op("Stop", &ParticleSystem::Stop);

const auto kAnimator = Declare<Animator>("Animator")
    .Field("states", &Animator::states)
    .Field("stateEmoji", &Animator::stateEmoji)
    .Field("stateColor", &Animator::stateColor)
    .Field("stateRotation", &Animator::stateRotation)
    .Field("stateSquash", &Animator::stateSquash)
    .Field("stateMove", &Animator::stateMove)
    .Field("transitions", &Animator::transitions)
    .Check([](const Animator& a) -> std::string {
        // Compile rewrites rules_ and may add parameters, so the check runs it on a copy and
        // leaves the declared component unchanged. Its message is passed on here, while Created
        // drops it.
        Animator copy = a;
        return copy.Compile();
    });
}  // namespace

}  // namespace knack
