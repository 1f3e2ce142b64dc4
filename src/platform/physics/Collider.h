#pragma once
// Base of the collider components: a volume on its node, solid or a trigger. Trigger volumes raise
// OnTriggerEnter on the components of both nodes when another volume starts to overlap them;
// solid colliders stop rigid bodies. A collider on a node without a Rigidbody is static until its
// node moves, and from then on kinematic (it follows its node). See PhysicsWorld.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class PhysicsWorld;
class Rigidbody;
struct PhysicsBody;

/// The primitive a collider describes, in world units (node scale applied).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule };
  Kind kind = Kind::Box;
  /// Box: half extents. Sphere: x = radius. Capsule: x = radius, y = total height, z = axis (0, 1, 2).
  Vec3 dims{0};
  bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  void Awake() override;
  void OnDestroy() override;

  bool IsTrigger() const { return _isTrigger; }
  /// Takes effect at the next physics step; a trigger that turns solid stops raising trigger events.
  void SetTrigger(bool trigger) {
    _isTrigger = trigger;
    Changed();
  }
  /// Centre of the volume in the node's local frame.
  const Vec3& Center() const { return _center; }
  void SetCenter(const Vec3& center) {
    _center = center;
    Changed();
  }

  /// The Rigidbody on this collider's node, if any.
  Rigidbody* AttachedRigidbody() const;

  /// The volume with the node's lossy scale `scale` applied (sizes are taken by absolute value).
  virtual ColliderShape ShapeFor(const Vec3& scale) const = 0;
  /// Moves on with every change made through a setter (shape, centre, trigger), so that what is
  /// worked out from them can be kept until then.
  std::uint64_t SettingsVersion() const { return _settingsVersion; }

 protected:
  /// After a setter: the physics world looks at this collider again at its next step (a resting
  /// volume is otherwise left alone).
  void Changed();

  /// Declares the fields every collider shares; concrete colliders call it from their Describe.
  template <class T>
  static void DescribeCollider(TypeBuilder<T>& t) {
    t.Field("_isTrigger", static_cast<bool T::*>(&Collider::_isTrigger))
        .Field("_center", static_cast<Vec3 T::*>(&Collider::_center));
  }

  bool _isTrigger = false;
  Vec3 _center{0};

 private:
  friend class PhysicsWorld;
  PhysicsWorld* _world = nullptr;
  std::uint64_t _settingsVersion = 0;
  PhysicsBody* _body = nullptr;
};

}  // namespace sky
