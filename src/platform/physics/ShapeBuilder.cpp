/*
 * Turns collider shape descriptions into Bullet shapes and shares one shape among colliders of
 * equal kind and dimensions. Sizes are raised to a minimum extent, so zero or negative ones still
 * build a solid.
 */
#include "platform/physics/ShapeBuilder.h"

#include <btBulletCollisionCommon.h>

#include "platform/physics/PhysicsBody.h"

namespace sky {

std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      return std::make_unique<btBoxShape>(ToBt(glm::max(s.dims, Vec3(kMinExtent))));
    case ColliderShape::Kind::Sphere:
      return std::make_unique<btSphereShape>(std::max(s.dims.x, kMinExtent));
    case ColliderShape::Kind::Capsule: {
      const float radius = std::max(s.dims.x, kMinExtent);
      // The height in dims.y includes both caps: radius 0.5 and height 2 leave a cylinder of 1,
      // while height 0.8 leaves 0, a sphere.
      const float cylinder = std::max(s.dims.y - 2 * radius, 0.0f);
      switch (static_cast<int>(s.dims.z)) {
        case 0:
          return std::make_unique<btCapsuleShapeX>(radius, cylinder);
        case 2:
          return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
        default:
          return std::make_unique<btCapsuleShape>(radius, cylinder);
      }
    }
  }
  return nullptr;
}

float SmallestHalfExtent(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      return std::max(std::min({s.dims.x, s.dims.y, s.dims.z}), kMinExtent);
    case ColliderShape::Kind::Sphere:
    case ColliderShape::Kind::Capsule:
      return std::max(s.dims.x, kMinExtent);
  }
  return kMinExtent;
}

std::shared_ptr<btCollisionShape> ShapeCache::Shared(const ColliderShape& s) {
  const ShapeKey key{static_cast<int>(s.kind), s.dims.x, s.dims.y, s.dims.z};
  // The cache keeps weak pointers, so a shape dies with its last user and its slot is refilled on
  // the next request.
  std::weak_ptr<btCollisionShape>& slot = _shapes[key];
  if (std::shared_ptr<btCollisionShape> kept = slot.lock()) return kept;
  std::shared_ptr<btCollisionShape> made(MakeShape(s).release());
  slot = made;
  // Expired slots are swept only once the map has doubled since the last sweep, which spreads the
  // cost over many insertions.
  if (_shapes.size() > 2 * _kept) {
    std::erase_if(_shapes, [](const auto& entry) { return entry.second.expired(); });
    _kept = _shapes.size();
  }
  return made;
}

}  // namespace sky
