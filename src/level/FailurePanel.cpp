#include "level/FailurePanel.h"

#include "level/ResultPanelSwitch.h"
#include "platform/scene/Node.h"

namespace sky {

void FailurePanel::Describe(TypeBuilder<FailurePanel>& t) {
  t.Field("RetryBtn", &FailurePanel::RetryBtn)
      .Field("_se", &FailurePanel::_se)
      .Operation("Show", &FailurePanel::Show)
      .Operation("Hide", &FailurePanel::Hide);
}

void FailurePanel::Show() {
  const bool wasShown = IsShown();
  SwitchPanel(*this, "FailurePanel", true);
  if (!wasShown)
    if (AudioSource* sound = _se.Get()) sound->Play();
}
void FailurePanel::Hide() { SwitchPanel(*this, "FailurePanel", false); }
bool FailurePanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky
