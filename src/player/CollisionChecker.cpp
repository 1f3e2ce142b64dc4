#include "player/CollisionChecker.h"

#include "platform/physics/Collider.h"

namespace sky {

void CollisionChecker::Describe(TypeBuilder<CollisionChecker>&) {}

void CollisionChecker::OnTriggerEnter(Collider& other) {
  const Ref<CollisionChecker> self(this);
  const Ref<Collider> volume(other);
  // Handlers may add handlers (to this relay too) or destroy either side: iterate by index
  // over the count at entry, and stop once either side is gone.
  const std::size_t count = OnEnter.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!self || !volume) return;
    Handler handler = OnEnter[i];
    if (handler) handler(*volume);
  }
}

}  // namespace sky
