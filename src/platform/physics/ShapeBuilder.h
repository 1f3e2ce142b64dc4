#pragma once
// The Bullet shapes colliders are built with: one per distinct primitive, shared.
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <tuple>

#include "platform/physics/Collider.h"

namespace sky {

// Smallest extent a shape is built with: degenerate sizes from data must not reach Bullet.
constexpr float kMinExtent = 1e-4f;
// Relative size change below which a shape counts as unchanged (see SameSize).
constexpr float kSizeTolerance = 1e-5f;

/// A new Bullet shape for the primitive, with every extent at least kMinExtent.
std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s);

// The same shape for the simulation: sizes equal but for rounding. A node's world scale comes from
// the lengths of its matrix's axes, which a rotation alone leaves a unit in the last place off 1;
// rebuilding the body for that would drop its contacts and re-add it every step it turns.
inline bool SameSize(const ColliderShape& a, const ColliderShape& b) {
  if (a == b) return true;  // almost always
  if (a.kind != b.kind) return false;
  for (int i = 0; i < 3; ++i) {
    const float x = a.dims[i], y = b.dims[i];
    if (!(std::abs(x - y) <= kSizeTolerance * std::max(std::abs(x), std::abs(y)))) return false;
  }
  return true;
}

/// Half the smallest extent: how far a dynamic body may move in a step before sweeping kicks in.
float SmallestHalfExtent(const ColliderShape& s);

// One Bullet shape per distinct primitive: a level's volumes mostly share a few sizes, and Bullet
// keeps no per-body state in a shape.
class ShapeCache {
 public:
  std::shared_ptr<btCollisionShape> Shared(const ColliderShape& s);

 private:
  using ShapeKey = std::tuple<int, float, float, float>;
  std::map<ShapeKey, std::weak_ptr<btCollisionShape>> _shapes;
  std::size_t _kept = 16;
};

}  // namespace sky
