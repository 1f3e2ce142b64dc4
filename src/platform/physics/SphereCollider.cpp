/*
 * Exposes the radius beside the shared collider fields and builds a scaled sphere shape.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace sky {

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  DescribeCollider(t);
  t.Field("_radius", &SphereCollider::_radius, Range(0, 10000));
}

ColliderShape SphereCollider::ShapeFor(const Vec3& scale) const {
  // Absolute values keep mirrored scales positive: (1, -3, 2) gives 3, so radius 0.5 becomes 1.5.
  const float s = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
  return {ColliderShape::Kind::Sphere, Vec3(std::abs(_radius) * s, 0, 0)};
}

}  // namespace sky
