#pragma once
// A sphere volume of `_radius` around `_center`; the node's largest scale axis scales the radius.
#include "platform/physics/Collider.h"

namespace sky {

class SphereCollider : public Collider {
 public:
  static void Describe(TypeBuilder<SphereCollider>& t);

  float Radius() const { return _radius; }
  void SetRadius(float radius) {
    _radius = radius;
    Changed();
  }

  ColliderShape ShapeFor(const Vec3& scale) const override;

 private:
  float _radius = 0.5f;
};

}  // namespace sky
