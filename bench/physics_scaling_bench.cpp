// How a frame's physics grows with the number of bodies, headless, on scenes
// made here: N bodies, for N from 500 to 4,000, in four arrangements
//   - spread: dynamic circles on a grid, apart, floating (no gravity),
//   - resting: dynamic boxes side by side on one long ground,
//   - pile: dynamic circles poured into a walled box, settling on each other,
//   - kinematic: kinematic boxes that a component moves every frame, over
//     a floor of sleeping dynamic boxes,
//   - asking: the spread circles, each asking the physics every frame which
//     objects are at its place (the pointer's hit test, ObjectsAt),
//   - moving: kinematic circles, each moved by code and then asking what is
//     at its place, every frame (the moved bodies not yet placed are many
//     at every question),
// each beside Box2D alone stepping the same bodies (a bare b2World built
// from the same shapes), the cost the engine cannot go below. Printed per
// frame and per body; a linear engine keeps the per-body figure flat and
// its gap to bare Box2D small.
#include <box2d/box2d.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"
#include "platform/declare.h"
#include "platform/physics.h"

using namespace knack;
using Clock_ = std::chrono::steady_clock;

namespace {

/// Slides its object sideways and back every frame (code moving a
/// kinematic body, as the levels' moving platforms do).
class Shuttle : public Component {
public:
    void EveryFrame() override {
        t_ += 1;
        Vec3 p = transform().Position();
        transform().SetPosition({p.x + ((t_ / 30) % 2 == 0 ? 0.01f : -0.01f), p.y, p.z});
    }

private:
    int t_ = 0;
};
const auto kShuttle = Declare<Shuttle>("BenchShuttle");

/// Asks every frame which objects are at its object's place (as a word's
/// Nudge asks on a press and SettleOnDrop on a drop).
class Asker : public Component {
public:
    void EveryFrame() override {
        if (PhysicsService* physics = world().physics()) found += physics->ObjectsAt(transform().Position().xy()).size();
    }
    size_t found = 0;
};
const auto kAsker = Declare<Asker>("BenchAsker");

struct Body {
    float x, y;
    bool circle;      // else a box of side `size`
    float size;       // radius or side
    b2BodyType type;
    float gravityScale = 1;
    bool asks = false;  // has a BenchAsker
};

struct Arrangement {
    const char* name;
    std::vector<Body> bodies{};
};

Arrangement Spread(int n) {
    Arrangement a{"spread"};
    int side = 1;
    while (side * side < n) ++side;
    for (int i = 0; i < n; ++i) a.bodies.push_back({1.5f * static_cast<float>(i % side), 1.5f * static_cast<float>(i / side), true, 0.4f, b2_dynamicBody, 0});
    return a;
}

/// The spread bodies, each asking what is at its place every frame.
Arrangement Asking(int n) {
    Arrangement a = Spread(n);
    a.name = "asking";
    for (Body& b : a.bodies) b.asks = true;
    return a;
}

/// Kinematic circles on the grid, each moved by code, then asking.
Arrangement MovingAndAsking(int n) {
    Arrangement a = Spread(n);
    a.name = "moving";
    for (Body& b : a.bodies) {
        b.type = b2_kinematicBody;
        b.asks = true;
    }
    return a;
}

Arrangement Resting(int n) {
    Arrangement a{"resting"};
    a.bodies.push_back({0.3f * static_cast<float>(n), -1, false, 0, b2_staticBody});  // the ground, sized below
    for (int i = 0; i < n; ++i) a.bodies.push_back({0.6f * static_cast<float>(i), 0.26f, false, 0.5f, b2_dynamicBody});
    return a;
}

Arrangement Pile(int n) {
    Arrangement a{"pile"};
    int across = 60;
    for (int i = 0; i < n; ++i) {
        a.bodies.push_back({0.5f * static_cast<float>(i % across) + 0.1f * static_cast<float>((i / across) % 2), 0.5f * static_cast<float>(i / across), true, 0.2f,
                            b2_dynamicBody});
    }
    return a;
}

Arrangement Kinematic(int n) {
    Arrangement a{"kinematic"};
    a.bodies.push_back({0.3f * static_cast<float>(n), -1, false, 0, b2_staticBody});
    for (int i = 0; i < n / 2; ++i) a.bodies.push_back({0.6f * static_cast<float>(i), 0.26f, false, 0.5f, b2_dynamicBody});
    for (int i = 0; i < n - n / 2; ++i) a.bodies.push_back({0.6f * static_cast<float>(i), 3.0f, false, 0.5f, b2_kinematicBody});
    return a;
}

/// The ground's and the pile's walls' sizes, from the bodies they carry.
float Width(const Arrangement& a) {
    float w = 0;
    for (const Body& b : a.bodies) w = std::max(w, b.x);
    return w + 2;
}

std::string SceneText(const Arrangement& a) {
    std::string out = "{\"objects\": [\n";
    float width = Width(a);
    bool walls = std::string(a.name) == "pile";
    if (walls) {
        out += "{\"id\": \"floor\", \"position\": [" + std::to_string(width / 2 - 1) +
               ", -1], \"components\": [{\"type\": \"BoxCollider\", \"size\": [" + std::to_string(width) + ", 1]}]},\n";
        out += "{\"id\": \"left\", \"position\": [-1.5, 20], \"components\": [{\"type\": \"BoxCollider\", \"size\": [1, 44]}]},\n";
        out += "{\"id\": \"right\", \"position\": [" + std::to_string(width - 0.5f) +
               ", 20], \"components\": [{\"type\": \"BoxCollider\", \"size\": [1, 44]}]},\n";
    }
    int i = 0;
    for (const Body& b : a.bodies) {
        if (i++) out += ",\n";
        out += "{\"id\": \"b" + std::to_string(i) + "\", \"position\": [" + std::to_string(b.x) + ", " + std::to_string(b.y) + "], \"components\": [";
        if (b.type == b2_staticBody) {
            out += "{\"type\": \"BoxCollider\", \"size\": [" + std::to_string(width) + ", 1]}]}";
            continue;
        }
        out += std::string("{\"type\": \"RigidBody\", \"bodyType\": \"") +
               (b.type == b2_kinematicBody ? "kinematic" : "dynamic") +
               "\", \"gravityScale\": " + std::to_string(b.gravityScale) + "}, ";
        if (b.type == b2_kinematicBody) out += "{\"type\": \"BenchShuttle\"}, ";
        if (b.asks) out += "{\"type\": \"BenchAsker\"}, ";
        out += b.circle ? "{\"type\": \"CircleCollider\", \"radius\": " + std::to_string(b.size) + "}"
                        : "{\"type\": \"BoxCollider\", \"size\": [" + std::to_string(b.size) + ", " +
                              std::to_string(b.size) + "]}";
        out += "]}";
    }
    return out + "\n]}\n";
}

constexpr int kSettle = 120;
constexpr int kFrames = 120;

/// Microseconds per frame of the engine on the arrangement's scene.
double EngineUs(const Arrangement& a, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "scenes");
    // The game's build list names its scenes; each is empty but this one.
    std::string list = "{\"scenes\": [\"Menu\"";
    std::ofstream(dir / "scenes" / "Menu.json") << "{\"objects\": []}";
    for (int i = 1; i <= 20; ++i) {
        list += ", \"" + std::to_string(i) + "\"";
        std::ofstream(dir / "scenes" / (std::to_string(i) + ".json")) << "{\"objects\": []}";
    }
    std::ofstream(dir / "scenes" / "LAST.json") << "{\"objects\": []}";
    std::ofstream(dir / "scenes" / "build.json") << list << ", \"LAST\"]}";
    std::ofstream(dir / "scenes" / "bench.json") << SceneText(a);
    Options o;
    o.headless = true;
    o.scene = "bench";
    o.scenesDir = (dir / "scenes").string();
    o.storeDir = (dir / "store").string();
    Engine e(o);
    e.log().SetEcho(false);
    if (Status st = e.Start(); !st) {
        std::fprintf(stderr, "cannot start: %s\n", st.message().c_str());
        std::exit(1);
    }
    for (int i = 0; i < kSettle; ++i) e.Frame();
    auto t0 = Clock_::now();
    for (int i = 0; i < kFrames; ++i) e.Frame();
    return std::chrono::duration<double, std::micro>(Clock_::now() - t0).count() / kFrames;
}

/// Microseconds per step of a bare Box2D world with the same bodies; the
/// kinematic ones are moved by velocity, as Box2D would have it.
double BareUs(const Arrangement& a) {
    b2World w(b2Vec2(0, -9.81f));
    float width = Width(a);
    auto box = [&](b2BodyType type, float x, float y, float hw, float hh, float gravity) {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x, y);
        def.gravityScale = gravity;
        b2Body* b = w.CreateBody(&def);
        b2PolygonShape s;
        s.SetAsBox(hw, hh);
        b->CreateFixture(&s, 1);
        return b;
    };
    if (std::string(a.name) == "pile") {
        box(b2_staticBody, width / 2 - 1, -1, width / 2, 0.5f, 1);
        box(b2_staticBody, -1.5f, 20, 0.5f, 22, 1);
        box(b2_staticBody, width - 0.5f, 20, 0.5f, 22, 1);
    }
    std::vector<b2Body*> kinematic;
    for (const Body& b : a.bodies) {
        if (b.type == b2_staticBody) {
            box(b2_staticBody, b.x, b.y, width / 2, 0.5f, 1);
        } else if (b.circle) {
            b2BodyDef def;
            def.type = b.type;
            def.position.Set(b.x, b.y);
            def.gravityScale = b.gravityScale;
            b2Body* body = w.CreateBody(&def);
            b2CircleShape s;
            s.m_radius = b.size;
            body->CreateFixture(&s, 1);
            if (b.type == b2_kinematicBody) kinematic.push_back(body);
        } else {
            b2Body* body = box(b.type, b.x, b.y, b.size / 2, b.size / 2, b.gravityScale);
            if (b.type == b2_kinematicBody) kinematic.push_back(body);
        }
    }
    int t = 0;
    auto step = [&] {
        ++t;
        for (b2Body* k : kinematic) k->SetLinearVelocity({(t / 30) % 2 == 0 ? 0.6f : -0.6f, 0});
        w.Step(1.0f / 60, 8, 3);
    };
    for (int i = 0; i < kSettle; ++i) step();
    auto t0 = Clock_::now();
    for (int i = 0; i < kFrames; ++i) step();
    return std::chrono::duration<double, std::micro>(Clock_::now() - t0).count() / kFrames;
}

}  // namespace

// With `NAME N` (an arrangement and a count), runs only that one: for a
// profiler.
int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    int onlyN = argc > 2 ? std::atoi(argv[2]) : 0;
    auto root = std::filesystem::temp_directory_path() / "knack-physics-scaling-bench";
    std::filesystem::remove_all(root);
    std::printf("%-10s %6s %12s %12s %14s %14s %8s\n", "bodies", "N", "engine us", "box2d us", "engine ns/body",
                "box2d ns/body", "engine/box2d");
    int made = 0;
    for (Arrangement (*make)(int) : {Spread, Resting, Pile, Kinematic, Asking, MovingAndAsking}) {
        for (int n : {500, 1000, 2000, 4000}) {
            Arrangement a = make(n);
            if (!only.empty() && (only != a.name || n != onlyN)) continue;
            double engine = EngineUs(a, root / std::to_string(made++));
            double bare = BareUs(a);
            std::printf("%-10s %6d %12.0f %12.0f %14.0f %14.0f %8.2f\n", a.name, n, engine, bare, engine * 1000 / n,
                        bare * 1000 / n, engine / bare);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(root);
}
