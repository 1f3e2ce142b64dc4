#include "player/CollisionChecker.h"

#include "platform/physics/Collider.h"

namespace sky {

void CollisionChecker::Describe(TypeBuilder<CollisionChecker>&) {}

void CollisionChecker::OnTriggerEnter(Collider& other) {
  const Ref<CollisionChecker> self(this);
  const Ref<Collider> volume(other);
  // Handlers may destroy either side; the volume's memory stays until the end of the frame.
  OnEnter.InvokeWhile([&] { return self && volume; }, other);
}

}  // namespace sky
