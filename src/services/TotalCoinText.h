#pragma once
// A coin label: shows the wallet's total in short form from its first frame on.
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Text.h"

namespace sky {

class TotalCoinText : public Component {
 public:
  static void Describe(TypeBuilder<TotalCoinText>& t);
  /// Subscribes to the coin total of the scene's TotalCoinObserver, for the label's lifetime.
  void Start() override;

 private:
  Ref<Text> _amountText;
};

}  // namespace sky
