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

  /// For a run in which nothing will be drawn (the headless driver with no screenshot to take):
  /// particles only age, die and are emitted, which is all the game can tell of them (whether an
  /// effect still plays, how many it holds); where they fly and how they look is worked out once
  /// they are seen again.
  void SetParticlesUnseen(bool unseen) { _unseen = unseen; }
  bool ParticlesUnseen() const { return _unseen; }

 private:
  std::vector<Ref<ParticleSystem>> _effects;
  int _seeds = 0;
  bool _unseen = false;
};

}  // namespace sky
