#include "services/TotalCoin.h"

#include <limits>

#include "platform/prefs/PrefsService.h"

namespace sky {

int TotalCoin::Value() { return PrefsService::Current().GetInt(KEY, defaultValue); }

void TotalCoin::SetValue(int value) { PrefsService::Current().SetInt(KEY, value); }

int TotalCoin::SaturatingAdd(int total, int amount) {
  long long sum = static_cast<long long>(total) + amount;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

}  // namespace sky
