#pragma once
// The trigger relay: forwards every volume that enters the trigger volume on its node to the
// handlers added so far. Handlers accumulate and are never removed.
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Collider;

class CollisionChecker : public Component {
 public:
  using Handler = std::function<void(Collider&)>;

  static void Describe(TypeBuilder<CollisionChecker>& t);

  /// Handlers called, in the order added, with each entering volume. A handler added while the
  /// relay is calling first hears the next volume.
  std::vector<Handler> OnEnter;

  void AddOnEnter(Handler handler) { OnEnter.push_back(std::move(handler)); }
  std::size_t HandlerCount() const { return OnEnter.size(); }

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace sky
