/*
 * Keeps negative totals out of the store from both sides: Value repairs one it reads and SetValue
 * refuses one it is given. SaturatingAdd can still return a negative sum, which is left to its
 * caller or to SetValue.
 */
#include "services/TotalCoin.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/core/Log.h"
#include "platform/prefs/PrefsService.h"

namespace sky {

int TotalCoin::Value() {
  Prefs& prefs = PrefsService::Current();
  const int value = prefs.ReadInt(KEY, defaultValue);
  if (value >= 0) return value;
  // A missing or negative backup counts as 0: with a backup of 120 the total becomes 120, with -3
  // it becomes 0.
  const int repaired = std::max(0, prefs.BackupInt(KEY).value_or(0));
  Log::Error("TotalCoin: the stored total " + std::to_string(value) + " is negative; reset it to " +
             std::to_string(repaired) + (prefs.BackupInt(KEY) && repaired > 0 ? " from the backup" : ""));
  prefs.SetInt(KEY, repaired);
  return repaired;
}

bool TotalCoin::SetValue(int value) {
  if (value < 0) {
    Log::Error("TotalCoin: refused to store the negative total " + std::to_string(value));
    return false;
  }
  return PrefsService::Current().SetInt(KEY, value);
}

int TotalCoin::SaturatingAdd(int total, int amount) {
  long long sum = static_cast<long long>(total) + amount;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

}  // namespace sky
