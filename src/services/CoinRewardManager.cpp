/*
 * Ties the stored tapped flag, the panel's reward marker and the coin balance together. Start sets
 * the marker from the flag and subscribes to the link; a tap hides the marker, pays if the flag is
 * still unset, then sets it.
 */
#include "services/CoinRewardManager.h"

#include "platform/core/Log.h"
#include "services/InstagramFollowButtonTapped.h"
#include "services/TotalCoinObserver.h"

namespace sky {

void CoinRewardManager::Describe(TypeBuilder<CoinRewardManager>& t) {
  t.Field("_settingsPanel", &CoinRewardManager::_settingsPanel);
}

void CoinRewardManager::Start() {
  SettingsPanel* panel = _settingsPanel.Get();
  UrlLink* link = panel ? panel->InstagramLink() : nullptr;
  if (!link) {
    Log::Warning("CoinRewardManager on " + GetNode().Path() + ": no settings panel with a social link");
    return;
  }
  panel->SetInstagramRewardActive(!InstagramFollowButtonTapped::Value());
  // The link may outlive this component; a destroyed one simply stops paying.
  link->OnClickLink.Add(*this, [this] { OnLinkTapped(); });
}

void CoinRewardManager::OnLinkTapped() {
  if (SettingsPanel* panel = _settingsPanel.Get()) panel->SetInstagramRewardActive(false);
  // Has to come before SetValue(true), or the first tap would pay nothing.
  if (!InstagramFollowButtonTapped::Value()) TotalCoinObserver::CreditCurrent(INSTA_RWD);
  InstagramFollowButtonTapped::SetValue(true);
}

}  // namespace sky
