#pragma once

namespace sky {
/// Registers ParticleSystem and AudioSource with the component registry.
void RegisterFxComponents();
}  // namespace sky
