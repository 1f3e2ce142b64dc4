#include "level/FailurePanel.h"

#include "level/ResultPanelSwitch.h"
#include "platform/scene/Node.h"

namespace sky {

void FailurePanel::Describe(TypeBuilder<FailurePanel>& t) {
  t.Field("RetryBtn", &FailurePanel::RetryBtn)
      .Operation("Show", &FailurePanel::Show)
      .Operation("Hide", &FailurePanel::Hide);
}

void FailurePanel::Show() { SwitchPanel(*this, "FailurePanel", true); }
void FailurePanel::Hide() { SwitchPanel(*this, "FailurePanel", false); }
bool FailurePanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky
