#pragma once
// Whether the social link has been tapped, which spends its one-time coin reward.
#include "services/PersistedFlag.h"

namespace sky {

class InstagramFollowButtonTapped : public PersistedFlag<InstagramFollowButtonTapped> {
 public:
  static constexpr const char* KEY = "InstagramFollowButtonTapped";
  static constexpr bool defaultValue = false;
};

}  // namespace sky
