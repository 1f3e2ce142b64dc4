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
    // Each multiplier block is spawned: the count is bounded so data cannot ask for millions.
    r.Field("Events", &StageCreateEvent::Events, MinItems(1))
        .Field("EndRewardCapacityCount", &StageCreateEvent::EndRewardCapacityCount, Range(1, 1000))
        .Field("EndRewardColors", &StageCreateEvent::EndRewardColors)
        .Check(CheckTrack);
  }

  /// The level needs a track (a step that makes a block), and a pole on each rails block.
  static void CheckTrack(const DataView& v);
};

}  // namespace sky
