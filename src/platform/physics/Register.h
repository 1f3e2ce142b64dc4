#pragma once
// The physics components by the names the data files use.

namespace sky {
/// Registers BoxCollider, SphereCollider, CapsuleCollider, Rigidbody and their enums (idempotent).
void RegisterPhysicsComponents();
}  // namespace sky
