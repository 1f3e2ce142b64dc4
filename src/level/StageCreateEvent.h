#pragma once
// One stage (level) definition: its steps in track order and the length of its end-reward run.
#include <vector>

#include "level/StageBlockCreateEvent.h"
#include "platform/core/Math.h"

namespace sky {

struct StageCreateEvent {
  std::vector<StageBlockCreateEvent> Events;
  /// Multiplier blocks after the goal block; at least 1.
  int EndRewardCapacityCount = 5;
  /// Colours of this level's multiplier blocks; empty: the stage creator's own list.
  std::vector<Color> EndRewardColors;

  static void Describe(RecordBuilder<StageCreateEvent>& r) {
    r.Field("Events", &StageCreateEvent::Events)
        .Field("EndRewardCapacityCount", &StageCreateEvent::EndRewardCapacityCount)
        .Field("EndRewardColors", &StageCreateEvent::EndRewardColors);
  }
};

}  // namespace sky
