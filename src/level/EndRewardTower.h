#pragma once
// The chest tower at the far end of the end-reward run: one per scene, moved to the end of each
// new run by the stage creator. Its celebration plays the clear effects and opens the chest.
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class ParticleSystem;
class Animator;

class EndRewardTower : public Component {
 public:
  static inline constexpr const char* OPEN = "Open";
  static inline constexpr const char* CLOSE = "Close";

  static void Describe(TypeBuilder<EndRewardTower>& t);

  /// The tower's own node (the camera orbits it).
  Node& Transform() const { return GetNode(); }
  /// Plays every clear effect, then the chest's "Open".
  void PlayClearEff();
  /// Stops every clear effect and clears its particles, then the chest's "Close".
  void StopClearEff();

  // Authored fields (scene data).
  std::vector<Ref<ParticleSystem>> _clearEffs;
  Ref<Animator> _chest;
};

}  // namespace sky
