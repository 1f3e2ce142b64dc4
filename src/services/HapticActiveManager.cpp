#include "services/HapticActiveManager.h"

#include "platform/sdk/Haptics.h"
#include "services/VibrationActive.h"

namespace sky {

void HapticActiveManager::Describe(TypeBuilder<HapticActiveManager>& t) {
  t.Operation("Impact", &HapticActiveManager::Impact);
}

void HapticActiveManager::Awake() {
  if (!ClaimSingleton(*this)) return;
  // A player who turned vibration off in an earlier launch feels nothing before opening settings.
  _isActivated = VibrationActive::Value();
}

void HapticActiveManager::Start() { GetNode().DontDestroyOnLoad(); }

void HapticActiveManager::Impact() {
  if (!_isActivated) return;
  GetEngine().Get<Haptics>().LightImpact();
}

}  // namespace sky
