#pragma once
// The ad flow: turns a request for an interstitial or a rewarded ad into a callback that runs
// when the ad is over, waiting for the ad's end frame by frame. At start it starts the pacing
// clock, shows the banner and reports every closed interstitial and every granted reward to the
// analytics. One per game; it survives scene loads, and a later copy destroys its own node.
//
// A callback that runs at once (no ad could be shown; hide mode) ends its wait, so it runs once
// per request. An ad that fails to display gets no dismissal; its wait ends as if it had closed (the
// interstitial's callback runs once, on a later frame step, and nothing is counted as a view),
// and a rewarded wait ends without a reward.
#include <functional>

#include "ads/IAdManager.h"
#include "platform/routine/Routine.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class IAdManager;

class RewardIntegrator : public Component, public SceneSingleton<RewardIntegrator> {
 public:
  static void Describe(TypeBuilder<RewardIntegrator>& t);
  void Awake() override;
  void Start() override;

  /// Shows an interstitial if one is ready and runs `onEndInterstitial` once it has closed; runs
  /// it at once, inside the call, when none can be shown.
  void ShowInterstitial(std::function<void()> onEndInterstitial);
  /// Shows the rewarded ad of slot 0 and runs `onReceivedReward` once its reward is granted; in
  /// hide mode at once; when no ad is ready, nothing runs. The ad shows `offer`, what the caller
  /// pays for it, if given.
  void ShowReward(std::function<void()> onReceivedReward, AdReward offer = {});

  /// Whether an interstitial has closed since the last ShowInterstitial.
  bool InterstitialClosedSinceRequest() const { return _receivedInst; }

 private:
  static IAdManager* AdManager();
  Routine _DoOnEndInterstitial(std::function<void()> onEndInterstitial);
  Routine _DoOnReceiveReward(std::function<void()> onReceivedReward, AdReward offer);

  bool _received = false;
  bool _receivedInst = false;
  bool _failedInst = false;
  bool _failedReward = false;
  RoutineHandle _subscriber;
};

}  // namespace sky
