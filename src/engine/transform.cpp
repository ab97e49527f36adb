/*
 * Quaternion rotations, nested transforms, and the mapping between view pixels and world
 * positions. World position, rotation and scale are worked out on each call by recursing up the
 * parents, so a parent's move shows in its children at once. The world setters go the other way:
 * they convert their argument into the parent's frame and pass it to the local setters.
 */
#include "platform/transform.h"

#include <algorithm>
#include <numbers>

namespace knack {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

float Wrap360(float deg) {
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 below.
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // fmod can return 360 for tiny negative inputs after the addition.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

Vec3 Quat::operator*(Vec3 v) const {
    // v' = q v q^-1, expanded.
    Vec3 u{x, y, z};
    // This short form holds only for a quaternion of unit length.
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * w + Vec3::Cross(u, t);
}

Quat Quat::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n <= 0) return {};
    // Dividing by the squared length makes this a true inverse for quaternions that are not of
    // unit length too.
    return {-x / n, -y / n, -z / n, w / n};
}

Quat Quat::Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= 1e-12f) return {};
    return {x / n, y / n, z / n, w / n};
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.Normalized();
    float h = degrees * kDeg * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // z is applied first, then x, then y: q = qy * qx * qz.
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Vec3 Quat::EulerAngles() const {
    // Inverse of q = qy * qx * qz via the rotation matrix.
    Quat q = Normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float m12 = 2 * (yz - wx);  // row 1, column 2
    // m12 is -sin(x); rounding can push it just past 1, where asin would give NaN.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    // Near 90 degrees of x, both arguments of each atan2 below shrink towards zero and the angles
    // become noise.
    if (std::abs(sx) < 0.9999f) {
        ey = std::atan2(2 * (xz + wy), 1 - 2 * (xx + yy));
        ez = std::atan2(2 * (xy + wz), 1 - 2 * (xx + zz));
    } else {
        // Gimbal lock: put the whole turn into y.
        ey = std::atan2(-2 * (xz - wy), 1 - 2 * (yy + zz));
        // Only y - z (at x = 90) or y + z (at x = -90) is recoverable: Euler(90, 50, 20) reads
        // back as about (90, 30, 0).
        ez = 0;
    }
    return {Wrap360(ex / kDeg), Wrap360(ey / kDeg), Wrap360(ez / kDeg)};
}

float Quat::Angle(Quat a, Quat b) {
    Quat an = a.Normalized(), bn = b.Normalized();
    // q and -q are the same turn, so abs picks the shorter way and the result stays within 0 to
    // 180.
    float d = std::abs(an.x * bn.x + an.y * bn.y + an.z * bn.z + an.w * bn.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) / kDeg;
}

Vec3 Transform::Position() const {
    return parent_ ? parent_->LocalToWorld(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 world) {
    SetLocalPosition(parent_ ? parent_->WorldToLocal(world) : world);
}

Quat Transform::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quat world) {
    SetLocalRotation(parent_ ? parent_->Rotation().Inverse() * world : world);
}

Vec3 Transform::LossyScale() const {
    Vec3 s = localScale_;
    if (parent_) {
        // Multiplied axis by axis without regard to rotation, so it is inexact for a turned child
        // of an unevenly scaled parent.
        Vec3 p = parent_->LossyScale();
        s = {s.x * p.x, s.y * p.y, s.z * p.z};
    }
    return s;
}

void Transform::Translate(Vec3 delta, bool local) {
    Vec3 worldDelta = local ? Rotation() * delta : delta;
    SetPosition(Position() + worldDelta);
}

void Transform::Rotate(Vec3 eulerDeg) {
    // Multiplying on the right turns about the object's own axes; normalizing stops rounding
    // errors from building up over repeated calls.
    SetLocalRotation((localRotation_ * Quat::Euler(eulerDeg)).Normalized());
}

void Transform::PointUpAt(Vec3 target) {
    Vec3 d = target - Position();
    if (d.x == 0 && d.y == 0) return;
    // atan2 measures from +x while the object points along +y: a target straight above gives 90 -
    // 90 = 0.
    float deg = std::atan2(d.y, d.x) / kDeg - 90.0f;
    SetRotation(Quat::FromZ(deg));
}

Vec3 Transform::LocalToWorld(Vec3 p) const {
    Vec3 scaled{p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
    Vec3 local = localRotation_ * scaled + localPosition_;
    return parent_ ? parent_->LocalToWorld(local) : local;
}

Vec3 Transform::WorldToLocal(Vec3 p) const {
    Vec3 inParent = parent_ ? parent_->WorldToLocal(p) : p;
    // Undoes LocalToWorld in reverse order: offset, rotation, then scale.
    Vec3 r = localRotation_.Inverse() * (inParent - localPosition_);
    // An axis scaled to zero has lost its coordinate, so 0 stands in for a division by zero.
    auto safe = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    return {safe(r.x, localScale_.x), safe(r.y, localScale_.y), safe(r.z, localScale_.z)};
}

Vec3 CameraView::ScreenToWorld(Vec2 px) const {
    float upp = UnitsPerPixel();
    // The middle pixel of the view maps to the camera's own x and y.
    return {position.x + (px.x - kViewWidth / 2) * upp, position.y + (px.y - kViewHeight / 2) * upp, 0};
}

Vec2 CameraView::WorldToScreen(Vec3 w) const {
    float upp = UnitsPerPixel();
    return {(w.x - position.x) / upp + kViewWidth / 2, (w.y - position.y) / upp + kViewHeight / 2};
}

Vec3 CameraView::ViewportToWorld(Vec2 v) const {
    return ScreenToWorld({v.x * kViewWidth, v.y * kViewHeight});
}

}  // namespace knack
