#include "level/StageGemCounter.h"

#include "platform/core/Log.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"

namespace sky {

void StageGemCounter::Describe(TypeBuilder<StageGemCounter>& t) { t.Operation("Clear", &StageGemCounter::Clear); }

void StageGemCounter::Awake() { ClaimSingleton(*this); }

void StageGemCounter::AddCount(int cnt) {
  _gemCount = TotalCoin::SaturatingAdd(_gemCount, cnt);
  if (TotalCoinObserver* wallet = TotalCoinObserver::Singleton.Get()) {
    wallet->Credit(cnt);
  } else {
    // A scene without a live wallet still keeps the coins: straight into the store.
    Log::Warning("StageGemCounter: no TotalCoinObserver in the scene; gems credited to the stored total");
    TotalCoin::SetValue(TotalCoin::SaturatingAdd(TotalCoin::Value(), cnt));
  }
}

}  // namespace sky
