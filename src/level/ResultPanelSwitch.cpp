/*
 * Sets a panel node's own active flag and traces the change; a call that changes nothing emits no
 * event.
 */
#include "level/ResultPanelSwitch.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void SwitchPanel(Component& panel, const char* name, bool shown) {
  Node& node = panel.GetNode();
  if (node.ActiveSelf() == shown) return;
  node.SetActive(shown);
  panel.GetEngine().trace.Emit("panel", {{"panel", name}, {"shown", shown}});
}

}  // namespace sky
