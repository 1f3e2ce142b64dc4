#pragma once
// A cleared level whose Next has not been pressed yet: recorded the moment the level is cleared,
// so closing the game on the clear panel (or during the ad it offers) loses neither the level nor
// its reward. Next applies the clear and removes the record; a launch that finds one applies it
// before the game scene starts. Its writes are restore points, kept out of the trace.

namespace sky {

class Prefs;

class PendingClear {
 public:
  /// The cleared-level count the clear brings the player to.
  static constexpr const char* LEVEL_KEY = "PENDING_CLEAR_LEVEL";
  /// The coins the clear pays on Next (the gems already in the wallet are not counted again).
  static constexpr const char* REWARD_KEY = "PENDING_CLEAR_REWARD";

  static void Record(Prefs& prefs, int clearedLevel, int reward);
  static void Remove(Prefs& prefs);
  /// Applies a clear recorded by an earlier run and removes it; true (and one log line) if the
  /// store then counts a level it did not count before.
  static bool ApplyAtLaunch(Prefs& prefs);
};

}  // namespace sky
