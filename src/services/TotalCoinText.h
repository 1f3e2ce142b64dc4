#pragma once
// A coin label: shows the wallet's total in short form from its first frame on. Coins on their
// way to it (see CoinFlight) can be held back, so the label counts up as they land while the
// wallet already holds them.
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Text.h"

namespace sky {

class TotalCoinText : public Component {
 public:
  static void Describe(TypeBuilder<TotalCoinText>& t);
  /// Subscribes to the coin total of the scene's TotalCoinObserver, for the label's lifetime.
  void Start() override;

  /// Keeps the next `coins` of the total off the label until they are released.
  void Hold(int coins);
  /// Shows `coins` more of what is held (at most all of it).
  void Release(int coins);
  int Held() const { return _held; }
  /// The amount the label shows: the total less what is held.
  int Shown() const;

 private:
  void Refresh();

  Ref<Text> _amountText;
  int _total = 0;
  int _held = 0;
};

}  // namespace sky
