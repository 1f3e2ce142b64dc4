#pragma once
// A gem on the track: bursts and hides when the group collects it. The group decides when.
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Gem : public Component {
 public:
  static void Describe(TypeBuilder<Gem>& t);

  /// The shared burst at the gem's world position, then the gem's node is hidden (it stays).
  void PlayGetEffect();

  /// Set by the group once it has counted the gem.
  bool IsAlreadyGotten = false;
};

}  // namespace sky
