#pragma once
// Showing and hiding a result panel's node, with the switch recorded in the trace.
#include "platform/scene/Component.h"

namespace sky {

void SwitchPanel(Component& panel, const char* name, bool shown);

}  // namespace sky
