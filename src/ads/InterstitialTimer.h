#pragma once
// Interstitial pacing: whether enough game time has passed since the pacing clock last started,
// against the remote value InterstitalSpan (seconds, read at every question). One per scene.
#include "platform/scene/SingletonComponent.h"

namespace sky {

class InterstitialTimer : public SingletonComponent<InterstitialTimer> {
 public:
  static void Describe(TypeBuilder<InterstitialTimer>& t);
  void Awake() override;

  /// False in hide mode; otherwise whether InterstitalSpan seconds of game time have passed
  /// since StartTimer (always, for a span of 0 or less).
  bool CanShow() const;
  /// Restarts the pacing clock now.
  void StartTimer();

 private:
  // Game time in double, as the clock keeps it: a float loses the exact span after a while.
  double startedTime = 0;
};

}  // namespace sky
