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

void TotalCoinObserver::Credit(int amount) { Coin.SetValue(TotalCoin::SaturatingAdd(Coin.Value(), amount)); }

void TotalCoinObserver::CreditCurrent(int amount) {
  if (TotalCoinObserver* wallet = Singleton.Get()) {
    wallet->Credit(amount);
    return;
  }
  Log::Warning("TotalCoinObserver: no wallet in the scene; " + std::to_string(amount) +
               " coins credited to the stored total");
  TotalCoin::SetValue(TotalCoin::SaturatingAdd(TotalCoin::Value(), amount));
}

}  // namespace sky
