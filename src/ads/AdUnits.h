#pragma once
// The ad-unit ids of one platform: one interstitial, an ordered list of rewarded slots, one
// banner. An empty id counts as no id.
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/Reflection.h"

namespace sky {

class AdUnits {
 public:
  static void Describe(RecordBuilder<AdUnits>& r);

  AdUnits() = default;
  AdUnits(std::string interstitial, std::vector<std::string> rewards, std::string banner)
      : _interstitial(std::move(interstitial)), _rewards(std::move(rewards)), _banner(std::move(banner)) {}

  const std::string& Interstitial() const { return _interstitial; }
  /// The rewarded ids; a position in this list is the rewarded slot `index`.
  const std::vector<std::string>& Rewards() const { return _rewards; }
  const std::string& Banner() const { return _banner; }

  bool HasInterstitial() const { return !_interstitial.empty(); }
  bool HasBanner() const { return !_banner.empty(); }
  /// Whether slot `index` exists and has an id.
  bool HasRewared(std::size_t index) const { return index < _rewards.size() && !_rewards[index].empty(); }
  /// The id of slot `index` when HasRewared(index), otherwise nothing.
  std::optional<std::string> Rewarded(std::size_t index) const {
    if (!HasRewared(index)) return std::nullopt;
    return _rewards[index];
  }

 private:
  std::string _interstitial;
  std::vector<std::string> _rewards;
  std::string _banner;
};

}  // namespace sky
