#include "services/HapticActiveManager.h"

#include "platform/core/Log.h"
#include "platform/scene/Node.h"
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

void HapticActiveManager::Start() {
  Node& node = GetNode();
  // Keeping a shared node would keep everything else on it alive across scene loads too.
  if (node.Components().size() > 1 || node.ChildCount() > 0) {
    Log::Warning("HapticActiveManager on " + node.Path() +
                 ": the node holds other components or children, so it is not kept across scene loads; "
                 "give the gate a node of its own");
    return;
  }
  node.DontDestroyOnLoad();
}

void HapticActiveManager::Impact() {
  if (!_isActivated) return;
  GetEngine().Get<Haptics>().LightImpact();
}

}  // namespace sky
