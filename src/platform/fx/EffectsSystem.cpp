#include "platform/fx/EffectsSystem.h"

#include <algorithm>

#include "platform/fx/ParticleSystem.h"

namespace sky {

EffectsSystem::EffectsSystem(Engine& engine) {
  engine.AddHook(FrameStage::Late, [this, &engine] { Step(engine.time.DeltaTime()); });
}

void EffectsSystem::Add(ParticleSystem& effect) { _effects.emplace_back(&effect); }

void EffectsSystem::Step(float dt) {
  bool sawDead = false;
  for (std::size_t i = 0; i < _effects.size(); ++i) {
    ParticleSystem* e = _effects[i].Get();
    if (!e) {
      sawDead = true;
      continue;
    }
    // Most effects wait for their next burst; asking an idle one whether its node is active
    // costs more than the step it would skip.
    if (!e->Idle() && e->IsActiveAndEnabled()) e->Simulate(dt, !_unseen);
  }
  if (sawDead) std::erase_if(_effects, [](const Ref<ParticleSystem>& r) { return !r; });
}

}  // namespace sky
