/*
 * Converts between Euler angles in degrees and quaternions, with the same y, x, z factor order
 * both ways, and adds a few vector helpers.
 */
#include "platform/core/Math.h"

#include <cmath>
#include <glm/gtx/euler_angles.hpp>

namespace sky {

Quat EulerToQuat(const Vec3& d) {
  const Vec3 r = glm::radians(d);
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

static float Wrap360(float deg) {
  float w = std::fmod(deg, 360.0f);
  // fmod keeps the sign, so -90 is still -90 here and becomes 270.
  if (w < 0) w += 360.0f;
  // A tiny negative angle plus 360 can round to 360 itself; this keeps the result below 360 and
  // reads such noise as 0.
  if (w >= 359.9995f) w = 0.0f;
  return w;
}

Vec3 QuatToEuler(const Quat& q) {
  const glm::mat4 m = glm::mat4_cast(glm::normalize(q));
  float y = 0, x = 0, z = 0;
  glm::extractEulerAngleYXZ(m, y, x, z);
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(glm::radians(degrees), SafeNormalize(axis)); }

float HorizontalLength(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

Vec3 SafeNormalize(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-12f ? v / len : Vec3(0);
}

}  // namespace sky
