#pragma once
// The one gem-collect burst that every gem shares: moved to the gem and fired.
#include "platform/core/Math.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class EffectManager : public Component, public SceneSingleton<EffectManager> {
 public:
  /// Particles emitted per collected gem.
  static constexpr int GEM_BURST = 5;

  static void Describe(TypeBuilder<EffectManager>& t);

  /// Registers the instance; a second one removes its own node.
  void Awake() override;

  /// Moves the burst's node to `p` and emits GEM_BURST particles there at once.
  void PlayGetGemEff(const Vec3& p);

  /// The burst's node (the particle effect's own node).
  Node* GetGemEffTr() const;
  ParticleSystem* GetGemEff() const { return _GetGemEff.Get(); }

  Ref<ParticleSystem> _GetGemEff;
  /// Played with every burst (optional).
  Ref<AudioSource> _seGetGem;
};

}  // namespace sky
