#pragma once
// Reports the game's launches to the install-attribution SDK: once at its first frame (or, on a
// first launch, when the player accepts) and again at every return from the background. Lives
// across scene loads.
#include <string>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class AttributionManager : public Component, public SceneSingleton<AttributionManager> {
 public:
  static void Describe(TypeBuilder<AttributionManager>& t);
  /// Registers itself and keeps its node across scene loads, or gives way to a live one.
  void Awake() override;
  /// Reports the launch, at once or, before the player's consent, when it is given.
  void Start() override;
  /// A return to the game is a launch; before consent it is not reported.
  void OnApplicationPause(bool pause) override;

  /// Reports a launch to the SDK instance of the configured API key; nothing before consent.
  void AttributionConnect();
  /// The attribution API key of the deployment configuration.
  const std::string& API_KEY() const;

 private:
  bool _toldNoKey = false;
};

}  // namespace sky
