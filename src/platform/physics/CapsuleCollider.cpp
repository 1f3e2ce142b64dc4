/*
 * Describes a capsule's fields and fits its shape to a scale.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

namespace sky {

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  DescribeCollider(t);
  t.Field("_radius", &CapsuleCollider::_radius, Range(0, 10000))
      .Field("_height", &CapsuleCollider::_height, Range(0, 10000))
      .Field("_direction", &CapsuleCollider::_direction);
}

ColliderShape CapsuleCollider::ShapeFor(const Vec3& scale) const {
  int axis = static_cast<int>(_direction);
  if (axis < 0 || axis > 2) axis = 1;  // a bad value read from data: the default axis
  const Vec3 s = glm::abs(scale);
  const float along = s[axis];
  // The cross-section stays round, so the larger sideways scale wins; for axis 2 the indices wrap
  // to 0 and 1.
  const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  const float radius = std::abs(_radius) * across;
  // Never shorter than both end caps: radius 0.5 with height 0.6 gives 1, a sphere.
  const float height = std::max(std::abs(_height) * along, 2 * radius);
  // Packs radius, total height and axis index, not extents.
  return {ColliderShape::Kind::Capsule, Vec3(radius, height, static_cast<float>(axis))};
}

}  // namespace sky
