/*
 * Decides when ads are shown, loaded and loaded again, and leaves each SDK step to the virtual
 * operations of the subclass. Start calls Initialize; the set-up methods run later, when the
 * subclass calls them, and the event handlers then keep the ads supplied. The flag
 * _IsShowingVideoAd is raised just before a video ad is shown and lowered by the handlers for a
 * failed display, a dismissal or a reward.
 */
#include "ads/IAdManager.h"

#include "platform/core/Log.h"

namespace sky {
namespace {
const char* const kHideMode = "hide mode";
const char* Flag(bool on) { return on ? "True" : "False"; }
}  // namespace

void IAdManager::Awake() { CheckInstance(); }

void IAdManager::Start() {
  Initialize();
  GetNode().DontDestroyOnLoad();
  Log::Info("Start IAdManager");
}

std::string IAdManager::InterstitialAdUnitId() const {
  return AdHideMode ? std::string(kHideMode) : AndroidAdUnits().Interstitial();
}

// In hide mode the list has exactly one entry, however many slots the real set has.
std::vector<std::string> IAdManager::RewardedAdUnitIds() const {
  if (AdHideMode) return {kHideMode};
  return AndroidAdUnits().Rewards();
}

std::string IAdManager::BannerAdUnitId() const {
  return AdHideMode ? std::string(kHideMode) : AndroidAdUnits().Banner();
}

void IAdManager::ShowInterstitial(const AdAction& actionIfAdNotInited, const AdAction& /*actionForDebug*/) {
  Log::Info(std::string("ShowInterstitial: ") + Flag(HasInterstitial()) + ", " + Flag(IsInterstitialReady()));
  if (HasInterstitial() && IsInterstitialReady()) {
    // Raised before the call, so that a failure reported from inside it can still lower the flag.
    _IsShowingVideoAd = true;
    _ShowInterstitial();
  } else {
    actionIfAdNotInited();
  }
}

void IAdManager::ShowReward(const AdAction& actionIfAdNotInited, const AdAction& actionForDebug, std::size_t index,
                            const AdReward& offer) {
  // This test must come first: MediationAdManager reports every slot as ready in hide mode, so the
  // readiness test below would go on to show an ad.
  if (AdHideMode) {
    actionForDebug();
    return;
  }
  if (IsRewardedAdReady(index)) {
    _IsShowingVideoAd = true;
    ShowRewardedAd(index, offer);
  } else {
    actionIfAdNotInited();
  }
}

void IAdManager::ShowBanner() {
  Log::Info("ShowBanner");
  if (!HasBanner()) return;
  ShowBannerAd();
  AddOnBannerAdLoadedEventListener([self = Ref<IAdManager>(this)](const std::string&, const AdArgs&) {
    if (self) self->ShowBannerAd();
  });
}

// The set-up comes before the first load, because the subclass subscribes its handlers there and
// the result of the load must find them in place.
void IAdManager::InitializeInterstitialAds() {
  if (!HasInterstitial()) return;
  _InitializeInterstitialAds();
  if (HasInterstitial()) _LoadInterstitial();
}

void IAdManager::LoadInterstitial() {
  if (HasInterstitial()) _LoadInterstitial();
}

void IAdManager::InitializeRewardedAds() {
  if (RewardedAdUnitIds().empty()) return;
  _InitializeRewardedAds();
  LoadRewardedAd();
}

// A slot with an empty id is skipped but keeps its position: with the ids a, empty, b, slots 0 and
// 2 are loaded.
void IAdManager::LoadRewardedAd() {
  for (std::size_t index = 0; index < RewardedAdUnitIds().size(); ++index)
    if (HasRewared(index)) _LoadRewardedAd(index);
}

void IAdManager::InitializeBannerAds() {
  if (!HasBanner()) return;
  _InitializeBannerAds();
  Log::Info("InitializeBannerAds");
}

// The id is taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle after the wait.
Routine IAdManager::LoadRewardedAdEnum(std::string adUnitId, float delay) {
  co_await WaitForSeconds{delay};
  _LoadRewardedAd(adUnitId);
}

// Default handlers ------------------------------------------------------------------------------

void IAdManager::OnInterstitialLoadedEvent(const std::string&, const AdArgs&) {}

// The name must match the operation that MediationAdManager registers in Describe, or the retry
// finds nothing to call.
void IAdManager::OnInterstitialFailedEvent(const std::string&, const AdArgs&) { Invoke("LoadInterstitial", 3); }

void IAdManager::OnInterstitialFailedToDisplayEvent(const std::string&, const AdArgs&) {
  _IsShowingVideoAd = false;
  if (HasInterstitial()) _LoadInterstitial();
}

void IAdManager::OnInterstitialDismissedEvent(const std::string&, const AdArgs&) {
  _IsShowingVideoAd = false;
  if (HasInterstitial()) _LoadInterstitial();
}

void IAdManager::OnRewardedAdLoadedEvent(const std::string&, const AdArgs&) {}

void IAdManager::OnRewardedAdFailedEvent(const std::string& adUnitId, const AdArgs&) {
  StartRoutine(LoadRewardedAdEnum(adUnitId, 3));
}

void IAdManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const AdArgs&) {
  _IsShowingVideoAd = false;
  StartRoutine(LoadRewardedAdEnum(adUnitId, 0));
}

void IAdManager::OnRewardedAdDisplayedEvent(const std::string&, const AdArgs&) {}

void IAdManager::OnRewardedAdClickedEvent(const std::string&, const AdArgs&) {}

void IAdManager::OnRewardedAdDismissedEvent(const std::string& adUnitId, const AdArgs&) {
  _IsShowingVideoAd = false;
  StartRoutine(LoadRewardedAdEnum(adUnitId, 0));
}

// Lowers the flag without waiting for the dismissal. The next load is left to the dismissal
// handler.
void IAdManager::OnRewardedAdReceivedRewardEvent(const std::string&, const AdArgs&) { _IsShowingVideoAd = false; }

void IAdManager::OnBannerAdLoadedEvent(const std::string&, const AdArgs&) {}
void IAdManager::OnBannerAdFailedToLoadEvent(const std::string&, const AdArgs&) {}
void IAdManager::OnBannerAdOpenedEvent(const std::string&, const AdArgs&) {}
void IAdManager::OnBannerAdClosedEvent(const std::string&, const AdArgs&) {}

}  // namespace sky
