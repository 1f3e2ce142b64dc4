/*
 * Runs a simulated ad network: requests change per-unit state and queue their outcomes, which
 * subscribers hear from the engine's event stage. Load, Show and LoadBanner settle an outcome when
 * asked and hand Post a callback; Deliver later fires the due callbacks in time order. The overlay
 * draws the ads and calls back when a button is pressed or a countdown ends. Loads made before
 * Initialize has completed come back as failures. _units, _showing and _pending are shared without
 * locks, so calls belong on one thread.
 */
#include "platform/sdk/adnetwork/AdNetwork.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/adnetwork/AdOverlay.h"

namespace sky {

std::string_view AdUnitStateName(AdUnitState state) {
  switch (state) {
    case AdUnitState::NotLoaded:
      return "not loaded";
    case AdUnitState::Loading:
      return "loading";
    case AdUnitState::Loaded:
      return "loaded";
    case AdUnitState::Failed:
      return "failed";
    case AdUnitState::Showing:
      return "showing";
  }
  // With no default above, a compiler can warn when a new state lacks a name; only a value outside
  // the enumerators gets here.
  return "?";
}

// The ranges are spelled out because std::isalnum depends on the locale and is undefined for
// negative char values. An empty key fails on its size.
bool IsSdkKeyShape(std::string_view key) {
  if (key.size() != 86) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

namespace {
// Keys never reach a log or trace line whole.
std::string Masked(std::string_view key) { return MaskKey(key); }
}  // namespace

// The hook holds a bare this, so the network must live as long as the engine may run its hooks.
AdNetwork::AdNetwork(Engine& engine) : _engine(engine) {
  engine.AddHook(FrameStage::Events, [this] { Deliver(); });
}

// Defined here, where AdOverlay is complete: the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
AdNetwork::~AdNetwork() = default;

// Adds configured units that nobody has asked for yet. This can grow _units, which invalidates
// references taken earlier.
const std::vector<AdNetwork::Unit>& AdNetwork::Units() {
  for (const auto& [id, config] : Settings().units) UnitFor(id, config.kind);
  return _units;
}

void AdNetwork::SetSeed(std::uint32_t seed) { _random.seed(seed); }

// Stores an absolute due time; a negative delay counts as 0. The sequence number records the
// posting order and settles ties in Deliver.
void AdNetwork::Post(double delay, std::function<void()> fire) {
  _pending.push_back({_engine.time.RealTime() + std::max(0.0, delay), ++_seq, std::move(fire)});
}

void AdNetwork::Deliver() {
  // The game's own SDK is suspended with it: what falls due meanwhile comes on its return.
  if (_engine.InBackground()) return;
  // Ticks before the queue is checked: a reward granted by this tick is posted with delay 0 and
  // can go out in the same pass.
  if (_overlay) _overlay->Tick(_engine.time.RealTime());
  if (_pending.empty()) return;
  // Only what is due now; whatever these deliveries queue waits for a later frame.
  const double now = _engine.time.RealTime();
  _due.clear();
  // The index advances only when nothing was erased, since erasing moves the next entry into slot
  // i. The 1e-9 absorbs rounding in the due times.
  for (std::size_t i = 0; i < _pending.size();) {
    if (_pending[i].due <= now + 1e-9) {
      _due.push_back(std::move(_pending[i]));
      _pending.erase(_pending.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Entries (due 2.0, seq 7), (due 1.5, seq 8) and (due 2.0, seq 6) fire as 8, 6, 7.
  std::sort(_due.begin(), _due.end(),
            [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  // Callbacks run from a local vector once _pending is no longer being walked, so they may call
  // Post freely.
  std::vector<Pending> due = std::move(_due);
  _due.clear();
  for (Pending& p : due) p.fire();
}

void AdNetwork::TraceCall(std::string_view call, std::string_view adUnitId) {
  if (adUnitId.empty()) {
    _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"call", call}});
  } else {
    _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"call", call}, {"id", adUnitId}});
  }
}

void AdNetwork::TraceEvent(std::string_view event, std::string_view adUnitId, int errorCode) {
  if (errorCode != 0) {
    _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"event", event}, {"id", adUnitId}, {"error", errorCode}});
  } else if (!adUnitId.empty()) {
    _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"event", event}, {"id", adUnitId}});
  } else {
    _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"event", event}});
  }
}

// Finds the unit or adds it with this kind; an existing unit keeps the kind it was first given.
// The reference lasts only until another unit is added, because push_back may move the vector, so
// queued callbacks capture the id and look the unit up again.
AdNetwork::Unit& AdNetwork::UnitFor(const std::string& id, AdKind kind) {
  for (Unit& u : _units)
    if (u.id == id) return u;
  Unit u;
  u.id = id;
  u.kind = kind;
  _units.push_back(std::move(u));
  return _units.back();
}

const AdNetwork::Unit* AdNetwork::FindUnit(std::string_view id) const {
  for (const Unit& u : _units)
    if (u.id == id) return &u;
  return nullptr;
}

bool AdNetwork::Draw(float chance) {
  if (chance >= 1) return true;
  if (chance <= 0) return false;
  return draw::Uniform(_random, 0.0f, 1.0f) < chance;
}

bool AdNetwork::CoversGame() const { return !_showing.empty() || (_overlay && _overlay->DebuggerOpen()); }

// Build runs on each access because the nodes can be lost with the scene; while they exist it
// returns at once.
AdOverlay& AdNetwork::Overlay() {
  if (!_overlay) _overlay = std::make_unique<AdOverlay>(_engine, *this);
  _overlay->Build();
  return *_overlay;
}

// Start-up --------------------------------------------------------------------------------------

void AdNetwork::SubscribeInitialized(std::function<void(const SdkConfiguration&)> handler) {
  TraceCall("SubscribeInitialized");
  // Nothing is replayed: a handler subscribed after the event was raised does not hear it.
  OnSdkInitialized.Subscribe(std::move(handler));
}

void AdNetwork::SetSdkKey(std::string key) {
  _engine.trace.Emit("sdk", {{"sdk", "ads"}, {"call", "SetSdkKey"}, {"key", Masked(key)}});
  _sdkKey = std::move(key);
}

void AdNetwork::Initialize() {
  TraceCall("Initialize");
  // Repeat calls do nothing while a start is waiting, under way or done. A rejected key sets none
  // of these flags, so Initialize can be called again after a new SetSdkKey.
  if (_initializing || _initialized || _waitingForConsent) return;
  if (!IsSdkKeyShape(_sdkKey)) {
    const std::string what = _sdkKey.empty() ? std::string("the SDK key is empty")
                                             : "the SDK key " + Masked(_sdkKey) + " (" +
                                                   std::to_string(_sdkKey.size()) + " characters) has the wrong shape";
    Log::Error("ad network: cannot start: " + what + "; it must be 86 ASCII letters, digits and underscores");
    return;
  }
  Consent& consent = _engine.Get<Consent>();
  if (!consent.Given()) {
    // A network that starts shows a banner and asks for ads, which tells ad servers about the
    // device: not before the player has agreed.
    _waitingForConsent = true;
    Log::Info("ad network: waits for the player's consent before it starts");
    consent.WhenGiven([this] {
      _waitingForConsent = false;
      Start();
    });
    return;
  }
  Start();
}

void AdNetwork::Start() {
  _initializing = true;
  Post(Settings().init_delay, [this] {
    // Both flags change before the event is raised, so a subscriber can load ads from inside its
    // handler.
    _initializing = false;
    _initialized = true;
    TraceEvent("SdkInitialized");
    Log::Info("ad network: initialised with key " + Masked(_sdkKey));
    OnSdkInitialized.Raise(SdkConfiguration{});
  });
}

void AdNetwork::ShowMediationDebugger() {
  TraceCall("ShowMediationDebugger");
  Overlay().OpenDebugger();
}

void AdNetwork::CloseDebugger() {
  TraceEvent("DebuggerClosed");
  if (_overlay) _overlay->CloseDebugger();
}

// Loads -----------------------------------------------------------------------------------------

void AdNetwork::RaiseLoaded(AdKind kind, const std::string& id) {
  switch (kind) {
    case AdKind::Interstitial:
      TraceEvent("InterstitialLoaded", id);
      OnInterstitialLoaded.Raise(id);
      break;
    case AdKind::Rewarded:
      TraceEvent("RewardedAdLoaded", id);
      OnRewardedAdLoaded.Raise(id);
      break;
    case AdKind::Banner:
      TraceEvent("BannerLoaded", id);
      OnBannerLoaded.Raise(id);
      break;
  }
}

void AdNetwork::RaiseLoadFailed(AdKind kind, const std::string& id, int code) {
  switch (kind) {
    case AdKind::Interstitial:
      TraceEvent("InterstitialLoadFailed", id, code);
      OnInterstitialLoadFailed.Raise(id, code);
      break;
    case AdKind::Rewarded:
      TraceEvent("RewardedAdLoadFailed", id, code);
      OnRewardedAdLoadFailed.Raise(id, code);
      break;
    case AdKind::Banner:
      TraceEvent("BannerLoadFailed", id, code);
      OnBannerLoadFailed.Raise(id, code);
      break;
  }
}

void AdNetwork::RaiseDisplayFailed(AdKind kind, const std::string& id, int code) {
  // Only Show leads here, and only with interstitials or rewarded ads, so the else branch means
  // rewarded.
  if (kind == AdKind::Interstitial) {
    TraceEvent("InterstitialDisplayFailed", id, code);
    OnInterstitialDisplayFailed.Raise(id, code);
  } else {
    TraceEvent("RewardedAdDisplayFailed", id, code);
    OnRewardedAdDisplayFailed.Raise(id, code);
  }
}

// Settles the result now and reports it after the configured latency. A unit that is NotLoaded or
// Failed accepts a new load; in the other states the request is dropped without an event.
void AdNetwork::Load(const std::string& id, AdKind kind) {
  const AdUnitConfig* config = Settings().FindUnit(id);
  Unit& unit = UnitFor(id, kind);
  if (unit.state == AdUnitState::Loading || unit.state == AdUnitState::Loaded || unit.state == AdUnitState::Showing)
    return;  // one ad per unit at a time
  int code = 0;
  if (!_initialized) {
    code = kErrorNotInitialized;
  } else if (!config || config->kind != kind) {
    code = kErrorUnknownAdUnit;
  }
  unit.state = AdUnitState::Loading;
  // code is 0 only when config was found, so the order of the operands guards the dereference.
  // With a fill_rate of 0.8, a draw of 0.8 or more ends in load_error_code.
  const bool filled = code == 0 && Draw(static_cast<float>(config->fill_rate));
  if (code == 0 && !filled) code = static_cast<int>(config->load_error_code);
  const double latency = config ? config->load_latency : 0.0;
  Post(latency, [this, id, kind, code] {
    Unit& u = UnitFor(id, kind);
    if (u.state != AdUnitState::Loading) return;
    u.state = code == 0 ? AdUnitState::Loaded : AdUnitState::Failed;
    u.lastError = code;
    if (code == 0) {
      RaiseLoaded(kind, id);
    } else {
      RaiseLoadFailed(kind, id, code);
    }
  });
}

// An ad refused because something covers the game stays Loaded and can be shown later. One that
// fails to display drops to NotLoaded and needs a new load.
void AdNetwork::Show(const std::string& id, AdKind kind) {
  Unit& unit = UnitFor(id, kind);
  int code = 0;
  if (unit.state != AdUnitState::Loaded) {
    code = kErrorNotReady;
  } else if (CoversGame()) {
    code = kErrorAlreadyShowing;
  } else {
    // The ad is used up whether or not it displays.
    const AdUnitConfig* config = Settings().FindUnit(id);
    if (config && Draw(static_cast<float>(config->display_failure_rate))) {
      unit.state = AdUnitState::NotLoaded;
      code = static_cast<int>(config->display_error_code);
    }
  }
  if (code != 0) {
    unit.lastError = code;
    Post(0, [this, id, kind, code] { RaiseDisplayFailed(kind, id, code); });
    return;
  }
  // All of this is set before the overlay opens: ShowFullScreen ticks at once, and with a
  // rewarded_duration of 0 that tick already calls GrantReward, which reads these fields.
  unit.state = AdUnitState::Showing;
  _showing = id;
  _showingKind = kind;
  _rewardGranted = false;
  Overlay().ShowFullScreen(id, kind);
  Post(0, [this, id, kind] {
    if (kind == AdKind::Interstitial) {
      TraceEvent("InterstitialDisplayed", id);
      OnInterstitialDisplayed.Raise(id);
    } else {
      TraceEvent("RewardedAdDisplayed", id);
      OnRewardedAdDisplayed.Raise(id);
    }
  });
}

void AdNetwork::CloseFullScreenAd() {
  if (_showing.empty()) return;
  // Copied because _showing is cleared next and the callback still needs the id. Clearing it at
  // once turns a second close into a no-op and uncovers the game before the hidden event goes out.
  const std::string id = _showing;
  const AdKind kind = _showingKind;
  _showing.clear();
  UnitFor(id, kind).state = AdUnitState::NotLoaded;
  if (_overlay) _overlay->HideFullScreen();
  Post(0, [this, id, kind] {
    if (kind == AdKind::Interstitial) {
      TraceEvent("InterstitialHidden", id);
      OnInterstitialHidden.Raise(id);
    } else {
      TraceEvent("RewardedAdHidden", id);
      OnRewardedAdHidden.Raise(id);
    }
  });
}

void AdNetwork::ClickFullScreenAd() {
  if (_showing.empty()) return;
  const std::string id = _showing;
  const AdKind kind = _showingKind;
  Post(0, [this, id, kind] {
    if (kind == AdKind::Interstitial) {
      TraceEvent("InterstitialClicked", id);
      OnInterstitialClicked.Raise(id);
    } else {
      TraceEvent("RewardedAdClicked", id);
      OnRewardedAdClicked.Raise(id);
    }
  });
}

void AdNetwork::GrantReward() {
  // At most one grant per showing, and none after the ad has closed.
  if (_showing.empty() || _showingKind != AdKind::Rewarded || _rewardGranted) return;
  _rewardGranted = true;
  const std::string id = _showing;
  // Copied at the grant, so a later configuration change does not alter it. Posted ahead of any
  // later close, it reaches subscribers before the hidden event.
  const AdNetworkReward reward{Settings().reward_label, static_cast<int>(Settings().reward_amount)};
  Post(0, [this, id, reward] {
    _engine.trace.Emit("sdk", {{"sdk", "ads"},
                               {"event", "RewardedAdReceivedReward"},
                               {"id", id},
                               {"label", reward.label},
                               {"amount", reward.amount}});
    OnRewardedAdReceivedReward.Raise(id, reward);
  });
}

// Interstitials and rewarded ads ----------------------------------------------------------------

void AdNetwork::LoadInterstitial(const std::string& id) {
  TraceCall("LoadInterstitial", id);
  Load(id, AdKind::Interstitial);
}

bool AdNetwork::IsInterstitialReady(const std::string& id) {
  TraceCall("IsInterstitialReady", id);
  // FindUnit, unlike UnitFor, does not add an unknown id to the list.
  const Unit* u = FindUnit(id);
  return u && u->kind == AdKind::Interstitial && u->state == AdUnitState::Loaded;
}

void AdNetwork::ShowInterstitial(const std::string& id) {
  TraceCall("ShowInterstitial", id);
  Show(id, AdKind::Interstitial);
}

void AdNetwork::LoadRewardedAd(const std::string& id) {
  TraceCall("LoadRewardedAd", id);
  Load(id, AdKind::Rewarded);
}

bool AdNetwork::IsRewardedAdReady(const std::string& id) {
  TraceCall("IsRewardedAdReady", id);
  const Unit* u = FindUnit(id);
  return u && u->kind == AdKind::Rewarded && u->state == AdUnitState::Loaded;
}

void AdNetwork::ShowRewardedAd(const std::string& id, const RewardedOffer& offer) {
  TraceCall("ShowRewardedAd", id);
  // Set before Show, because the overlay reads the offer for its icon and first countdown text
  // while it opens.
  Overlay().SetOffer(offer);
  Show(id, AdKind::Rewarded);
}

// Banners ---------------------------------------------------------------------------------------

void AdNetwork::CreateBanner(const std::string& id, BannerPosition position) {
  TraceCall("CreateBanner", id);
  Unit& unit = UnitFor(id, AdKind::Banner);
  unit.position = position;
  // A repeated call only updates the position; loading again would start a second refresh chain
  // beside the first.
  if (unit.created) return;
  unit.created = true;
  if (unit.visible) Overlay().ShowBanner(id);
  LoadBanner(id);
}

// One link of a chain: the queued result posts the next LoadBanner. With a latency of 0.5 and a
// banner_refresh of 30, results come about 30.5 seconds apart. An unknown unit or an uninitialised
// network ends the chain, so create banners after the initialised event.
void AdNetwork::LoadBanner(const std::string& id) {
  const AdUnitConfig* config = Settings().FindUnit(id);
  Unit& unit = UnitFor(id, AdKind::Banner);
  int code = 0;
  if (!_initialized) {
    code = kErrorNotInitialized;
  } else if (!config || config->kind != AdKind::Banner) {
    code = kErrorUnknownAdUnit;
  } else if (!Draw(static_cast<float>(config->fill_rate))) {
    code = static_cast<int>(config->load_error_code);
  }
  // A refresh leaves a loaded banner in Loaded, which the failure branch below relies on to keep
  // its creative.
  if (unit.state != AdUnitState::Loaded) unit.state = AdUnitState::Loading;
  const double latency = config ? config->load_latency : 0.0;
  Post(latency, [this, id, code] {
    Unit& u = UnitFor(id, AdKind::Banner);
    if (code == 0) {
      u.state = AdUnitState::Loaded;
      // The strip and the reserved area are up to date before subscribers hear of the load.
      if (_overlay) _overlay->RefreshBanner();
      RaiseLoaded(AdKind::Banner, id);
    } else {
      // A banner that showed keeps its last creative until a load fills again.
      if (u.state != AdUnitState::Loaded) u.state = AdUnitState::Failed;
      u.lastError = code;
      RaiseLoadFailed(AdKind::Banner, id, code);
    }
    // Banners refresh by themselves, as long as the network knows the unit.
    if (code != kErrorUnknownAdUnit && code != kErrorNotInitialized && Settings().banner_refresh > 0)
      Post(Settings().banner_refresh, [this, id] { LoadBanner(id); });
  });
}

void AdNetwork::SetBannerBackgroundColor(const std::string& id, const Color& color) {
  TraceCall("SetBannerBackgroundColor", id);
  // Kept on the unit, so a colour set before the banner appears still applies.
  UnitFor(id, AdKind::Banner).background = color;
  if (_overlay) _overlay->RefreshBanner();
}

void AdNetwork::ShowBanner(const std::string& id) {
  TraceCall("ShowBanner", id);
  Unit& unit = UnitFor(id, AdKind::Banner);
  // A banner shown before it is created appears once it is.
  unit.visible = true;
  if (unit.created) Overlay().ShowBanner(id);
}

void AdNetwork::HideBanner(const std::string& id) {
  TraceCall("HideBanner", id);
  Unit& unit = UnitFor(id, AdKind::Banner);
  // Loads and refreshes go on while the banner is hidden.
  unit.visible = false;
  if (_overlay) _overlay->HideBanner(id);
}

}  // namespace sky
