/*
 * Carries the ad contract over to the AdNetwork SDK and the SDK's events back to the IAdManager
 * handlers. Awake settles the key and the ids, Initialize starts the SDK, and OnSdkInitialized
 * then runs the set-ups that subscribe the handlers and ask for the first ads. Each subscription
 * captures a Ref and tests it before use, so an event that arrives after this manager is gone does
 * nothing. Callers name a rewarded ad by slot while the SDK names it by id; SlotOf turns an id
 * back into a slot.
 */
#include "ads/MediationAdManager.h"

#include "platform/data/DeploymentConfig.h"
#include "platform/sdk/adnetwork/AdNetwork.h"

namespace sky {

// LoadInterstitial is registered as an operation because the delayed retry in
// OnInterstitialFailedEvent calls it by name.
void MediationAdManager::Describe(TypeBuilder<MediationAdManager>& t) {
  // Members of the contract, named through this type for the builder.
  t.Field("AdHideMode", static_cast<bool MediationAdManager::*>(&MediationAdManager::AdHideMode))
      .Field("androidAdUnits", &MediationAdManager::androidAdUnits)
      .Field("iOSAdUnits", &MediationAdManager::iOSAdUnits)
      .Field("_isShownMediationDebugger", &MediationAdManager::_isShownMediationDebugger)
      // The ids asked of the ad network must name units it serves, each of its kind.
      .Check([](const DataView& v) {
        const DeploymentConfig* config = v.Config();
        // The ids are checked only when there is an SDK key to use them with and ads are not
        // hidden.
        if (!config || config->ads.sdk_key.empty() || v.Flag("AdHideMode")) return;
        const auto units = v.Record("androidAdUnits");
        if (!units) return;
        // AdUnitFault answers with the reason for a refusal, or an empty text when the id will do.
        // The reason is filed under the path of the id, so the second rewarded id is reported at
        // _rewards/1.
        auto check = [&](const std::string& at, const std::string& id, AdKind kind) {
          if (const std::string why = AdUnitFault(config->ads, id, kind); !why.empty()) units->Refuse(at, why);
        };
        check("_interstitial", units->Text("_interstitial"), AdKind::Interstitial);
        const std::vector<std::string> rewards = units->Texts("_rewards");
        for (std::size_t k = 0; k < rewards.size(); ++k)
          check("_rewards/" + std::to_string(k), rewards[k], AdKind::Rewarded);
        check("_banner", units->Text("_banner"), AdKind::Banner);
      })
      .Operation("LoadInterstitial",
                 static_cast<void (MediationAdManager::*)()>(&MediationAdManager::LoadInterstitial));
}

namespace {
AdUnits ToAdUnits(const AdUnitIds& set) { return AdUnits(set.interstitial, set.rewards, set.banner); }
// Looks at the length of the reward list, not at its ids: a list holding one empty string makes
// the set count as filled.
bool IsEmpty(const AdUnits& u) { return u.Interstitial().empty() && u.Rewards().empty() && u.Banner().empty(); }
}  // namespace

void MediationAdManager::Awake() {
  IAdManager::Awake();
  // The instance check in the base Awake can end this object, and then there is nothing left to
  // set up.
  if (!IsAlive()) return;
  const AdsConfig& config = GetEngine().Config().ads;
  // A value that is already set wins over the deployment config.
  if (_sdkKey.empty()) _sdkKey = config.sdk_key;
  // The set is replaced as a whole or not at all: if it names only a banner, its interstitial
  // stays empty and is not filled in from the config.
  if (IsEmpty(androidAdUnits)) androidAdUnits = ToAdUnits(config.android);
  if (IsEmpty(iOSAdUnits)) iOSAdUnits = ToAdUnits(config.ios);
}

AdNetwork& MediationAdManager::Sdk() const { return GetEngine().Get<AdNetwork>(); }

void MediationAdManager::Initialize() {
  // Subscribed before Initialize is called, so that the ready event is not missed even if the SDK
  // raises it during that call.
  Sdk().SubscribeInitialized([self = Ref<MediationAdManager>(this)](const SdkConfiguration&) {
    if (self) self->OnSdkInitialized();
  });
  // The key has to be in place before the SDK starts.
  Sdk().SetSdkKey(_sdkKey);
  Sdk().Initialize();
}

void MediationAdManager::OnSdkInitialized() {
  // With the debugger on, none of the ad set-ups run, so no handlers are subscribed and no ads are
  // asked for.
  if (_isShownMediationDebugger) {
    Sdk().ShowMediationDebugger();
    return;
  }
  // Hide mode still starts the SDK but subscribes no handlers and loads nothing.
  if (AdHideMode) return;
  InitializeInterstitialAds();
  InitializeRewardedAds();
  InitializeBannerAds();
}

// Interstitials ---------------------------------------------------------------------------------

void MediationAdManager::_InitializeInterstitialAds() {
  AdNetwork& sdk = Sdk();
  // Each lambda below keeps its own copy of this Ref.
  const Ref<MediationAdManager> self(this);
  sdk.OnInterstitialLoaded.Subscribe([self](const std::string& id) {
    // The empty braces make an AdArgs that holds std::monostate, the form for an event with
    // nothing but an id.
    if (self) self->OnInterstitialLoadedEvent(id, {});
  });
  sdk.OnInterstitialLoadFailed.Subscribe([self](const std::string& id, int code) {
    if (self) self->OnInterstitialFailedEvent(id, code);
  });
  sdk.OnInterstitialDisplayFailed.Subscribe([self](const std::string& id, int code) {
    if (self) self->OnInterstitialFailedToDisplayEvent(id, code);
  });
  sdk.OnInterstitialHidden.Subscribe([self](const std::string& id) {
    if (self) self->OnInterstitialDismissedEvent(id, {});
  });
}

void MediationAdManager::_LoadInterstitial() { Sdk().LoadInterstitial(InterstitialAdUnitId()); }

bool MediationAdManager::IsInterstitialReady() { return Sdk().IsInterstitialReady(InterstitialAdUnitId()); }

void MediationAdManager::_ShowInterstitial() { Sdk().ShowInterstitial(InterstitialAdUnitId()); }

// Subscribes straight to the SDK event, beside the handler from the set-up, so the listener
// neither replaces that handler nor depends on it. Interstitial listeners are not filtered by id,
// unlike the rewarded ones below.
void MediationAdManager::AddOnInterstitialLoadedEventListener(AdListener listener) {
  Sdk().OnInterstitialLoaded.Subscribe([self = Ref<MediationAdManager>(this), listener](const std::string& id) {
    if (self) listener(id, {});
  });
}

void MediationAdManager::AddOnInterstitialFailedEventListener(AdListener listener) {
  Sdk().OnInterstitialLoadFailed.Subscribe(
      [self = Ref<MediationAdManager>(this), listener](const std::string& id, int code) {
        if (self) listener(id, code);
      });
}

void MediationAdManager::AddOnInterstitialFailedToDisplayEventListener(AdListener listener) {
  Sdk().OnInterstitialDisplayFailed.Subscribe(
      [self = Ref<MediationAdManager>(this), listener](const std::string& id, int code) {
        if (self) listener(id, code);
      });
}

void MediationAdManager::AddOnInterstitialDismissedEventListener(AdListener listener) {
  Sdk().OnInterstitialHidden.Subscribe([self = Ref<MediationAdManager>(this), listener](const std::string& id) {
    if (self) listener(id, {});
  });
}

// Rewarded ads ----------------------------------------------------------------------------------

void MediationAdManager::_InitializeRewardedAds() {
  AdNetwork& sdk = Sdk();
  const Ref<MediationAdManager> self(this);
  sdk.OnRewardedAdLoaded.Subscribe([self](const std::string& id) {
    if (self) self->OnRewardedAdLoadedEvent(id, {});
  });
  sdk.OnRewardedAdLoadFailed.Subscribe([self](const std::string& id, int code) {
    // The id is passed along because the retry asks for the same ad unit again.
    if (self) self->OnRewardedAdFailedEvent(id, code);
  });
  sdk.OnRewardedAdDisplayFailed.Subscribe([self](const std::string& id, int code) {
    if (self) self->OnRewardedAdFailedToDisplayEvent(id, code);
  });
  sdk.OnRewardedAdDisplayed.Subscribe([self](const std::string& id) {
    if (self) self->OnRewardedAdDisplayedEvent(id, {});
  });
  sdk.OnRewardedAdClicked.Subscribe([self](const std::string& id) {
    if (self) self->OnRewardedAdClickedEvent(id, {});
  });
  sdk.OnRewardedAdHidden.Subscribe([self](const std::string& id) {
    if (self) self->OnRewardedAdDismissedEvent(id, {});
  });
  sdk.OnRewardedAdReceivedReward.Subscribe([self](const std::string& id, const AdNetworkReward& reward) {
    // The SDK's reward is copied into the game's own type. Icon stays empty, as only an offer has
    // one.
    if (self) self->OnRewardedAdReceivedRewardEvent(id, AdReward{reward.label, reward.amount});
  });
}

// LoadRewardedAd calls this only for slots within the list that have an id; the index is not
// checked again here.
void MediationAdManager::_LoadRewardedAd(std::size_t index) { Sdk().LoadRewardedAd(RewardedAdUnitIds()[index]); }

void MediationAdManager::_LoadRewardedAd(const std::string& adUnitId) { Sdk().LoadRewardedAd(adUnitId); }

bool MediationAdManager::IsRewardedAdReady(std::size_t index) {
  // Lets the game offer the reward although no ad is loaded; ShowReward then runs actionForDebug
  // in place of an ad. The index plays no part in this case.
  if (AdHideMode) return true;
  // The index must be below the number of rewarded ids, as the subscript does no range check.
  return Sdk().IsRewardedAdReady(RewardedAdUnitIds()[index]);
}

// When the caller of ShowReward gives no offer, the SDK receives an empty label, an amount of 0
// and an empty icon.
void MediationAdManager::ShowRewardedAd(std::size_t index, const AdReward& offer) {
  Sdk().ShowRewardedAd(RewardedAdUnitIds()[index], RewardedOffer{offer.Label, offer.Amount, offer.Icon});
}

// Gives the first slot with this id, or -1 when no slot has it. With the ids a, b, a, the id a
// gives slot 0 and never 2, so ids should differ for each slot to be told apart.
long MediationAdManager::SlotOf(const std::string& adUnitId) const {
  const std::vector<std::string> ids = RewardedAdUnitIds();
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == adUnitId) return static_cast<long>(i);
  return -1;
}

// Subscribes a listener that hears of one slot only. The SDK events differ in what follows the id,
// so the lambda takes the rest as a pack and ignores it, which lets one template serve them all.
// With the ids a and b and index 1, an event for b calls the listener with the argument 1, and an
// event for a is dropped.
template <class Event>
void MediationAdManager::AddSlotListener(Event& event, AdListener listener, std::size_t index) {
  // Error codes are not passed on: a slot listener learns its slot.
  event.Subscribe([self = Ref<MediationAdManager>(this), listener = std::move(listener), index](const std::string& id,
                                                                                                const auto&...) {
    if (!self) return;
    const long slot = self->SlotOf(id);
    // The sign is tested before the cast, because -1 would become the largest size_t.
    if (slot >= 0 && static_cast<std::size_t>(slot) == index) listener(id, static_cast<int>(slot));
  });
}

void MediationAdManager::AddOnRewardedAdLoadedEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdLoaded, std::move(listener), index);
}
void MediationAdManager::AddOnRewardedAdFailedEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdLoadFailed, std::move(listener), index);
}
void MediationAdManager::AddOnRewardedAdFailedToDisplayEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdDisplayFailed, std::move(listener), index);
}
void MediationAdManager::AddOnRewardedAdDisplayedEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdDisplayed, std::move(listener), index);
}
void MediationAdManager::AddOnRewardedAdClickedEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdClicked, std::move(listener), index);
}
void MediationAdManager::AddOnRewardedAdDismissedEventListener(AdListener listener, std::size_t index) {
  AddSlotListener(Sdk().OnRewardedAdHidden, std::move(listener), index);
}

// Does not go through AddSlotListener, since that would pass the slot number where this listener
// needs the reward. The slot filter is the same.
void MediationAdManager::AddOnRewardedAdReceivedRewardEventListener(AdListener listener, std::size_t index) {
  Sdk().OnRewardedAdReceivedReward.Subscribe(
      [self = Ref<MediationAdManager>(this), listener, index](const std::string& id, const AdNetworkReward& reward) {
        if (!self) return;
        const long slot = self->SlotOf(id);
        if (slot >= 0 && static_cast<std::size_t>(slot) == index) listener(id, AdReward{reward.label, reward.amount});
      });
}

// Banners ---------------------------------------------------------------------------------------

void MediationAdManager::_InitializeBannerAds() {
  if (!HasBanner()) return;
  // The banner is created first, as the colour call names it by the same id.
  Sdk().CreateBanner(BannerAdUnitId(), BannerPosition::BottomCenter);
  Sdk().SetBannerBackgroundColor(BannerAdUnitId(), Color{0, 0, 0, 1});
}

// Runs from ShowBanner and again from the loaded listener that ShowBanner adds.
void MediationAdManager::ShowBannerAd() {
  if (HasBanner()) Sdk().ShowBanner(BannerAdUnitId());
}

// ShowBanner relies on this subscription to show the banner again after each load.
void MediationAdManager::AddOnBannerAdLoadedEventListener(AdListener listener) {
  Sdk().OnBannerLoaded.Subscribe([self = Ref<MediationAdManager>(this), listener](const std::string& id) {
    if (self) listener(id, {});
  });
}

// These three drop the listener, so it is never called; the bodies exist because the contract
// declares them pure virtual.
void MediationAdManager::AddOnBannerAdFailedToLoadEventListener(AdListener) {}
void MediationAdManager::AddOnBannerAdOpenedEventListener(AdListener) {}
void MediationAdManager::AddOnBannerAdClosedEventListener(AdListener) {}

}  // namespace sky
