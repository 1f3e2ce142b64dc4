/*
 * Holds references that read as null once an animator is destroyed and, from a hook at the
 * animation stage, updates the active ones in the order they were added.
 */
#include "platform/anim/AnimationSystem.h"

#include <algorithm>

#include "platform/anim/Animator.h"

namespace sky {

AnimationSystem::AnimationSystem(Engine& engine) {
  engine.AddHook(FrameStage::Animation, [this, &engine] { Step(engine.time.DeltaTime()); });
}

void AnimationSystem::Add(Animator& animator) { _animators.emplace_back(&animator); }

void AnimationSystem::Step(float dt) {
  bool sawDead = false;
  // By index: an IK handler may create animators, which then join this very pass.
  for (std::size_t i = 0; i < _animators.size(); ++i) {
    // A plain pointer rather than a reference into the vector, since Add may reallocate it during
    // Update.
    Animator* a = _animators[i].Get();
    if (!a) {
      sawDead = true;
      continue;
    }
    if (a->IsActiveAndEnabled()) a->Update(dt, !_limbsUnseen);
  }
  // Erased after the loop, so no index shifts mid-pass; remove_if keeps the others in order.
  if (sawDead)
    _animators.erase(std::remove_if(_animators.begin(), _animators.end(), [](const Ref<Animator>& r) { return !r; }),
                     _animators.end());
}

std::size_t AnimationSystem::Count() const {
  return static_cast<std::size_t>(
      std::count_if(_animators.begin(), _animators.end(), [](const Ref<Animator>& r) { return bool(r); }));
}

}  // namespace sky
