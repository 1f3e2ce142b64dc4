#pragma once
// The shape shared by the persisted on/off flags: stored as an integer under `Flag::KEY`, and only
// TRUE_NUM reads as true. A flag class derives from PersistedFlag<itself> and declares
// `static constexpr const char* KEY` and `static constexpr bool defaultValue`.
#include "platform/prefs/PrefsService.h"

namespace sky {

template <class Flag>
class PersistedFlag {
 public:
  static constexpr int TRUE_NUM = 1;
  static constexpr int FALSE_NUM = 0;

  static constexpr int ActiveStateNum(bool isActive) { return isActive ? TRUE_NUM : FALSE_NUM; }
  static constexpr bool isActive(int number) { return number == TRUE_NUM; }

  /// The stored state; `defaultValue` when nothing is stored, false for any number but 1.
  static bool Value() {
    return isActive(PrefsService::Current().ReadInt(Flag::KEY, ActiveStateNum(Flag::defaultValue)));
  }
  static void SetValue(bool value) { PrefsService::Current().SetInt(Flag::KEY, ActiveStateNum(value)); }
};

}  // namespace sky
