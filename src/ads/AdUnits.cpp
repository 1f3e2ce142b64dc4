/*
 * Binds the three id members to the keys they have in records.
 */
#include "ads/AdUnits.h"

namespace sky {

void AdUnits::Describe(RecordBuilder<AdUnits>& r) {
  r.Field("_interstitial", &AdUnits::_interstitial)
      .Field("_rewards", &AdUnits::_rewards)
      .Field("_banner", &AdUnits::_banner);
}

}  // namespace sky
