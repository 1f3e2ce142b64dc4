#pragma once
// A box volume: `_size` along the node's local axes, centred on `_center`.
#include "platform/physics/Collider.h"

namespace sky {

class BoxCollider : public Collider {
 public:
  static void Describe(TypeBuilder<BoxCollider>& t);

  /// Full edge lengths in the node's local frame.
  const Vec3& Size() const { return _size; }
  void SetSize(const Vec3& size) {
    _size = size;
    Changed();
  }

  ColliderShape ShapeFor(const Vec3& scale) const override;

 private:
  Vec3 _size{1};
};

}  // namespace sky
