// What objects draw: a filled shape, an emoji glyph or a text (Sprite), line
// renderers, particle systems, and the animator that changes what its object
// draws as its bool parameters change. These are the model; the engine's
// renderer draws them in layer order, user interface on top.
// Classes: Sprite, LineRenderer, ParticleSystem, Animator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene.h"

namespace knack {

/// What a Sprite draws (scene files write the names in lower case: "rect",
/// "circle", "roundbox", "polygon", "emoji", "text").
enum class SpriteShape : uint8_t { Rect, Circle, RoundBox, Polygon, Emoji, Text };

/// How a ParticleSystem's particles start, fall and look (scene files:
/// "burst", "rain", "blood", "sparks", "confetti", "smoke").
enum class ParticlePreset : uint8_t { Burst, Rain, Blood, Sparks, Confetti, Smoke };

/// An object's picture, centred on its position, turned and scaled with it.
class Sprite : public Component {
public:
    SpriteShape shape = SpriteShape::Rect;
    Vec2 size{1, 1};             ///< world units (the emoji's or text's height is size.y)
    Color color{1, 1, 1, 1};     ///< fill, or the tint of an emoji; alpha is opacity
    std::string emoji;           ///< for Emoji: the glyph, e.g. "🚪"
    std::string text;            ///< for Text
    std::vector<Vec2> points;    ///< for Polygon: corners in local units
    float cornerRadius = 0.15f;  ///< for RoundBox, world units
    int layer = 0;               ///< higher layers are drawn over lower ones
    bool flipX = false;          ///< mirror left-right (a character facing left)
};

/// A polyline of world points drawn with a width (the drawn lines of level 2).
class LineRenderer : public Component {
public:
    std::vector<Vec3> points;    ///< world units
    float width = 0.1f;          ///< world units
    Color color{1, 1, 1, 1};
    int layer = 0;

    void SetPoints(std::vector<Vec3> p) { points = std::move(p); }
    void AddPoint(Vec3 p) { points.push_back(p); }
    int PointCount() const { return static_cast<int>(points.size()); }
};

/// A simple particle effect that plays and stops. The engine simulates and
/// draws the particles; the model holds the settings and the playing state.
class ParticleSystem : public Component {
public:
    ParticlePreset preset = ParticlePreset::Burst;
    Color color{1, 1, 1, 1};
    float rate = 40;              ///< particles per second while playing (bursts emit once)
    float size = 0.12f;           ///< world units
    float speed = 3;              ///< world units per second
    float lifetime = 1.2f;        ///< seconds
    Vec2 area{0.2f, 0.2f};        ///< emission area, world units
    bool playOnStart = false;
    bool loop = true;
    int layer = 5;

    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    /// How many times Play was called (each call fires a new burst).
    int PlayCount() const { return plays_; }
    void Created() override;

private:
    bool playing_ = false;
    int plays_ = 0;
};

/// Bool parameters, named states, and transitions written as short rules:
///   "Idle -> Walk if Walk", "Walk -> Idle if !Walk", "any -> Jump if Jump",
///   "Land -> Idle after 0.2"
/// Each state may change what the object's Sprite draws (emoji, colour,
/// rotation in degrees, vertical squash) and slide the object at a steady
/// speed (its body follows). The first state is the start state.
class Animator : public Component {
public:
    std::vector<std::string> states;       ///< state names; the first is where it starts
    std::vector<std::string> stateEmoji;   ///< per state: the glyph ("" keeps the sprite's own)
    std::vector<std::string> stateColor;   ///< per state: "#rrggbb[aa]" ("" keeps it)
    std::vector<float> stateRotation;      ///< per state: degrees added to the sprite's turn
    std::vector<float> stateSquash;        ///< per state: vertical scale factor (1: none)
    std::vector<Vec2> stateMove;           ///< per state: world units per second the object slides while in it
    std::vector<std::string> transitions;  ///< rules, checked in order every frame
    bool enabledOnStart = true;

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    /// The current state's name ("" when there are no states).
    const std::string& CurrentState() const;
    bool IsInState(const std::string& name) const { return CurrentState() == name; }
    /// Seconds spent in the current state.
    float StateTime() const { return stateTime_; }
    /// Switches to a state at once (true when it exists).
    bool Play(const std::string& state);

    /// The look the current state asks for (the renderer reads these).
    const std::string& CurrentEmoji() const;
    bool CurrentColor(Color& out) const;
    float CurrentRotation() const;
    float CurrentSquash() const;

    void Created() override;
    void EveryFrame() override;

    struct Rule {
        int from = -1;          ///< -1: any state
        int to = 0;
        std::string param;      ///< "" when the rule waits for time
        size_t slot = 0;        ///< where the parameter is kept
        bool value = true;
        float after = -1;       ///< seconds in the state; -1 when the rule tests a parameter
    };
    /// Parses the rules; returns "" or a message naming the bad rule.
    std::string Compile();

private:
    void Enter(int state);
    /// The index of the parameter `name`, kept (false) from now on if new.
    size_t Slot(std::string_view name);
    /// Parameters by name. A character sets a handful every frame, so a
    /// short list searched in order beats a tree of strings.
    struct Param {
        std::string name;
        bool value = false;
    };
    std::vector<Param> params_;
    std::vector<Rule> rules_;
    int current_ = 0;
    float stateTime_ = 0;
    bool compiled_ = false;
};

}  // namespace knack
