#pragma once
// The live coin total of the game scene. Every value `Coin` takes is stored at once under
// TotalCoin, in the same call that sets it.
#include "platform/rx/ReactiveProperty.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class TotalCoinObserver : public Component, public SceneSingleton<TotalCoinObserver> {
 public:
  static void Describe(TypeBuilder<TotalCoinObserver>& t);
  /// Registers, loads the stored total and subscribes the persisting handler; a second
  /// instance destroys its own node instead.
  void Awake() override;

  /// The reactive coin total: set it to credit (a read, then a set of the sum).
  IntReactiveProperty Coin{0};
  /// `Coin` seen as a stream: the current total at once, then each change.
  Observable<int>& OnChangedCoin() { return Coin.AsObservable(); }

  /// Adds `amount` to `Coin`, held at the ends of the int range instead of overflowing.
  void Credit(int amount);
  /// Credits the live wallet of the scene; without one, the stored total, so no coins are lost.
  static void CreditCurrent(int amount);
};

}  // namespace sky
