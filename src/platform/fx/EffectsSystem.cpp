/*
 * Steps the particle effects that have something to do, once per frame in the Late stage. Wake
 * puts an effect on the busy list, and Step removes it once it is idle or destroyed.
 */
#include "platform/fx/EffectsSystem.h"

#include <algorithm>

#include "platform/fx/ParticleSystem.h"

namespace sky {

EffectsSystem::EffectsSystem(Engine& engine) {
  engine.AddHook(FrameStage::Late, [this, &engine] { Step(engine.time.DeltaTime()); });
}

void EffectsSystem::Add(ParticleSystem& effect) {
  effect._fx = this;
  if (!effect.Idle()) Wake(effect);
}

void EffectsSystem::Wake(ParticleSystem& effect) {
  // The flag keeps an effect from being listed twice. It also stops an effect that emits during
  // Step from growing the list being walked.
  if (effect._busy || effect._fx != this) return;
  effect._busy = true;
  _busy.emplace_back(&effect);
}

void EffectsSystem::Step(float dt) {
  // Idle and destroyed effects leave the list as it is walked.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _busy.size(); ++i) {
    ParticleSystem* e = _busy[i].Get();
    if (!e) continue;
    if (e->Idle()) {
      // Without this reset a later Wake would return early and the effect would stay frozen.
      e->_busy = false;
      continue;
    }
    if (e->IsActiveAndEnabled()) e->Simulate(dt, !_unseen);
    if (kept != i) _busy[kept] = _busy[i];
    ++kept;
  }
  _busy.resize(kept);
}

}  // namespace sky
