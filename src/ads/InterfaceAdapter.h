#pragma once
// The locator of the ad manager: game code reaches the manager as `AdManager` of the live
// adapter (`Singleton`). One per game; it survives scene loads, and a later copy destroys its own
// node at creation.
#include "ads/IAdManager.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class InterfaceAdapter : public Component, public SceneSingleton<InterfaceAdapter> {
 public:
  static void Describe(TypeBuilder<InterfaceAdapter>& t);
  void Awake() override;
  /// Writes "ad: " and the manager it finds.
  void Start() override;

  /// The IAdManager on the node of `_adManager`, found on first use; nullptr when there is none.
  IAdManager* AdManager();

 private:
  Ref<Component> _adManager;
  Ref<IAdManager> _iAM;
};

}  // namespace sky
