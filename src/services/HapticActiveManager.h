#pragma once
// The one gate for haptic feedback. Lives across scene loads; IsActivated follows the stored
// vibration switch from launch and the switch itself while the settings panel is open.
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class HapticActiveManager : public Component, public SceneSingleton<HapticActiveManager> {
 public:
  static void Describe(TypeBuilder<HapticActiveManager>& t);
  void Awake() override;
  /// Makes the node survive scene loads, if the gate has the node to itself.
  void Start() override;

  /// One light haptic impact, if activated.
  void Impact();
  bool IsActivated() const { return _isActivated; }
  void SetIsActivated(bool on) { _isActivated = on; }

 private:
  bool _isActivated = true;
};

}  // namespace sky
