/*
 * Binds a label to the wallet's total. The subscription made in Start delivers the current total
 * at once, then each change; without a wallet the label keeps its text.
 */
#include "services/TotalCoinText.h"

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
        // Looked up at each change, so a missing label is skipped.
        if (Text* label = _amountText.Get())
          label->SetText(AmountFormatter::LargeAmountString(static_cast<float>(value), false));
      })
      .AddTo(*this);
}

}  // namespace sky
