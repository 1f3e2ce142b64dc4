#pragma once
// The persisted coin total, read from and written to the preferences store of the running engine.

namespace sky {

class TotalCoin {
 public:
  static constexpr const char* KEY = "TotalCoin";
  static constexpr int defaultValue = 0;

  /// The stored total, or `defaultValue` when nothing is stored.
  static int Value();
  static void SetValue(int value);

  /// `total` + `amount`, held at the ends of the int range instead of wrapping.
  static int SaturatingAdd(int total, int amount);
};

}  // namespace sky
