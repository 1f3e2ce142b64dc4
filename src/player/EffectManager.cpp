/*
 * Keeps one shared particle effect and moves it to wherever a gem burst is wanted.
 */
#include "player/EffectManager.h"

namespace sky {

void EffectManager::Describe(TypeBuilder<EffectManager>& t) {
  t.Field("_GetGemEff", &EffectManager::_GetGemEff).Field("_seGetGem", &EffectManager::_seGetGem);
}

void EffectManager::Awake() { ClaimSingleton(*this); }

Node* EffectManager::GetGemEffTr() const {
  ParticleSystem* effect = _GetGemEff.Get();
  return effect ? &effect->GetNode() : nullptr;
}

void EffectManager::PlayGetGemEff(const Vec3& p) {
  ParticleSystem* effect = _GetGemEff.Get();
  if (!effect) return;
  // The move comes first so the particles start at the new position; without an effect, the sound
  // is skipped too.
  effect->GetNode().SetPosition(p);
  effect->Emit(GEM_BURST);
  if (AudioSource* sound = _seGetGem.Get()) sound->Play();
}

}  // namespace sky
