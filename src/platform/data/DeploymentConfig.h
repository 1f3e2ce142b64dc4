#pragma once
// The deployment configuration: keys, ad-unit ids, service URLs and the knobs of the SDK
// stand-ins. `data/config.json` is the shipped default; a `--config FILE` overlays it key by key.
// Both are read strictly: an unknown key, a wrong type or a value of the wrong shape is a
// DataError and the game does not start. Nothing here is built into the code.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

enum class AdKind { Interstitial, Rewarded, Banner };
/// "interstitial", "rewarded" or "banner".
std::string_view AdKindName(AdKind kind);

/// How the local ad network serves one ad unit.
struct AdUnitConfig {
  AdKind kind = AdKind::Interstitial;
  double fill_rate = 1;                  // chance in [0, 1] that a load fills
  double load_latency = 0.5;             // seconds from a load request to loaded or failed-to-load
  double display_failure_rate = 0;       // chance in [0, 1] that a show fails to display
  long long load_error_code = 204;       // reported when a load does not fill
  long long display_error_code = -4205;  // reported when a show fails to display
};

/// The ad-unit ids the game uses on one platform: one interstitial, rewarded slots, one banner.
struct AdUnitIds {
  std::string interstitial;
  std::vector<std::string> rewards;
  std::string banner;
  bool Empty() const { return interstitial.empty() && rewards.empty() && banner.empty(); }
};

/// The ad-mediation SDK, the ids the game asks for and the ad units the local network serves.
struct AdsConfig {
  /// 86 characters of ASCII letters, digits and '_'; empty when no ads are deployed.
  std::string sdk_key;
  double init_delay = 0.5;  // seconds from initialisation to the initialised event
  AdUnitIds android, ios;
  /// What the network serves, by ad-unit id.
  std::map<std::string, AdUnitConfig> units;
  double interstitial_close_after = 5;  // seconds until an interstitial's close button enables
  double rewarded_duration = 10;        // seconds a rewarded ad counts down before it grants
  /// Seconds until a rewarded ad may be closed early, giving up its reward; by default only once
  /// it has granted.
  double rewarded_close_after = 3600;
  std::string reward_label = "coins";
  long long reward_amount = 1;
  double banner_refresh = 30;  // seconds between two banner loads
  /// The clear panel's offer of a rewarded ad that pays the level's reward again.
  bool rewarded_bonus = true;

  const AdUnitConfig* FindUnit(std::string_view id) const {
    auto it = units.find(std::string(id));
    return it == units.end() ? nullptr : &it->second;
  }
};

/// The install-attribution SDK.
struct AttributionConfig {
  /// 32 characters of upper-case letters and digits; empty when attribution is not deployed.
  std::string api_key;
};

/// Documents and pages the game opens in the system browser: http and https addresses, or
/// "file:legal/NAME.html" for a page the game ships in its data dir; "" for none.
struct LinksConfig {
  std::string terms_of_use;
  std::string privacy_policy;
  std::string social_media;
  /// The game's own page in the app store: where the house ad's "PLAY FREE" leads.
  std::string store;

  /// The URL of link `name` ("terms_of_use", "privacy_policy", "social_media", "store"), or nullptr.
  const std::string* Find(std::string_view name) const;
};

/// The remote-configuration service.
struct RemoteConfigConfig {
  /// Where the JSON object of values is fetched: http, https, or file ("file:NAME" is NAME in
  /// the data dir); empty fetches nothing.
  std::string url;
  /// Longest a fetch may take, connecting included.
  double timeout_seconds = 5;
};

/// The analytics SDKs and their collector.
struct AnalyticsConfig {
  /// The collector the event logs are uploaded to (http or https); empty keeps them local.
  std::string url;
  /// Most events in one upload.
  long long batch_size = 100;
  /// The retry delay after the first failure in a row, doubled after each further one up to
  /// `retry_max_seconds` (each with jitter).
  double retry_initial_seconds = 1;
  double retry_max_seconds = 300;
  /// Longest one upload may take.
  double timeout_seconds = 10;
};

/// The local-notification scheduler.
struct NotificationsConfig {};

struct DeploymentConfig {
  AdsConfig ads;
  AttributionConfig attribution;
  LinksConfig links;
  RemoteConfigConfig remote_config;
  AnalyticsConfig analytics;
  NotificationsConfig notifications;
};

/// Why `id` cannot be asked of the ad network as an ad of `kind` (no such unit, or one of another
/// kind); "" when it can, or when it is empty (no ad of that kind).
std::string AdUnitFault(const AdsConfig& ads, std::string_view id, AdKind kind);

/// The shipped default, relative to the data dir.
inline constexpr const char* kDeploymentConfigFile = "config.json";

/// Reads `<dataDir>/config.json` (when present), then `overlayFile` over it when not empty.
/// Returns false with every error found, leaving `out` as it was.
bool LoadDeploymentConfig(const std::string& dataDir, const std::string& overlayFile, DeploymentConfig& out,
                          std::vector<DataError>& errors);

/// Reads one configuration text over `out` (what tests and the fuzzer feed it).
bool ReadDeploymentConfig(std::string_view text, const std::string& file, DeploymentConfig& out,
                          std::vector<DataError>& errors);

/// A key as logs may show it: its first four characters, then "…".
std::string MaskKey(std::string_view key);

}  // namespace sky
