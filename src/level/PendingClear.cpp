#include "level/PendingClear.h"

#include <climits>
#include <string>

#include "level/ClearedLevel.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "services/TotalCoin.h"

namespace sky {

void PendingClear::Record(Prefs& prefs, int clearedLevel, int reward) {
  // The reward first: a level found without it would be paid nothing.
  prefs.SetInt(REWARD_KEY, reward, false);
  prefs.SetInt(LEVEL_KEY, clearedLevel, false);
}

void PendingClear::Remove(Prefs& prefs) {
  prefs.DeleteKey(LEVEL_KEY, false);
  prefs.DeleteKey(REWARD_KEY, false);
}

bool PendingClear::ApplyAtLaunch(Prefs& prefs) {
  if (!prefs.HasKey(LEVEL_KEY)) {
    if (prefs.HasKey(REWARD_KEY)) prefs.DeleteKey(REWARD_KEY, false);
    return false;
  }
  const int level = prefs.ReadInt(LEVEL_KEY, 0, 1);
  const int reward = prefs.ReadInt(REWARD_KEY, 0, 0);
  const int cleared = prefs.ReadInt(ClearedLevel::KEY, ClearedLevel::defaultValue, 0);
  // Next was pressed (the count is already there) when only the removal did not happen.
  const bool applies = level == cleared + 1;
  if (applies) {
    const int coins = prefs.ReadInt(TotalCoin::KEY, TotalCoin::defaultValue, 0);
    prefs.SetInt(ClearedLevel::KEY, level);
    prefs.SetInt(TotalCoin::KEY, TotalCoin::SaturatingAdd(coins, reward));
    Log::Info("PendingClear: level " + std::to_string(level) +
              " was cleared when the game last closed; counted it and "
              "paid its reward of " +
              std::to_string(reward) + " coins");
  }
  Remove(prefs);
  return applies;
}

}  // namespace sky
