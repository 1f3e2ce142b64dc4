#pragma once
// Whether the game's sounds are on (the sound switch of the settings panel).
#include "services/PersistedFlag.h"

namespace sky {

class SoundActive : public PersistedFlag<SoundActive> {
 public:
  static constexpr const char* KEY = "SoundActive";
  static constexpr bool defaultValue = true;
};

}  // namespace sky
