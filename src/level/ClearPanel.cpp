#include "level/ClearPanel.h"

#include <string>

#include "level/ResultPanelSwitch.h"
#include "platform/core/Log.h"
#include "platform/scene/Node.h"

namespace sky {

void ClearPanel::Describe(TypeBuilder<ClearPanel>& t) {
  t.Field("NextBtn", &ClearPanel::NextBtn)
      .Field("_gemCountText", &ClearPanel::_gemCountText)
      .Operation("Show", &ClearPanel::Show)
      .Operation("Hide", &ClearPanel::Hide);
}

void ClearPanel::SetCount(int count) {
  _gemCount = count;
  if (Text* label = _gemCountText.Get()) {
    label->SetText("+" + std::to_string(count));
  } else {
    Log::Warning("ClearPanel: no _gemCountText label to show the reward " + std::to_string(count));
  }
}

void ClearPanel::Show() { SwitchPanel(*this, "ClearPanel", true); }
void ClearPanel::Hide() { SwitchPanel(*this, "ClearPanel", false); }
bool ClearPanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky
