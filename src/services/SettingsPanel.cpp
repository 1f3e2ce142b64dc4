/*
 * Switches the panel's own node on and off and traces each real change. Show and Hide test the
 * node's own active flag first, so a repeated call neither changes the node nor emits a second
 * trace record.
 */
#include "services/SettingsPanel.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void SettingsPanel::Describe(TypeBuilder<SettingsPanel>& t) {
  t.Field("_soundToggle", &SettingsPanel::_soundToggle)
      .Field("_vibrationToggle", &SettingsPanel::_vibrationToggle)
      .Field("_instagramLink", &SettingsPanel::_instagramLink)
      .Field("_firstInstagramLinkTapReward", &SettingsPanel::_firstInstagramLinkTapReward)
      .Operation("Show", &SettingsPanel::Show)
      .Operation("Hide", &SettingsPanel::Hide);
}

void SettingsPanel::Show() {
  if (GetNode().ActiveSelf()) return;
  GetNode().SetActive(true);
  GetEngine().trace.Emit("panel", {{"panel", "SettingsPanel"}, {"shown", true}});
}

void SettingsPanel::Hide() {
  if (!GetNode().ActiveSelf()) return;
  GetNode().SetActive(false);
  GetEngine().trace.Emit("panel", {{"panel", "SettingsPanel"}, {"shown", false}});
}

void SettingsPanel::SetInstagramRewardActive(bool isActive) {
  // The marker is optional: with no live node in the reference the call does nothing.
  if (Node* marker = _firstInstagramLinkTapReward.Get()) marker->SetActive(isActive);
}

}  // namespace sky
