/*
 * Holds a rigid body's settings and the pushes given to it between physics steps. Setters store
 * the value and wake the node's colliders, so the physics world takes it up at its next step.
 * Velocity changes are marked dirty, while forces add up in newtons until that step.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Engine.h"

namespace sky {

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
  t.Field("_mass", &Rigidbody::_mass, Range(0, 1000000))
      .Field("_isKinematic", &Rigidbody::_isKinematic)
      .Field("_useGravity", &Rigidbody::_useGravity)
      .Field("_freezeRotation", &Rigidbody::_freezeRotation);
}

// Colliders on this node and below re-read which body they belong to.
void Rigidbody::Awake() { GetEngine().Get<PhysicsWorld>().StructureChanged(); }

void Rigidbody::OnDestroy() {
  if (PhysicsWorld* world = GetEngine().Find<PhysicsWorld>()) world->StructureChanged();
}

void Rigidbody::Changed() {
  if (PhysicsWorld* world = GetEngine().Find<PhysicsWorld>()) world->WakeNode(GetNode());
}

void Rigidbody::SetMass(float mass) {
  _mass = mass;
  Changed();
}

void Rigidbody::SetUseGravity(bool useGravity) {
  _useGravity = useGravity;
  Changed();
}

void Rigidbody::SetFreezeRotation(bool freeze) {
  _freezeRotation = freeze;
  Changed();
}

// Zero, negative, NaN and infinite masses all give 0.0001, so the divisions in AddForce stay
// finite for finite input.
float Rigidbody::EffectiveMass() const {
  constexpr float kMinMass = 1e-4f;
  return std::isfinite(_mass) && _mass > kMinMass ? _mass : kMinMass;
}

void Rigidbody::SetKinematic(bool kinematic) {
  // Setting the same mode again must not wipe the velocity and pending force cleared below.
  if (kinematic == _isKinematic) return;
  _isKinematic = kinematic;
  _velocity = Vec3(0);
  _velocityDirty = false;
  _pendingForce = Vec3(0);
  // The colliders of a kinematic body that stands still rest; they take this up at the next step.
  if (PhysicsWorld* world = GetEngine().Find<PhysicsWorld>())
    for (Collider* c : GetNode().GetComponents<Collider>()) world->Wake(*c);
}

void Rigidbody::SetVelocity(const Vec3& velocity) {
  if (_isKinematic) return;
  _velocity = velocity;
  _velocityDirty = true;
  Changed();
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (_isKinematic) return;
  switch (mode) {
    case ForceMode::Force:
      _pendingForce += force;
      break;
    case ForceMode::Acceleration:
      // Stored as newtons so it sums with plain forces: 3 m/s² on 2 kg adds 6 N. The mass is the
      // one at the time of the call.
      _pendingForce += force * EffectiveMass();
      break;
    case ForceMode::Impulse:
      // An impulse of 6 on 2 kg adds 3 m/s at once.
      _velocity += force / EffectiveMass();
      _velocityDirty = true;
      break;
    case ForceMode::VelocityChange:
      _velocity += force;
      _velocityDirty = true;
      break;
  }
  Changed();
}

}  // namespace sky
