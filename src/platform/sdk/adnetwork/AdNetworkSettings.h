#pragma once
// What the local ad network serves: its SDK key, how long it takes to start, and per ad unit how
// often a load fills, how long it takes and how often a show fails, with the error codes it
// reports. Filled from the deployment configuration's "ads" section.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class AdKind { Interstitial, Rewarded, Banner };

/// "interstitial", "rewarded" or "banner".
std::string_view AdKindName(AdKind kind);

struct AdUnitSettings {
  std::string id;
  AdKind kind = AdKind::Interstitial;
  float fillRate = 1;            // chance in [0, 1] that a load fills
  float loadLatency = 0.5f;      // seconds from a load request to loaded or failed-to-load
  float displayFailureRate = 0;  // chance in [0, 1] that a show fails to display
  int loadErrorCode = 204;       // reported when a load does not fill
  int displayErrorCode = -4205;  // reported when a show fails to display
};

/// The ad-unit ids a game uses on one platform: one interstitial, rewarded slots, one banner.
struct AdUnitIdSet {
  std::string interstitial;
  std::vector<std::string> rewards;
  std::string banner;
  bool Empty() const { return interstitial.empty() && rewards.empty() && banner.empty(); }
};

struct AdNetworkSettings {
  std::string sdkKey;
  /// The ids the game's ad manager asks for, per platform (the network itself serves `units`).
  AdUnitIdSet android, ios;
  float initDelay = 0.5f;  // seconds from Initialize to the initialised event
  std::vector<AdUnitSettings> units;
  float interstitialCloseAfter = 5;  // seconds until an interstitial's close button enables
  float rewardedDuration = 10;       // seconds a rewarded ad counts down before it grants
  std::string rewardLabel = "coins";
  int rewardAmount = 1;
  float bannerRefresh = 30;  // seconds between two banner loads

  const AdUnitSettings* Find(std::string_view id) const {
    for (const AdUnitSettings& u : units)
      if (u.id == id) return &u;
    return nullptr;
  }
};

/// Whether `key` has the shape of an SDK key: 86 ASCII letters, digits and underscores.
bool IsSdkKeyShape(std::string_view key);

}  // namespace sky
