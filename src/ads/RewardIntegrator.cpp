/*
 * Turns ad events into flags that a waiting routine reads frame by frame. Start subscribes the
 * listeners; a show request then clears its own pair of flags, asks the manager for the ad and
 * polls those flags until one is set. Both kinds of request share _subscriber, so a new request of
 * either kind stops the wait in progress, and the stopped wait no longer runs its callback.
 */
#include "ads/RewardIntegrator.h"

#include "ads/EventSender.h"
#include "ads/InterfaceAdapter.h"
#include "ads/InterstitialTimer.h"

namespace sky {

void RewardIntegrator::Describe(TypeBuilder<RewardIntegrator>&) {}

void RewardIntegrator::Awake() {
  if (!ClaimSingleton(*this)) return;
  GetNode().DontDestroyOnLoad();
}

IAdManager* RewardIntegrator::AdManager() {
  return InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
}

void RewardIntegrator::Start() {
  if (InterstitialTimer* timer = InterstitialTimer::Instance()) timer->StartTimer();
  IAdManager* manager = AdManager();
  if (!manager) return;
  manager->ShowBanner();
  // The listeners can run long after Start returns, so each tests this Ref before it touches the
  // component.
  const Ref<RewardIntegrator> self(this);
  manager->AddOnRewardedAdReceivedRewardEventListener(
      [self](const std::string&, const AdArgs&) {
        if (!self) return;
        self->_received = true;
        if (EventSender::Singleton) EventSender::Singleton->PostRewardAdShown();
      },
      0);
  manager->AddOnInterstitialDismissedEventListener([self](const std::string&, const AdArgs&) {
    if (!self) return;
    self->_receivedInst = true;
    if (EventSender::Singleton) EventSender::Singleton->PostInterstitialAdShown();
  });
  // No dismissal follows a display failure: these end the waits instead (no view is counted).
  manager->AddOnInterstitialFailedToDisplayEventListener([self](const std::string&, const AdArgs&) {
    if (self) self->_failedInst = true;
  });
  manager->AddOnRewardedAdFailedToDisplayEventListener(
      [self](const std::string&, const AdArgs&) {
        if (self) self->_failedReward = true;
      },
      0);
}

void RewardIntegrator::ShowInterstitial(std::function<void()> onEndInterstitial) {
  if (_subscriber) StopRoutine(_subscriber);
  _subscriber = StartRoutine(_DoOnEndInterstitial(std::move(onEndInterstitial)));
}

void RewardIntegrator::ShowReward(std::function<void()> onReceivedReward, AdReward offer) {
  if (_subscriber) StopRoutine(_subscriber);
  _subscriber = StartRoutine(_DoOnReceiveReward(std::move(onReceivedReward), std::move(offer)));
}

Routine RewardIntegrator::_DoOnEndInterstitial(std::function<void()> onEndInterstitial) {
  // Cleared before the show call: a flag left by the previous ad would end this wait at once, and
  // clearing later could wipe an event raised inside the call.
  _receivedInst = false;
  _failedInst = false;
  IAdManager* manager = AdManager();
  if (!manager) {
    onEndInterstitial();
    co_return;
  }
  // A callback run by the fallback ends the wait: a late event of an earlier ad must not run it
  // a second time.
  bool ran = false;
  const std::function<void()> once = [&ran, &onEndInterstitial] {
    ran = true;
    onEndInterstitial();
  };
  manager->ShowInterstitial(once, once);
  if (ran) co_return;
  for (;;) {
    // Tested before the first NextFrame, so an event raised during the show call ends the wait in
    // the same step.
    if (_receivedInst || _failedInst) {
      onEndInterstitial();
      co_return;
    }
    co_await NextFrame();
  }
}

Routine RewardIntegrator::_DoOnReceiveReward(std::function<void()> onReceivedReward, AdReward offer) {
  _received = false;
  _failedReward = false;
  IAdManager* manager = AdManager();
  // Unlike an interstitial, a reward request without a manager ends silently, since its callback
  // stands for a granted reward.
  if (!manager) co_return;
  bool ran = false;
  manager->ShowReward([] {},
                      [&ran, &onReceivedReward] {
                        ran = true;
                        onReceivedReward();
                      },
                      0, offer);
  if (ran) co_return;
  for (;;) {
    // Tested before the failure flag, so the reward is still granted when both are set.
    if (_received) {
      onReceivedReward();
      co_return;
    }
    if (_failedReward) co_return;
    co_await NextFrame();
  }
}

}  // namespace sky
