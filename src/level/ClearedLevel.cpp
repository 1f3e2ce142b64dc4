/*
 * Reads and writes the cleared count through the current PrefsService, with `defaultValue` as the
 * fallback.
 */
#include "level/ClearedLevel.h"

#include "platform/prefs/PrefsService.h"

namespace sky {

int ClearedLevel::Value() { return PrefsService::Current().ReadInt(KEY, defaultValue); }

void ClearedLevel::SetValue(int value) { PrefsService::Current().SetInt(KEY, value); }

}  // namespace sky
