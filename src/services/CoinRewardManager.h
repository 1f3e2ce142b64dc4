#pragma once
// Pays the one-time coin reward for the first tap of the settings panel's social link and keeps
// the panel's reward marker in step with it.
#include "platform/scene/ComponentRegistry.h"
#include "services/SettingsPanel.h"

namespace sky {

class CoinRewardManager : public Component {
 public:
  static constexpr int INSTA_RWD = 100;

  static void Describe(TypeBuilder<CoinRewardManager>& t);
  /// Shows the marker if the reward is still to be had and listens to the link.
  void Start() override;

 private:
  /// Runs on every tap, after the link has opened its address.
  void OnLinkTapped();

  Ref<SettingsPanel> _settingsPanel;
};

}  // namespace sky
