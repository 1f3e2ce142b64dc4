#pragma once
// Registers the renderer's and the user interface's component types and enums.

namespace sky {
void RegisterRenderComponents();
}
