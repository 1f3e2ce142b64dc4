#include "platform/physics/Collider.h"

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

Collider::Collider() = default;

// Normally OnDestroy has left the world already; this covers a collider freed some other way.
Collider::~Collider() {
  if (_world) _world->Remove(*this);
}

void Collider::Awake() { GetEngine().Get<PhysicsWorld>().Add(*this); }

void Collider::OnDestroy() {
  if (_world) _world->Remove(*this);
}

void Collider::Changed() {
  ++_settingsVersion;
  if (_world) _world->Wake(*this);
}

Rigidbody* Collider::AttachedRigidbody() const { return GetNode().GetComponent<Rigidbody>(); }

}  // namespace sky
