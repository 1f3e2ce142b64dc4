/*
 * Binds the collider, rigid-body and enum types to fixed strings in the scene's registries. Those
 * strings, not the C++ identifiers, are what data refers to: a type or enumerator can be renamed
 * in code freely, but changing its string breaks the data that already uses it.
 */
#include "platform/physics/Register.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterPhysicsComponents() {
  RegisterEnum<CapsuleDirection>("CapsuleDirection",
                                 {{"X", CapsuleDirection::X}, {"Y", CapsuleDirection::Y}, {"Z", CapsuleDirection::Z}});
  RegisterEnum<ForceMode>("ForceMode", {{"Force", ForceMode::Force},
                                        {"Acceleration", ForceMode::Acceleration},
                                        {"Impulse", ForceMode::Impulse},
                                        {"VelocityChange", ForceMode::VelocityChange}});
  RegisterComponent<BoxCollider>("BoxCollider");
  RegisterComponent<SphereCollider>("SphereCollider");
  RegisterComponent<CapsuleCollider>("CapsuleCollider");
  RegisterComponent<Rigidbody>("Rigidbody");
}

}  // namespace sky
