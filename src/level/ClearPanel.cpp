#include "level/ClearPanel.h"

#include <algorithm>
#include <string>

#include "ads/InterfaceAdapter.h"
#include "ads/InterstitialTimer.h"
#include "ads/RewardIntegrator.h"
#include "level/ResultPanelSwitch.h"
#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "services/CoinFlight.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"
#include "services/TotalCoinText.h"

namespace sky {

void ClearPanel::Describe(TypeBuilder<ClearPanel>& t) {
  t.Field("NextBtn", &ClearPanel::NextBtn)
      .Field("BonusBtn", &ClearPanel::BonusBtn)
      .Field("_gemCountText", &ClearPanel::_gemCountText)
      .Field("_gemNoteText", &ClearPanel::_gemNoteText)
      .Field("_drainSeconds", &ClearPanel::_drainSeconds, Range(0, 10))
      .Field("_se", &ClearPanel::_se)
      .Operation("Show", &ClearPanel::Show)
      .Operation("Hide", &ClearPanel::Hide);
}

void ClearPanel::SetCount(int count) {
  _gemCount = count;
  if (!_gemCountText) Log::Warning("ClearPanel: no _gemCountText label to show the reward " + std::to_string(count));
  ShowAmount();
}

void ClearPanel::ShowAmount() {
  const int amount = TotalCoin::SaturatingAdd(_gemCount, _bonusCoins);
  if (Text* label = _gemCountText.Get()) label->SetText("+" + std::to_string(amount));
}

void ClearPanel::SetAlreadyIn(int coins) {
  _alreadyIn = coins;
  if (Text* note = _gemNoteText.Get()) note->SetText(coins > 0 ? std::to_string(coins) + " already in" : "");
}

bool ClearPanel::Drain(int rest, std::function<void()> done) {
  CoinFlight* flight = CoinFlight::Singleton.Get();
  const int coins = TotalCoin::SaturatingAdd(std::max(rest, 0), _bonusCoins);
  if (_drainSeconds <= 0 || !flight || !IsShown()) {
    if (flight) flight->LandAll();
    if (_bonusHeld > 0 && flight && flight->_counter) flight->_counter->Release(_bonusHeld);
    _bonusHeld = 0;
    return false;
  }
  for (Button* b : {NextBtn.Get(), BonusBtn.Get()})
    if (b) b->SetInteractable(false);
  _onDrained = std::move(done);
  _drainLeft = _drainSeconds;
  _drainTotal = TotalCoin::SaturatingAdd(_alreadyIn, coins);
  // About one icon per 8 coins, 3 to 12 of them; the last leaves in time to land before the end.
  const int icons = std::clamp(coins / 8, 3, 12);
  const Node* from = _gemCountText ? &_gemCountText->GetNode() : &GetNode();
  if (Node* coin = GetNode().Find("Window/Reward/Coin")) from = coin;
  // The bonus is held already; the flights carry it on to the counter.
  flight->LaunchFromUi(*from, coins, icons, std::max(_drainSeconds - flight->_flightSeconds, 0.0f), _bonusHeld);
  _bonusHeld = 0;
  return true;
}

void ClearPanel::Update() {
  if (!_onDrained) return;
  _drainLeft -= GetEngine().time.DeltaTime();
  const CoinFlight* flight = CoinFlight::Singleton.Get();
  const int inFlight = flight ? flight->InFlight() : 0;
  if (Text* note = _gemNoteText.Get()) note->SetText(std::to_string(std::max(_drainTotal - inFlight, 0)) + " in");
  if (_drainLeft <= 0 || !flight) EndDrain();
}

void ClearPanel::EndDrain() {
  if (CoinFlight* flight = CoinFlight::Singleton.Get()) flight->LandAll();
  std::function<void()> done = std::move(_onDrained);
  _onDrained = nullptr;
  for (Button* b : {NextBtn.Get(), BonusBtn.Get()})
    if (b) b->SetInteractable(true);
  if (done) done();
}

void ClearPanel::Awake() {
  if (Button* bonus = BonusBtn.Get()) bonus->AddListener(*this, [this] { OnBonusButton(); });
  IAdManager* manager = InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
  // An ad that loads while the panel shows brings the offer (back).
  if (manager) {
    manager->AddOnRewardedAdLoadedEventListener(
        [self = Ref<ClearPanel>(this)](const std::string&, const AdArgs&) {
          if (self && self->IsShown()) self->RefreshBonus();
        },
        0);
    // The player chose to watch an ad: no interstitial right after it.
    manager->AddOnRewardedAdDismissedEventListener(
        [self = Ref<ClearPanel>(this)](const std::string&, const AdArgs&) {
          if (!self || !self->_bonusAdShowing) return;
          self->_bonusAdShowing = false;
          if (InterstitialTimer* timer = InterstitialTimer::Instance()) timer->StartTimer();
        },
        0);
  }
}

void ClearPanel::Show() {
  const bool wasShown = IsShown();
  _bonusGranted = false;
  _bonusCoins = 0;
  ShowAmount();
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
  IAdManager* manager = InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
  _bonusAdShowing = manager && !manager->AdHideMode;
  // The ad says what it pays, with the game's coin icon.
  RewardIntegrator::Singleton->ShowReward(
      [self = Ref<ClearPanel>(this)] {
        if (self) self->OnBonusGranted();
      },
      AdReward{"coins", _gemCount, "ui/coin_icon"});
}

void ClearPanel::OnBonusGranted() {
  if (_bonusGranted) return;
  _bonusGranted = true;
  _bonusCoins = _gemCount;
  // The counter shows the bonus when it drains in with the rest, as the panel's amount says.
  if (CoinFlight* flight = CoinFlight::Singleton.Get(); flight && flight->_counter) {
    flight->_counter->Hold(_bonusCoins);
    _bonusHeld = _bonusCoins;
  }
  TotalCoinObserver::CreditCurrent(_gemCount);
  ShowAmount();
  RefreshBonus();
}

void ClearPanel::Hide() {
  if (_onDrained) {
    // Hidden in the middle of a drain: the coins land now and nothing more is called.
    _onDrained = nullptr;
    if (CoinFlight* flight = CoinFlight::Singleton.Get()) flight->LandAll();
    for (Button* b : {NextBtn.Get(), BonusBtn.Get()})
      if (b) b->SetInteractable(true);
  } else if (_bonusHeld > 0) {
    // Left without a drain: the counter shows the bonus at once.
    if (CoinFlight* flight = CoinFlight::Singleton.Get(); flight && flight->_counter)
      flight->_counter->Release(_bonusHeld);
  }
  _bonusHeld = 0;
  // The next level's reward starts without this one's bonus.
  _bonusGranted = false;
  _bonusCoins = 0;
  SwitchPanel(*this, "ClearPanel", false);
}
bool ClearPanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky
