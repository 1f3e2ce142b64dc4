#pragma once
// Math types and the coordinate conventions: y up, z forward, x right; Euler angles in degrees,
// applied about z, then x, then y (q = qy * qx * qz).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sky {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

inline constexpr Quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

/// Rotation from Euler angles in degrees (z first, then x, then y).
Quat EulerToQuat(const Vec3& degrees);
/// Euler angles in degrees, each in [0, 360), of a rotation; the inverse of EulerToQuat.
Vec3 QuatToEuler(const Quat& q);
/// Rotation of `degrees` about `axis` (need not be unit length).
Quat AngleAxis(float degrees, const Vec3& axis);
/// Length of v with its y component set to 0.
float HorizontalLength(const Vec3& v);
/// v / |v|, or zero for a zero vector.
Vec3 SafeNormalize(const Vec3& v);

}  // namespace sky
