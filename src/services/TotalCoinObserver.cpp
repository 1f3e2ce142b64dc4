#include "services/TotalCoinObserver.h"

#include "services/TotalCoin.h"

namespace sky {

void TotalCoinObserver::Describe(TypeBuilder<TotalCoinObserver>&) {}

void TotalCoinObserver::Awake() {
  if (!ClaimSingleton(*this)) return;
  Coin.SetValue(TotalCoin::Value());
  Coin.Subscribe([](const int& value) { TotalCoin::SetValue(value); }).AddTo(*this);
}

void TotalCoinObserver::Credit(int amount) { Coin.SetValue(TotalCoin::SaturatingAdd(Coin.Value(), amount)); }

}  // namespace sky
