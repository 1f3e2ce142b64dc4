#pragma once
// What a human holds and where it stands in the rooftop stack (see Human).

namespace sky {

/// What the hands hold: a bar, or the two foot points of the human above.
enum class HoldType { Horizontal = 0, Virtical = 1 };

/// Place in the rooftop stack: carried (or carrying), or the bottom human who runs.
enum class RideType { Ride = 0, Run = 1 };

}  // namespace sky
