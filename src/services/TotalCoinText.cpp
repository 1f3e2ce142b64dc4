/*
 * Feeds a label from the wallet's stream: each value lands in _total, and the label is redrawn
 * with that total less the held coins. Hold redraws nothing itself, so it has to come before the
 * wallet is credited, or the full new total shows until the next redraw.
 */
#include "services/TotalCoinText.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/Log.h"
#include "services/AmountFormatter.h"
#include "services/TotalCoinObserver.h"

namespace sky {

void TotalCoinText::Describe(TypeBuilder<TotalCoinText>& t) { t.Field("_amountText", &TotalCoinText::_amountText); }

void TotalCoinText::Start() {
  TotalCoinObserver* wallet = TotalCoinObserver::Singleton.Get();
  if (!wallet) {
    Log::Warning("TotalCoinText on " + GetNode().Path() + ": no TotalCoinObserver in the scene");
    return;
  }
  wallet->OnChangedCoin()
      .Subscribe([this](const int& value) {
        _total = value;
        Refresh();
      })
      .AddTo(*this);
}

void TotalCoinText::Hold(int coins) {
  if (coins <= 0) return;
  _held = static_cast<int>(std::min<std::int64_t>(std::int64_t{_held} + coins, INT32_MAX));
}

void TotalCoinText::Release(int coins) {
  if (coins <= 0) return;
  // Capped at what is held, so _held never drops below zero: releasing 5 with 3 held shows 3 more.
  _held -= std::min(coins, _held);
  Refresh();
}

int TotalCoinText::Shown() const {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{_total} - _held, INT32_MIN, INT32_MAX));
}

void TotalCoinText::Refresh() {
  if (Text* label = _amountText.Get())
    label->SetText(AmountFormatter::LargeAmountString(static_cast<float>(Shown()), false));
}

}  // namespace sky
