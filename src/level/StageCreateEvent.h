#pragma once
// One stage (level) definition: its steps in track order and the length of its end-reward run.
#include <vector>

#include "level/StageBlockCreateEvent.h"

namespace sky {

struct StageCreateEvent {
  std::vector<StageBlockCreateEvent> Events;
  /// Multiplier blocks after the goal block; at least 1.
  int EndRewardCapacityCount = 5;

  static void Describe(RecordBuilder<StageCreateEvent>& r) {
    r.Field("Events", &StageCreateEvent::Events)
        .Field("EndRewardCapacityCount", &StageCreateEvent::EndRewardCapacityCount);
  }
};

}  // namespace sky
