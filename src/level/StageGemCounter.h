#pragma once
// Gems collected in the current level. Each gem also reaches the wallet the moment it is counted.
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class StageGemCounter : public Component, public SceneSingleton<StageGemCounter> {
 public:
  static void Describe(TypeBuilder<StageGemCounter>& t);
  void Awake() override;

  int GemCount() const { return _gemCount; }
  /// Adds `cnt` to GemCount and credits the same amount to the coin total.
  void AddCount(int cnt);
  /// Zeroes GemCount between levels; coins already credited stay in the wallet.
  void Clear() { _gemCount = 0; }

 private:
  int _gemCount = 0;
};

}  // namespace sky
