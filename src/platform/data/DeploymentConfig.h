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

/// The ad-mediation SDK and the ad units it serves.
struct AdsConfig {
  /// 86 characters of ASCII letters, digits and '_'; empty when no ads are deployed.
  std::string sdk_key;
};

/// The install-attribution SDK.
struct AttributionConfig {
  /// 32 characters of upper-case letters and digits; empty when attribution is not deployed.
  std::string api_key;
};

/// Documents and pages the game opens in the system browser (http and https only).
struct LinksConfig {
  std::string terms_of_use;
  std::string privacy_policy;
  std::string social_media;

  /// The URL of link `name` ("terms_of_use", "privacy_policy", "social_media"), or nullptr.
  const std::string* Find(std::string_view name) const;
};

/// The remote-configuration service.
struct RemoteConfigConfig {};

/// The analytics SDKs and their collector.
struct AnalyticsConfig {};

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
