/*
 * Carries two persisted flags between storage, the panel's switches and the running game. Start
 * applies both flags, copies them into the switches and only then subscribes. From then on a tap
 * runs from OnValueChanged to the flag and on to the audio or the haptics gate.
 */
#include "services/SettingsManager.h"

#include "platform/core/Log.h"
#include "platform/fx/Audio.h"
#include "services/HapticActiveManager.h"
#include "services/SoundActive.h"
#include "services/VibrationActive.h"

namespace sky {

void SettingsManager::Describe(TypeBuilder<SettingsManager>& t) {
  t.Field("_settingsPanel", &SettingsManager::_settingsPanel);
}

void SettingsManager::Start() {
  const bool sound = SoundActive::Value();
  const bool vibration = VibrationActive::Value();
  // Applied before the panel is looked up, so the stored states take effect even when a switch is
  // missing.
  ApplySound(sound);
  ApplyVibration(vibration);

  SettingsPanel* panel = _settingsPanel.Get();
  ToggleMobileUI* soundToggle = panel ? panel->SoundToggle() : nullptr;
  ToggleMobileUI* vibrationToggle = panel ? panel->VibrationToggle() : nullptr;
  if (!soundToggle || !vibrationToggle) {
    Log::Warning("SettingsManager on " + GetNode().Path() + ": no settings panel with both switches");
    return;
  }
  soundToggle->SetValue(sound);
  vibrationToggle->SetValue(vibration);
  soundToggle->OnValueChanged.Add(*this, [](bool on) {
    SoundActive::SetValue(on);
    ApplySound(on);
  });
  vibrationToggle->OnValueChanged.Add(*this, [](bool on) {
    VibrationActive::SetValue(on);
    ApplyVibration(on);
  });
}

void SettingsManager::ApplySound(bool on) { Engine::Current().Get<Audio>().SetMuted(!on); }

void SettingsManager::ApplyVibration(bool on) {
  // Without a haptics manager the state reaches no gate here, though a change is already stored by
  // the handler.
  if (HapticActiveManager* haptics = HapticActiveManager::Singleton.Get()) haptics->SetIsActivated(on);
}

}  // namespace sky
