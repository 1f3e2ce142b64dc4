#pragma once
// The pole of a rails block: the moving `Body` the group hangs from, and the effects that run
// while it slides on a rail.
#include <vector>

#include "platform/fx/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class Poll : public Component {
 public:
  static void Describe(TypeBuilder<Poll>& t);

  /// Starts every slide effect that is not already playing.
  void Play();
  /// Stops every slide effect.
  void Stop();

  /// The moving part; the pole mover sets its world position. nullptr when unset or destroyed.
  Node* GetBody() const { return Body.Get(); }

  // Authored fields (scene data).
  Ref<Node> Body;
  std::vector<Ref<ParticleSystem>> _particles;
};

}  // namespace sky
