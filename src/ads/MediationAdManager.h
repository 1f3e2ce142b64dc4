#pragma once
// The ad manager on the ad-mediation SDK (the local ad network): starts the SDK with the SDK
// key, sets up interstitial, rewarded and banner ads once the SDK is initialised (or opens the
// mediation debugger instead), forwards loads, readiness questions and shows for the ids the
// contract picks, and turns the SDK's events into the contract's handlers and listeners.
// Rewarded events reach a slot's listeners only when their id stands at that slot of
// RewardedAdUnitIds (its first position, as the list reads at the event).
#include "ads/IAdManager.h"

namespace sky {

class AdNetwork;

class MediationAdManager : public IAdManager {
 public:
  static void Describe(TypeBuilder<MediationAdManager>& t);
  /// The duplicate check; then the SDK key and, when the scene data gives none, the ad-unit ids
  /// from the deployment configuration.
  void Awake() override;

  bool IsInterstitialReady() override;
  bool IsRewardedAdReady(std::size_t index) override;

  void AddOnInterstitialLoadedEventListener(AdListener listener) override;
  void AddOnInterstitialFailedEventListener(AdListener listener) override;
  void AddOnInterstitialFailedToDisplayEventListener(AdListener listener) override;
  void AddOnInterstitialDismissedEventListener(AdListener listener) override;
  void AddOnRewardedAdLoadedEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdFailedEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdFailedToDisplayEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdDisplayedEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdClickedEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdDismissedEventListener(AdListener listener, std::size_t index) override;
  void AddOnRewardedAdReceivedRewardEventListener(AdListener listener, std::size_t index) override;
  void AddOnBannerAdLoadedEventListener(AdListener listener) override;
  /// These three accept the listener and never call it.
  void AddOnBannerAdFailedToLoadEventListener(AdListener listener) override;
  void AddOnBannerAdOpenedEventListener(AdListener listener) override;
  void AddOnBannerAdClosedEventListener(AdListener listener) override;

  const std::string& SdkKey() const { return _sdkKey; }
  void SetSdkKey(std::string key) { _sdkKey = std::move(key); }

 protected:
  const AdUnits& AndroidAdUnits() const override { return androidAdUnits; }
  const AdUnits& IOSAdUnits() const override { return iOSAdUnits; }
  void Initialize() override;
  void _ShowInterstitial() override;
  void _InitializeInterstitialAds() override;
  void _LoadInterstitial() override;
  void _InitializeRewardedAds() override;
  void _LoadRewardedAd(std::size_t index) override;
  void _LoadRewardedAd(const std::string& adUnitId) override;
  void ShowRewardedAd(std::size_t index, const AdReward& offer) override;
  void ShowBannerAd() override;
  void _InitializeBannerAds() override;

  AdUnits androidAdUnits;
  AdUnits iOSAdUnits;

 private:
  AdNetwork& Sdk() const;
  void OnSdkInitialized();
  /// The first position of `adUnitId` in RewardedAdUnitIds, or -1.
  long SlotOf(const std::string& adUnitId) const;
  /// Subscribes `listener` to a rewarded event: called with (id, slot) when the id's slot is
  /// `index`.
  template <class Event>
  void AddSlotListener(Event& event, AdListener listener, std::size_t index);

  bool _isShownMediationDebugger = false;
  std::string _sdkKey;
};

}  // namespace sky
