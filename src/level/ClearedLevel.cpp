#include "level/ClearedLevel.h"

#include "platform/prefs/PrefsService.h"

namespace sky {

// A count below 0 is no count the game ever stores: repaired from the backup, or to the default.
int ClearedLevel::Value() { return PrefsService::Current().ReadInt(KEY, defaultValue, 0); }

void ClearedLevel::SetValue(int value) { PrefsService::Current().SetInt(KEY, value); }

}  // namespace sky
