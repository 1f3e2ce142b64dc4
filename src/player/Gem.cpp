/*
 * Plays the shared burst at the gem's position if an effect manager exists, and hides the gem's
 * node either way.
 */
#include "player/Gem.h"

#include "platform/scene/Node.h"
#include "player/EffectManager.h"

namespace sky {

void Gem::Describe(TypeBuilder<Gem>& t) { t.Operation("PlayGetEffect", &Gem::PlayGetEffect); }

void Gem::PlayGetEffect() {
  if (EffectManager* effects = EffectManager::Singleton.Get()) effects->PlayGetGemEff(GetNode().Position());
  GetNode().SetActive(false);
}

}  // namespace sky
