#pragma once
// The per-engine particle service: simulates every live particle effect once per frame, in game
// time, after the late steps.
#include <vector>

#include "platform/core/Object.h"
#include "platform/scene/Engine.h"

namespace sky {

class ParticleSystem;

class EffectsSystem : public Service {
 public:
  explicit EffectsSystem(Engine& engine);
  /// At the effect's Awake: from then on it is stepped whenever it is not idle.
  void Add(ParticleSystem& effect);
  /// An added effect that may have stopped being idle (it played or emitted).
  void Wake(ParticleSystem& effect);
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
  // The added effects that were not idle when last looked at, in the order they woke; the idle
  // ones (most of a level's, waiting for their next burst) are not walked at all. Effects do not
  // touch each other, so the order they are stepped in changes nothing.
  std::vector<Ref<ParticleSystem>> _busy;
  int _seeds = 0;
  bool _unseen = false;
};

}  // namespace sky
