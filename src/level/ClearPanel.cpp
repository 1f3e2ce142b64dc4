#include "level/ClearPanel.h"

#include <string>

#include "ads/InterfaceAdapter.h"
#include "ads/RewardIntegrator.h"
#include "level/ResultPanelSwitch.h"
#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "services/TotalCoinObserver.h"

namespace sky {

void ClearPanel::Describe(TypeBuilder<ClearPanel>& t) {
  t.Field("NextBtn", &ClearPanel::NextBtn)
      .Field("BonusBtn", &ClearPanel::BonusBtn)
      .Field("_gemCountText", &ClearPanel::_gemCountText)
      .Field("_se", &ClearPanel::_se)
      .Operation("Show", &ClearPanel::Show)
      .Operation("Hide", &ClearPanel::Hide);
}

void ClearPanel::SetCount(int count) {
  _gemCount = count;
  if (Text* label = _gemCountText.Get()) {
    std::string text = "+";  // appended: GCC 12 misreads "+" + std::string as an overlapping copy
    label->SetText(text.append(std::to_string(count)));
  } else {
    Log::Warning("ClearPanel: no _gemCountText label to show the reward " + std::to_string(count));
  }
}

void ClearPanel::Awake() {
  if (Button* bonus = BonusBtn.Get()) bonus->AddListener(*this, [this] { OnBonusButton(); });
  IAdManager* manager = InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
  // An ad that loads while the panel shows brings the offer (back).
  if (manager)
    manager->AddOnRewardedAdLoadedEventListener(
        [self = Ref<ClearPanel>(this)](const std::string&, const AdArgs&) {
          if (self && self->IsShown()) self->RefreshBonus();
        },
        0);
}

void ClearPanel::Show() {
  const bool wasShown = IsShown();
  _bonusGranted = false;
  _bonusCoins = 0;
  SwitchPanel(*this, "ClearPanel", true);
  RefreshBonus();
  if (!wasShown)
    if (AudioSource* sound = _se.Get()) sound->Play();
}

void ClearPanel::RefreshBonus() {
  Button* bonus = BonusBtn.Get();
  if (!bonus) return;
  IAdManager* manager = InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
  bool offer = GetEngine().Config().ads.rewarded_bonus && !_bonusGranted && manager && RewardIntegrator::Singleton;
  // Readiness is asked only of a slot that has an id.
  if (offer) offer = manager->AdHideMode || (manager->HasRewared(0) && manager->IsRewardedAdReady(0));
  bonus->GetNode().SetActive(offer);
}

void ClearPanel::OnBonusButton() {
  if (!RewardIntegrator::Singleton || _bonusGranted) return;
  // One offer per ad: the next ad that loads brings it back if this one paid nothing.
  if (Button* bonus = BonusBtn.Get()) bonus->GetNode().SetActive(false);
  RewardIntegrator::Singleton->ShowReward([self = Ref<ClearPanel>(this)] {
    if (self) self->OnBonusGranted();
  });
}

void ClearPanel::OnBonusGranted() {
  if (_bonusGranted) return;
  _bonusGranted = true;
  _bonusCoins = _gemCount;
  TotalCoinObserver::CreditCurrent(_gemCount);
  RefreshBonus();
}
void ClearPanel::Hide() { SwitchPanel(*this, "ClearPanel", false); }
bool ClearPanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky
