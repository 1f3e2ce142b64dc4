/*
 * Switches a tower between celebrating and resting: PlayClearEff starts the effects and plays the
 * chest's OPEN state, StopClearEff stops and clears them and plays CLOSE. Unset effects are
 * skipped, and the chest moves even when there are none.
 */
#include "level/EndRewardTower.h"

#include "platform/anim/Animator.h"
#include "platform/fx/ParticleSystem.h"

namespace sky {

void EndRewardTower::Describe(TypeBuilder<EndRewardTower>& t) {
  t.Field("_clearEffs", &EndRewardTower::_clearEffs)
      .Field("_chest", &EndRewardTower::_chest)
      .Operation("PlayClearEff", &EndRewardTower::PlayClearEff)
      .Operation("StopClearEff", &EndRewardTower::StopClearEff);
}

void EndRewardTower::PlayClearEff() {
  for (const Ref<ParticleSystem>& eff : _clearEffs)
    if (eff) eff->Play();
  if (_chest) _chest->Play(OPEN);
}

void EndRewardTower::StopClearEff() {
  for (const Ref<ParticleSystem>& eff : _clearEffs)
    if (eff) {
      eff->Stop();
      eff->Clear();
    }
  if (_chest) _chest->Play(CLOSE);
}

}  // namespace sky
