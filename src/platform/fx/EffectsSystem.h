#pragma once
// The per-engine particle service: simulates every live particle effect once per frame, in game
// time, after the late steps.
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"

namespace sky {

class ParticleSystem;

class EffectsSystem : public Service {
 public:
  explicit EffectsSystem(Engine& engine);
  void Add(ParticleSystem& effect);
  /// Simulates every live, enabled effect on an active node by `dt` seconds.
  void Step(float dt);
  /// Seeds for effects without their own, in creation order, so runs repeat exactly.
  int NextSeed() { return ++_seeds; }

 private:
  std::vector<Ref<ParticleSystem>> _effects;
  int _seeds = 0;
};

}  // namespace sky
