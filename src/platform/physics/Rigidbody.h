#pragma once
// A rigid body on a node: makes the node's first collider dynamic (moved by gravity, velocity and
// contacts, and written back to the node each physics step) unless it is kinematic, in which case
// its colliders follow the node as it is moved. Settings take effect at the next physics step.
// Colliders on child nodes follow their nodes and never meet the body's own colliders; a rigid
// body without a collider on its node is not simulated.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class PhysicsWorld;

/// How AddForce applies its vector.
enum class ForceMode {
  Force,           ///< newtons, spread over the next physics step (mass counts)
  Acceleration,    ///< metres per second squared over the next step (mass ignored)
  Impulse,         ///< newton seconds, at once (mass counts)
  VelocityChange,  ///< metres per second, at once (mass ignored)
};

class Rigidbody : public Component {
 public:
  static void Describe(TypeBuilder<Rigidbody>& t);

  void Awake() override;
  void OnDestroy() override;

  /// Kilograms; values that are not positive are treated as a very small mass.
  float Mass() const { return _mass; }
  void SetMass(float mass);
  bool IsKinematic() const { return _isKinematic; }
  /// Kinematic bodies follow their node and keep no velocity; turning it off hands the node to
  /// the simulation from the next step, starting at rest (plus any push made after the switch).
  void SetKinematic(bool kinematic);
  bool UseGravity() const { return _useGravity; }
  void SetUseGravity(bool useGravity);
  bool FreezeRotation() const { return _freezeRotation; }
  void SetFreezeRotation(bool freeze);

  /// World velocity in metres per second, as of the last physics step or the last change.
  const Vec3& Velocity() const { return _velocity; }
  /// Ignored while kinematic.
  void SetVelocity(const Vec3& velocity);
  /// Pushes the body; ignored while kinematic.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);

 private:
  friend class PhysicsWorld;
  float EffectiveMass() const;
  /// After a setter: the physics world looks at the body's collider again at its next step (a
  /// sleeping body is otherwise left alone).
  void Changed();

  float _mass = 1.0f;
  bool _isKinematic = false;
  bool _useGravity = true;
  bool _freezeRotation = false;

  Vec3 _velocity{0};
  bool _velocityDirty = false;
  /// Force for the next step, in newtons (accelerations are stored times the mass).
  Vec3 _pendingForce{0};
};

}  // namespace sky
