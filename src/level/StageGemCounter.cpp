/*
 * Counts the level's gems and credits each amount to the coin total in the same call, so callers
 * must not credit it again.
 */
#include "level/StageGemCounter.h"

#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"

namespace sky {

void StageGemCounter::Describe(TypeBuilder<StageGemCounter>& t) { t.Operation("Clear", &StageGemCounter::Clear); }

void StageGemCounter::Awake() { ClaimSingleton(*this); }

void StageGemCounter::AddCount(int cnt) {
  _gemCount = TotalCoin::SaturatingAdd(_gemCount, cnt);
  TotalCoinObserver::CreditCurrent(cnt);
}

}  // namespace sky
