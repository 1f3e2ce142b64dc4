#pragma once
// The persisted count of cleared levels: the level shown is Value() + 1, and it selects the next
// stage definition.

namespace sky {

class ClearedLevel {
 public:
  static constexpr const char* KEY = "CLEARED_LEVEL";
  static constexpr int defaultValue = 0;

  static int Value();
  static void SetValue(int value);
};

}  // namespace sky
