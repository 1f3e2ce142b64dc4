#pragma once
// The trigger relay: forwards every volume that enters the trigger volume on its node to the
// handlers added so far. Handlers accumulate; one added with an owner ends with that owner.
#include "platform/rx/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Collider;

class CollisionChecker : public Component {
 public:
  static void Describe(TypeBuilder<CollisionChecker>& t);

  /// Handlers called, in the order added, with each entering volume. A handler added while the
  /// relay is calling first hears the next volume; the round stops once the relay or the volume
  /// is destroyed.
  Event<Collider&> OnEnter;

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace sky
