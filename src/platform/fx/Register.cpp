/*
 * Enters the two effect components in the component registry, each under its own class name.
 */
#include "platform/fx/Register.h"

#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterFxComponents() {
  RegisterComponent<ParticleSystem>("ParticleSystem");
  RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace sky
