#pragma once
// The ad-mediation SDK stand-in: a local ad network that serves house ads. It starts after a
// delay once given a well-formed SDK key, loads ads with the latency and fill rate of their ad
// unit, and shows them as overlays above the game (see AdOverlay.h): an interstitial with a close
// button that enables after a few seconds, a rewarded ad that counts down and grants its reward,
// a banner strip at the bottom, and the mediation debugger.
//
// What it serves comes from the "ads" section of the engine's deployment configuration, read at
// every request. Every event is queued and delivered on the main thread at the start of a later frame (the
// engine's event stage), never inside the call that caused it. Outcomes (fill, display failure)
// come from a generator seeded with SetSeed, so runs repeat. Time is the engine's unscaled real
// time: ads run on while the game's time scale is 0. Every call and every event is traced as
// {"type":"sdk","sdk":"ads",...}. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"

namespace sky {

class AdOverlay;

/// Subscribers are called in the order they subscribed; they are never removed.
template <class... Args>
class SdkEvent {
 public:
  void Subscribe(std::function<void(Args...)> handler) { _handlers.push_back(std::move(handler)); }
  std::size_t Count() const { return _handlers.size(); }
  void Raise(const Args&... args) {
    // By index: a handler may subscribe more; those first hear the next event.
    const std::size_t n = _handlers.size();
    for (std::size_t i = 0; i < n; ++i) _handlers[i](args...);
  }

 private:
  std::vector<std::function<void(Args...)>> _handlers;
};

/// What the initialised event delivers.
struct SdkConfiguration {
  std::string countryCode = "ZZ";
  bool testMode = true;
};

struct AdNetworkReward {
  std::string label;
  int amount = 0;
};

/// What the app pays for watching a rewarded ad, shown on the ad (the network's own grant is the
/// ad unit's reward from the configuration). An empty offer shows that reward instead.
struct RewardedOffer {
  std::string label;
  int amount = 0;
  /// A template of the app's data shown as the reward's icon ("" for none).
  std::string icon;
  bool Empty() const { return label.empty() && amount == 0; }
};

/// Whether `key` has the shape of an SDK key: 86 ASCII letters, digits and underscores.
bool IsSdkKeyShape(std::string_view key);

enum class BannerPosition { BottomCenter, TopCenter };

/// The state of one ad unit, as the debugger lists it.
enum class AdUnitState { NotLoaded, Loading, Loaded, Failed, Showing };
std::string_view AdUnitStateName(AdUnitState state);

class AdNetwork : public Service {
 public:
  // Error codes of the network's own, besides the per-unit ones of the settings.
  static constexpr int kErrorNotInitialized = -1;
  static constexpr int kErrorUnknownAdUnit = -5601;
  static constexpr int kErrorNotReady = -24;
  static constexpr int kErrorAlreadyShowing = -23;

  explicit AdNetwork(Engine& engine);
  ~AdNetwork() override;
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  /// What the network serves: the "ads" section of the engine's configuration.
  const AdsConfig& Settings() const { return _engine.Config().ads; }
  /// Seeds the outcomes (fill, display failure).
  void SetSeed(std::uint32_t seed);

  // Start-up.
  void SubscribeInitialized(std::function<void(const SdkConfiguration&)> handler);
  void SetSdkKey(std::string key);
  /// Starts the network: after the configured delay, the initialised event. A key of the wrong
  /// shape logs an error and the network never starts. Before the player's consent (Consent) it
  /// waits, and starts once consent is given.
  void Initialize();
  bool WaitingForConsent() const { return _waitingForConsent; }
  bool IsInitialized() const { return _initialized; }
  /// Opens the debugger overlay: every known ad unit and its state.
  void ShowMediationDebugger();

  // Banners.
  void CreateBanner(const std::string& adUnitId, BannerPosition position);
  void SetBannerBackgroundColor(const std::string& adUnitId, const Color& color);
  void ShowBanner(const std::string& adUnitId);
  void HideBanner(const std::string& adUnitId);

  // Interstitials.
  void LoadInterstitial(const std::string& adUnitId);
  bool IsInterstitialReady(const std::string& adUnitId);
  void ShowInterstitial(const std::string& adUnitId);

  // Rewarded ads.
  void LoadRewardedAd(const std::string& adUnitId);
  bool IsRewardedAdReady(const std::string& adUnitId);
  void ShowRewardedAd(const std::string& adUnitId, const RewardedOffer& offer = {});

  // Events.
  SdkEvent<SdkConfiguration> OnSdkInitialized;
  SdkEvent<std::string> OnBannerLoaded;
  SdkEvent<std::string, int> OnBannerLoadFailed;
  SdkEvent<std::string> OnInterstitialLoaded;
  SdkEvent<std::string, int> OnInterstitialLoadFailed;
  SdkEvent<std::string, int> OnInterstitialDisplayFailed;
  SdkEvent<std::string> OnInterstitialDisplayed;
  SdkEvent<std::string> OnInterstitialClicked;
  SdkEvent<std::string> OnInterstitialHidden;
  SdkEvent<std::string> OnRewardedAdLoaded;
  SdkEvent<std::string, int> OnRewardedAdLoadFailed;
  SdkEvent<std::string, int> OnRewardedAdDisplayFailed;
  SdkEvent<std::string> OnRewardedAdDisplayed;
  SdkEvent<std::string> OnRewardedAdClicked;
  SdkEvent<std::string> OnRewardedAdHidden;
  SdkEvent<std::string, AdNetworkReward> OnRewardedAdReceivedReward;

  /// One ad unit as the network knows it: configured, or asked for.
  struct Unit {
    std::string id;
    AdKind kind = AdKind::Interstitial;
    AdUnitState state = AdUnitState::NotLoaded;
    int lastError = 0;
    // Banners.
    bool created = false;
    bool visible = false;
    BannerPosition position = BannerPosition::BottomCenter;
    Color background{0, 0, 0, 1};
  };
  /// The configured ad units, then any other asked for, in the order first seen.
  const std::vector<Unit>& Units();
  const Unit* FindUnit(std::string_view id) const;
  /// The full-screen ad now showing, or "".
  const std::string& ShowingAdUnit() const { return _showing; }
  /// Whether a full-screen overlay (an ad or the debugger) covers the game.
  bool CoversGame() const;
  /// The overlay's scene nodes ("AdNetwork/..."): created on first use, rebuilt if destroyed.
  AdOverlay& Overlay();

  // Called by the overlay's buttons and timers.
  void CloseFullScreenAd();
  void ClickFullScreenAd();
  void GrantReward();
  void CloseDebugger();

 private:
  struct Pending {
    double due = 0;
    std::uint64_t seq = 0;
    std::function<void()> fire;
  };

  /// Queues `fire` for the first event stage at or after `delay` seconds from now.
  void Post(double delay, std::function<void()> fire);
  void Start();
  void Deliver();
  void TraceCall(std::string_view call, std::string_view adUnitId = {});
  void TraceEvent(std::string_view event, std::string_view adUnitId = {}, int errorCode = 0);
  Unit& UnitFor(const std::string& id, AdKind kind);
  bool Draw(float chance);
  void Load(const std::string& adUnitId, AdKind kind);
  void Show(const std::string& adUnitId, AdKind kind);
  void LoadBanner(const std::string& adUnitId);
  void RaiseLoaded(AdKind kind, const std::string& id);
  void RaiseLoadFailed(AdKind kind, const std::string& id, int code);
  void RaiseDisplayFailed(AdKind kind, const std::string& id, int code);

  Engine& _engine;
  std::mt19937 _random{1};
  std::string _sdkKey;
  bool _initializing = false;
  bool _initialized = false;
  bool _waitingForConsent = false;
  std::vector<Unit> _units;
  std::string _showing;
  AdKind _showingKind = AdKind::Interstitial;
  bool _rewardGranted = false;
  std::vector<Pending> _pending;
  std::vector<Pending> _due;  // scratch
  std::uint64_t _seq = 0;
  std::unique_ptr<AdOverlay> _overlay;
};

}  // namespace sky
