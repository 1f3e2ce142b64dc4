#pragma once

namespace sky {

/// How the group is carried: hanging from the pole, or standing as a tower on the rooftops.
enum class PlayerMode { Rail = 0, Ground = 1 };

}  // namespace sky
