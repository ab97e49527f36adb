// Vectors, rotations, object transforms and the main camera.
//
// The game plays in the x-y plane. World units: the camera shows 10 units of
// height by default. Rotations are quaternions (x, y, z, w); Euler angles are
// in degrees, applied as a turn about z first, then x, then y, each reported
// in [0, 360).
#pragma once

#include <cmath>
#include <vector>

namespace knack {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    /// This vector scaled to length 1 (zero stays zero).
    Vec2 Normalized() const { float l = Length(); return l > 1e-12f ? Vec2{x / l, y / l} : Vec2{}; }
    static float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: a 2D point is a 3D point at depth 0
    Vec2 xy() const { return {x, y}; }
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    bool operator==(const Vec3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec3 Normalized() const { float l = Length(); return l > 1e-12f ? *this / l : Vec3{}; }
    static float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vec3 Cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
};

/// A rotation. Identity is (0, 0, 0, 1); a * b applies b first, then a.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Quat&) const = default;

    Quat operator*(Quat b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w,
                w * b.w - x * b.x - y * b.y - z * b.z};
    }
    /// Rotates a vector by this rotation.
    Vec3 operator*(Vec3 v) const;
    Quat Inverse() const;
    Quat Normalized() const;
    /// A turn of `degrees` about `axis` (any length but zero).
    static Quat AngleAxis(float degrees, Vec3 axis);
    /// Degrees about z, then x, then y (the game's Euler order).
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
    /// A turn about the depth axis only.
    static Quat FromZ(float degrees) { return AngleAxis(degrees, {0, 0, 1}); }
    /// This rotation as Euler angles in degrees, each in [0, 360).
    Vec3 EulerAngles() const;
    /// The angle in degrees between two rotations, in [0, 180].
    static float Angle(Quat a, Quat b);
};

namespace detail {
/// Where a transform reports that it was written. The physics world hands one
/// to the transform of every object with a body, so that it learns which
/// objects code moved since it last looked without looking at every object:
/// the first write after it looked puts `tag` on `log` and sets `logged`,
/// which the physics world clears when it has placed the body. A copy of a
/// transform starts unwatched.
struct MoveWatch {
    std::vector<void*>* log = nullptr;
    void* tag = nullptr;
    bool logged = false;
    MoveWatch() = default;
    MoveWatch(const MoveWatch&) {}
    MoveWatch& operator=(const MoveWatch&) { return *this; }
    void Stop() {
        log = nullptr;
        tag = nullptr;
        logged = false;
    }
    void Note() {
        if (log && !logged) {
            logged = true;
            log->push_back(tag);
        }
    }
};
}  // namespace detail

/// An object's place in the world: local position, rotation and scale
/// relative to its parent (or to the world when it has none). Every write
/// goes through a setter, which lets the physics world know the object moved.
class Transform {
public:
    const Vec3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; watch_.Note(); }
    const Quat& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quat r) { localRotation_ = r; watch_.Note(); }
    const Vec3& LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; watch_.Note(); }

    /// World position.
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    /// World rotation.
    Quat Rotation() const;
    void SetRotation(Quat world);
    /// World rotation as Euler angles in degrees.
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }
    /// World scale, ignoring rotation of parents (enough for this 2D game).
    Vec3 LossyScale() const;

    /// The object's local axes in world space.
    Vec3 Right() const { return Rotation() * Vec3{1, 0, 0}; }
    Vec3 Up() const { return Rotation() * Vec3{0, 1, 0}; }
    Vec3 Forward() const { return Rotation() * Vec3{0, 0, 1}; }

    /// Moves by `delta`, given in the object's own axes when `local` is true
    /// and in world axes otherwise.
    void Translate(Vec3 delta, bool local = true);
    /// Turns by Euler angles in degrees about the object's own axes.
    void Rotate(Vec3 eulerDeg);
    /// Turns the object so that its up axis points at `target` in the plane.
    void PointUpAt(Vec3 target);

    /// Maps a point from this transform's local space to world space.
    Vec3 LocalToWorld(Vec3 p) const;
    Vec3 WorldToLocal(Vec3 p) const;

    const Transform* Parent() const { return parent_; }

private:
    friend class Object;
    friend class World;
    friend class PhysicsWorld;  // keeps the watch
    void SetParentTransform(const Transform* parent) { parent_ = parent; watch_.Note(); }

    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    const Transform* parent_ = nullptr;
    detail::MoveWatch watch_;
};

/// A pixel rectangle of the game view, origin at the lower-left corner.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 Center() const { return {x + w / 2, y + h / 2}; }
    bool operator==(const Rect&) const = default;
};

/// RGBA colour, each channel in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// The game view's fixed design resolution in pixels (16:9 landscape).
inline constexpr float kViewWidth = 1280;
inline constexpr float kViewHeight = 720;

/// Orthographic projection of a camera placed at `position`, showing
/// 2 * `halfHeight` world units of height over the whole game view.
struct CameraView {
    Vec3 position{};
    float halfHeight = 5;

    /// Game-view pixels (origin lower-left) to world units (depth 0).
    Vec3 ScreenToWorld(Vec2 pixels) const;
    /// World units to game-view pixels.
    Vec2 WorldToScreen(Vec3 world) const;
    /// Viewport coordinates ((0,0) lower-left, (1,1) upper-right) to world.
    Vec3 ViewportToWorld(Vec2 viewport) const;
    /// World units per game-view pixel.
    float UnitsPerPixel() const { return 2 * halfHeight / kViewHeight; }
};

}  // namespace knack
