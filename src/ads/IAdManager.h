#pragma once
// The ad manager contract: which ad-unit ids are in use, whether an ad can be shown and which
// fallback runs when it cannot, and the reloads and retries that follow ad events. Every call
// into the ad-mediation SDK is left to the subclass (MediationAdManager). Game code reaches the
// manager through InterfaceAdapter.
//
// Retry rules of the default handlers: an interstitial that failed to load is asked for again
// 3 s of game time later (LoadInterstitial by name); one that failed to display or was closed at
// once. A rewarded ad that failed to load is asked for again 3 s later for the same id; one that
// failed to display or was closed after a wait of 0 s, on a later frame. No limit, no back-off.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ads/AdUnits.h"
#include "platform/routine/Routine.h"
#include "platform/scene/SingletonComponent.h"

namespace sky {

/// A rewarded ad's grant.
struct AdReward {
  std::string Label;
  int Amount = 0;
  /// The template of the icon the ad shows beside it (an offer only; "" for none).
  std::string Icon;
  bool operator==(const AdReward&) const = default;
};

/// What an ad event carries besides the ad-unit id: nothing, an integer (an error code or a
/// slot index) or a reward.
using AdArgs = std::variant<std::monostate, int, AdReward>;
/// (sender: the ad-unit id, args).
using AdListener = std::function<void(const std::string& sender, const AdArgs& args)>;
using AdAction = std::function<void()>;

class IAdManager : public SingletonComponent<IAdManager> {
 public:
  void Awake() override;
  /// Initialize(), survive scene loads, "Start IAdManager".
  void Start() override;

  /// Set in the scene data: no ads at all; rewards are granted without one.
  bool AdHideMode = false;
  bool IsShowingVideoAd() const { return _IsShowingVideoAd; }

  /// The ids in use: those of AndroidAdUnits, or "hide mode" in hide mode.
  std::string InterstitialAdUnitId() const;
  /// A new list on every read.
  std::vector<std::string> RewardedAdUnitIds() const;
  std::string BannerAdUnitId() const;
  /// Tests of the AndroidAdUnits set, hide mode or not.
  bool HasInterstitial() const { return AndroidAdUnits().HasInterstitial(); }
  bool HasBanner() const { return AndroidAdUnits().HasBanner(); }
  bool HasRewared(std::size_t index) const { return AndroidAdUnits().HasRewared(index); }

  /// Shows a loaded interstitial; otherwise runs `actionIfAdNotInited` at once. `actionForDebug`
  /// is not used.
  void ShowInterstitial(const AdAction& actionIfAdNotInited, const AdAction& actionForDebug);
  /// Hide mode: runs `actionForDebug` at once. Otherwise shows the rewarded ad of slot `index`
  /// if it is ready, or runs `actionIfAdNotInited` at once. `offer`, if given, is what the game
  /// pays for watching; the ad shows it.
  void ShowReward(const AdAction& actionIfAdNotInited, const AdAction& actionForDebug, std::size_t index,
                  const AdReward& offer = {});
  /// Shows the banner now and again every time a banner loads.
  void ShowBanner();

  // The virtual operations, in the order of their slots.
 protected:
  virtual const AdUnits& AndroidAdUnits() const = 0;
  /// Never read.
  virtual const AdUnits& IOSAdUnits() const = 0;
  /// Starts the SDK; once it is ready the subclass calls the three Initialize… set-ups in order.
  virtual void Initialize() = 0;

 public:
  virtual bool IsInterstitialReady() = 0;

 protected:
  virtual void _ShowInterstitial() = 0;
  virtual void _InitializeInterstitialAds() = 0;
  virtual void _LoadInterstitial() = 0;
  virtual void OnInterstitialLoadedEvent(const std::string& sender, const AdArgs& args);
  virtual void OnInterstitialFailedEvent(const std::string& sender, const AdArgs& args);
  virtual void OnInterstitialFailedToDisplayEvent(const std::string& sender, const AdArgs& args);
  virtual void OnInterstitialDismissedEvent(const std::string& sender, const AdArgs& args);

 public:
  virtual void AddOnInterstitialLoadedEventListener(AdListener listener) = 0;
  virtual void AddOnInterstitialFailedEventListener(AdListener listener) = 0;
  virtual void AddOnInterstitialFailedToDisplayEventListener(AdListener listener) = 0;
  virtual void AddOnInterstitialDismissedEventListener(AdListener listener) = 0;

 protected:
  virtual void _InitializeRewardedAds() = 0;
  virtual void _LoadRewardedAd(std::size_t index) = 0;
  virtual void _LoadRewardedAd(const std::string& adUnitId) = 0;

 public:
  virtual bool IsRewardedAdReady(std::size_t index) = 0;

 protected:
  virtual void ShowRewardedAd(std::size_t index, const AdReward& offer) = 0;
  virtual void OnRewardedAdLoadedEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdFailedEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdClickedEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdDismissedEvent(const std::string& adUnitId, const AdArgs& args);
  virtual void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const AdArgs& args);

 public:
  virtual void AddOnRewardedAdLoadedEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdFailedEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdFailedToDisplayEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdDisplayedEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdClickedEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdDismissedEventListener(AdListener listener, std::size_t index) = 0;
  virtual void AddOnRewardedAdReceivedRewardEventListener(AdListener listener, std::size_t index) = 0;

 protected:
  virtual void ShowBannerAd() = 0;
  virtual void _InitializeBannerAds() = 0;

 public:
  virtual void OnBannerAdLoadedEvent(const std::string& sender, const AdArgs& args);
  virtual void OnBannerAdFailedToLoadEvent(const std::string& sender, const AdArgs& args);
  virtual void OnBannerAdOpenedEvent(const std::string& sender, const AdArgs& args);
  virtual void OnBannerAdClosedEvent(const std::string& sender, const AdArgs& args);
  virtual void AddOnBannerAdLoadedEventListener(AdListener listener) = 0;
  virtual void AddOnBannerAdFailedToLoadEventListener(AdListener listener) = 0;
  virtual void AddOnBannerAdOpenedEventListener(AdListener listener) = 0;
  virtual void AddOnBannerAdClosedEventListener(AdListener listener) = 0;

 protected:
  // Set-ups, called by the subclass once the SDK is ready.
  void InitializeInterstitialAds();
  /// Asks for an interstitial when there is an id; the delayed retry calls it by name.
  void LoadInterstitial();
  void InitializeRewardedAds();
  /// Asks for every rewarded slot that has an id.
  void LoadRewardedAd();
  void InitializeBannerAds();

  bool _IsShowingVideoAd = false;

 private:
  /// Waits `delay` seconds of game time, then asks for a rewarded ad for `adUnitId`.
  Routine LoadRewardedAdEnum(std::string adUnitId, float delay);
};

}  // namespace sky
