#pragma once
// Loads the stored sound and vibration states into the settings switches and stores every change
// the player makes. The switches also act on the game: sound mutes the game's audio, vibration
// turns the haptics gate on or off.
#include "platform/scene/ComponentRegistry.h"
#include "services/SettingsPanel.h"

namespace sky {

class SettingsManager : public Component {
 public:
  static void Describe(TypeBuilder<SettingsManager>& t);
  /// Loads the states (writing nothing), then subscribes the storing handlers.
  void Start() override;

 private:
  static void ApplySound(bool on);
  static void ApplyVibration(bool on);

  Ref<SettingsPanel> _settingsPanel;
};

}  // namespace sky
