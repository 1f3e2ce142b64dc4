#pragma once
// The settings panel: the sound and vibration switches, the social link and the marker that
// advertises the link's first-tap reward. Shown and hidden by scene buttons.
#include "platform/scene/ComponentRegistry.h"
#include "services/ToggleMobileUI.h"
#include "services/UrlLink.h"

namespace sky {

class SettingsPanel : public Component {
 public:
  static void Describe(TypeBuilder<SettingsPanel>& t);

  ToggleMobileUI* SoundToggle() const { return _soundToggle.Get(); }
  ToggleMobileUI* VibrationToggle() const { return _vibrationToggle.Get(); }
  UrlLink* InstagramLink() const { return _instagramLink.Get(); }

  /// Shows or hides the panel's own node.
  void Show();
  void Hide();
  /// Shows or hides the first-tap reward marker.
  void SetInstagramRewardActive(bool isActive);

 private:
  Ref<ToggleMobileUI> _soundToggle;
  Ref<ToggleMobileUI> _vibrationToggle;
  Ref<UrlLink> _instagramLink;
  Ref<Node> _firstInstagramLinkTapReward;
};

}  // namespace sky
