/*
 * Describes a box's fields and computes its scaled shape.
 */
#include "platform/physics/BoxCollider.h"

#include <glm/common.hpp>

namespace sky {

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  DescribeCollider(t);
  t.Field("_size", &BoxCollider::_size);
}

ColliderShape BoxCollider::ShapeFor(const Vec3& scale) const {
  // Half extents, kept positive under mirroring: size 2 at scale -3 gives 3.
  return {ColliderShape::Kind::Box, glm::abs(_size * scale) * 0.5f};
}

}  // namespace sky
