#pragma once
// The persisted coin total, read from and written to the preferences store of the running engine.

namespace sky {

class TotalCoin {
 public:
  static constexpr const char* KEY = "TotalCoin";
  static constexpr int defaultValue = 0;

  /// The stored total, or `defaultValue` when nothing is stored. A stored value of the wrong type
  /// or below zero is reported and repaired (from the store's backup when it has the total).
  static int Value();
  /// Stores `value`; a negative total is refused with an error and the stored one is kept.
  static bool SetValue(int value);

  /// `total` + `amount`, held at the ends of the int range instead of wrapping.
  static int SaturatingAdd(int total, int amount);
};

}  // namespace sky
