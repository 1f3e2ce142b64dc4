/*
 * Holds the scene's total in a reactive value whose subscriber stores it. Awake loads the total
 * before subscribing, so the initial 0 of Coin never overwrites the stored one; Credit then only
 * has to set Coin.
 */
#include "services/TotalCoinObserver.h"

#include <string>

#include "platform/core/Log.h"
#include "services/TotalCoin.h"

namespace sky {

void TotalCoinObserver::Describe(TypeBuilder<TotalCoinObserver>&) {}

void TotalCoinObserver::Awake() {
  if (!ClaimSingleton(*this)) return;
  Coin.SetValue(TotalCoin::Value());
  Coin.Subscribe([](const int& value) { TotalCoin::SetValue(value); }).AddTo(*this);
}

void TotalCoinObserver::Credit(int amount) {
  const int total = TotalCoin::SaturatingAdd(Coin.Value(), amount);
  // The amount may be negative: 10 and -15 give -5, which is refused and leaves Coin at 10.
  if (total < 0) {
    Log::Error("TotalCoinObserver: refused to take the total below zero (" + std::to_string(Coin.Value()) + " and " +
               std::to_string(amount) + ")");
    return;
  }
  Coin.SetValue(total);
}

void TotalCoinObserver::CreditCurrent(int amount) {
  if (TotalCoinObserver* wallet = Singleton.Get()) {
    wallet->Credit(amount);
    return;
  }
  Log::Warning("TotalCoinObserver: no wallet in the scene; " + std::to_string(amount) +
               " coins credited to the stored total");
  TotalCoin::SetValue(TotalCoin::SaturatingAdd(TotalCoin::Value(), amount));  // refuses a negative total
}

}  // namespace sky
