#pragma once
// Whether haptic taps are on (the vibration switch of the settings panel).
#include "services/PersistedFlag.h"

namespace sky {

class VibrationActive : public PersistedFlag<VibrationActive> {
 public:
  static constexpr const char* KEY = "VibrationActive";
  static constexpr bool defaultValue = true;
};

}  // namespace sky
