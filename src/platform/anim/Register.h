#pragma once

namespace sky {
/// Registers the animation components (Animator and the test scene's helpers) and the effects
/// components (ParticleSystem, AudioSource) with the component registry.
void RegisterAnimationComponents();
}  // namespace sky
