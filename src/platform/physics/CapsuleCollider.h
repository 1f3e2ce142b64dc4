#pragma once
// A capsule volume: a cylinder with hemispherical ends, `_height` long in total (ends included)
// along the local axis `_direction`, of `_radius`, centred on `_center`.
#include "platform/physics/Collider.h"

namespace sky {

enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

class CapsuleCollider : public Collider {
 public:
  static void Describe(TypeBuilder<CapsuleCollider>& t);

  float Radius() const { return _radius; }
  void SetRadius(float radius) {
    _radius = radius;
    Changed();
  }
  /// Total length along the axis; a height below twice the radius gives a sphere.
  float Height() const { return _height; }
  void SetHeight(float height) {
    _height = height;
    Changed();
  }
  CapsuleDirection Direction() const { return _direction; }
  void SetDirection(CapsuleDirection direction) {
    _direction = direction;
    Changed();
  }

  ColliderShape ShapeFor(const Vec3& scale) const override;

 private:
  float _radius = 0.5f;
  float _height = 2.0f;
  CapsuleDirection _direction = CapsuleDirection::Y;
};

}  // namespace sky
